// The alignment fixup's decoder and emulation, run on a table of ARM,
// Thumb and Thumb-2 encodings over the test's own memory: what is loaded
// or stored, how the base, the pc and the counters move, and what is left
// unhandled; the user modes, and the proc file's text and writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host.h"

struct pt_regs;

extern "C" {
int do_alignment(unsigned long addr, unsigned int fsr, pt_regs *regs);
uint32_t thumb2arm(uint16_t tinstr);
int safe_usermode(int new_usermode, bool warn);
long alignment_proc_write(void *file, const char *buffer, size_t count, long long *pos);
int alignment_init(void);
extern unsigned long ai_user, ai_sys, ai_skipped, ai_half, ai_word, ai_dword, ai_multi;
extern int ai_usermode;
extern unsigned long cr_alignment, cr_no_alignment, host_cr;

void fixture_reset(int cpu_arch);
void fixture_fault_range(unsigned long lo, unsigned long hi);
unsigned int fixture_user_accesses(void);
int fixture_signal(int *code, unsigned long *addr);
int fixture_bad_areas(unsigned long *addr);
int fixture_hooked(int nr);
int fixture_regs_dumps(void);
size_t fixture_proc_show(char *buf, size_t size);
}

namespace {

constexpr int kArmv5te = 6, kArmv6 = 8, kArmv7 = 9;
constexpr unsigned long kCrA = 1 << 1, kCrU = 1 << 22;
constexpr unsigned long kSvc = 0x13, kUsr = 0x10, kThumb = 0x20, kCarry = 0x20000000;
constexpr unsigned int kFsr = 0x21;

struct Regs {
	unsigned long r[18];
	pt_regs *p() { return reinterpret_cast<pt_regs *>(r); }
};

alignas(16) uint8_t mem[256];
alignas(4) uint32_t code[2];
alignas(4) uint16_t tcode[4];

unsigned long at(unsigned int off) { return (unsigned long)mem + off; }
uint32_t word_at(unsigned int off)
{
	uint32_t v;
	std::memcpy(&v, mem + off, 4);
	return v;
}

void fill()
{
	for (unsigned int i = 0; i < sizeof(mem); i++)
		mem[i] = (uint8_t)(0x80 + i);
}

class Alignment : public ::testing::Test {
protected:
	void SetUp() override
	{
		fixture_reset(kArmv7);
		fill();
		ai_user = ai_sys = ai_skipped = ai_half = ai_word = ai_dword = ai_multi = 0;
		ai_usermode = 2;
		host_cr = 0x10c5387d | kCrU;
		host_log_clear();
		std::memset(&regs, 0, sizeof(regs));
	}

	// Runs the ARM instruction insn as if it faulted at addr in mode.
	int run(uint32_t insn, unsigned long addr, unsigned long mode = kSvc)
	{
		code[0] = insn;
		regs.r[15] = (unsigned long)code;
		regs.r[16] = mode;
		return do_alignment(addr, kFsr, regs.p());
	}

	// The same for a Thumb instruction of one or two halfwords.
	int run_thumb(uint16_t first, int second, unsigned long addr, unsigned long mode = kSvc)
	{
		tcode[0] = first;
		tcode[1] = (uint16_t)second;
		regs.r[15] = (unsigned long)tcode;
		regs.r[16] = mode | kThumb;
		return do_alignment(addr, kFsr, regs.p());
	}

	Regs regs;
};

// Loads and stores of the ARM encodings: the data moved, the base written back, the pc after.
TEST_F(Alignment, ArmLoadsAndStores)
{
	struct Case {
		const char *what;
		uint32_t insn;
		unsigned int base_off, addr_off; // r2 = base, the fault at addr
		unsigned long r3;
		unsigned long cpsr;
		unsigned int rd;
		unsigned long want_rd;           // for loads (rd's new value)
		unsigned int store_off;          // for stores: where r1/r6 went
		long want_base;                  // r2 afterwards, relative to mem
		unsigned long *counter;
	} cases[] = {
		{"ldrh r1, [r2, #2]", 0xe1d210b2, 1, 3, 0, 0, 1, 0x8483, 0, 1, &ai_half},
		{"ldrsh r1, [r2, #2]", 0xe1d210f2, 1, 3, 0, 0, 1, 0xffff8483, 0, 1, &ai_half},
		{"ldr r1, [r2, #1]!", 0xe5b21001, 4, 5, 0, 0, 1, 0x88878685, 0, 5, &ai_word},
		{"ldr r1, [r2, r3, lsl #2]", 0xe7921103, 1, 9, 2, 0, 1, 0x8c8b8a89, 0, 1, &ai_word},
		{"ldr r1, [r2], -r3", 0xe6121003, 33, 33, 4, 0, 1, 0xa4a3a2a1, 0, 29, &ai_word},
		// A logical right shift encoded as 0 shifts by 32: the offset is 0.
		{"ldr r1, [r2], r3, lsr #32", 0xe6921023, 9, 9, 0x40, 0, 1, 0x8c8b8a89, 0, 9, &ai_word},
		// An arithmetic right shift by 32 of a negative offset gives -1.
		{"ldr r1, [r2], r3, asr #32", 0xe6921043, 9, 9, 0x80000000, 0, 1, 0x8c8b8a89, 0, 8,
		 &ai_word},
		{"ldr r1, [r2], r3, asr #1", 0xe69210c3, 9, 9, (unsigned long)-8, 0, 1, 0x8c8b8a89, 0, 5,
		 &ai_word},
		// Rotate right with amount 0 is a rotate through the carry: 8 >> 1 with C in bit 31.
		{"ldr r1, [r2], r3, rrx", 0xe6921063, 9, 9, 8, kCarry, 1, 0x8c8b8a89, 0, 9 + 4 + (long)0x80000000,
		 &ai_word},
		{"ldrd r4, [r2, #8]!", 0xe1e240d8, 3, 11, 0, 0, 4, 0x8e8d8c8b, 0, 11, &ai_dword},
	};

	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		SetUp();
		unsigned long before = *c.counter;
		regs.r[2] = at(c.base_off);
		regs.r[3] = c.r3;
		regs.r[16] = kSvc | c.cpsr;
		code[0] = c.insn;
		regs.r[15] = (unsigned long)code;
		EXPECT_EQ(do_alignment(at(c.addr_off), kFsr, regs.p()), 0);
		EXPECT_EQ(regs.r[c.rd], c.want_rd) << std::hex << regs.r[c.rd];
		EXPECT_EQ(regs.r[2], (unsigned long)mem + (unsigned long)c.want_base);
		EXPECT_EQ(regs.r[15], (unsigned long)code + 4);
		EXPECT_EQ(*c.counter, before + 1);
		EXPECT_EQ(ai_sys, 1u);
		EXPECT_EQ(ai_skipped, 0u);
	}
	// The doubleword's second register.
	SetUp();
	regs.r[2] = at(3);
	EXPECT_EQ(run(0xe1e240d8, at(11)), 0);
	EXPECT_EQ(regs.r[5], 0x9291908fu);
}

TEST_F(Alignment, ArmStores)
{
	// strh r1, [r2], #4: the low half, then the base moves.
	regs.r[1] = 0x12345678;
	regs.r[2] = at(5);
	EXPECT_EQ(run(0xe0c210b4, at(5)), 0);
	EXPECT_EQ(mem[5], 0x78);
	EXPECT_EQ(mem[6], 0x56);
	EXPECT_EQ(mem[7], 0x87);
	EXPECT_EQ(regs.r[2], at(9));

	// strd r6, [r2, -r3]: two words below the base, no writeback.
	regs.r[2] = at(21);
	regs.r[3] = 8;
	regs.r[6] = 0x11223344;
	regs.r[7] = 0x55667788;
	EXPECT_EQ(run(0xe10260f3, at(13)), 0);
	EXPECT_EQ(word_at(13), 0x11223344u);
	EXPECT_EQ(word_at(17), 0x55667788u);
	EXPECT_EQ(regs.r[2], at(21));

	// str r1, [r2, #-3]
	regs.r[2] = at(40);
	EXPECT_EQ(run(0xe5021003, at(37)), 0);
	EXPECT_EQ(word_at(37), 0x12345678u);
	EXPECT_EQ(ai_word, 1u);
	EXPECT_EQ(ai_half, 1u);
	EXPECT_EQ(ai_dword, 1u);
}

TEST_F(Alignment, LoadStoreMultiple)
{
	// ldm r0, {r1, r2} at a misaligned base: both loaded, pc past it, base kept.
	regs.r[0] = at(1);
	EXPECT_EQ(run(0xe8900006, at(1)), 0);
	EXPECT_EQ(regs.r[1], 0x84838281u);
	EXPECT_EQ(regs.r[2], 0x88878685u);
	EXPECT_EQ(regs.r[0], at(1));
	EXPECT_EQ(regs.r[15], (unsigned long)code + 4);
	EXPECT_EQ(ai_multi, 1u);

	// With writeback the base moves by 8.
	regs.r[0] = at(1);
	EXPECT_EQ(run(0xe8b00006, at(1)), 0);
	EXPECT_EQ(regs.r[0], at(9));

	// stmdb sp!, {r4, lr}
	regs.r[13] = at(23);
	regs.r[4] = 0x44444444;
	regs.r[14] = 0xeeeeeeee;
	EXPECT_EQ(run(0xe92d4010, at(15)), 0);
	EXPECT_EQ(word_at(15), 0x44444444u);
	EXPECT_EQ(word_at(19), 0xeeeeeeeeu);
	EXPECT_EQ(regs.r[13], at(15));

	// ldmib r0, {r1}: the first word is above the base.
	regs.r[0] = at(1);
	EXPECT_EQ(run(0xe9900002, at(5)), 0);
	EXPECT_EQ(regs.r[1], 0x88878685u);

	// Loading the pc: execution continues at the loaded value.
	std::memcpy(mem + 41, "\x10\x20\x30\x40\x00\x10\x00\x00", 8);
	regs.r[0] = at(41);
	EXPECT_EQ(run(0xe8908002, at(41)), 0);
	EXPECT_EQ(regs.r[1], 0x40302010u);
	EXPECT_EQ(regs.r[15], 0x1000u);

	// A fault address that is not where the registers start: reported, and the computed start used.
	regs.r[0] = at(1);
	EXPECT_EQ(run(0xe8900002, at(3)), 0);
	EXPECT_EQ(regs.r[1], 0x84838281u);
	EXPECT_EQ(fixture_regs_dumps(), 1);
	EXPECT_NE(host_log().find("LDMSTM: PC = "), std::string::npos);
	EXPECT_EQ(ai_skipped, 0u);
}

// Instructions the fixup leaves alone: the pc stays at them and they count as skipped.
TEST_F(Alignment, Unhandled)
{
	struct {
		const char *what;
		uint32_t insn;
		const char *message;
	} cases[] = {
		{"ldrd with an odd first register", 0xe1c250d0, nullptr},
		{"ldrd into r14", 0xe1c2e0d0, nullptr},
		{"ldm with the s bit", 0xe8d00006, "not handling ldm with s-bit set"},
		{"swp", 0xe1021093, "not handling swp instruction"},
		{"unconditional space", 0xf5921001, nullptr},
		{"data processing", 0xe0810002, nullptr},
		{"coprocessor load", 0xed920a00, nullptr},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		SetUp();
		regs.r[0] = regs.r[2] = at(1);
		unsigned long r5 = regs.r[5] = 0x5555;
		EXPECT_EQ(run(c.insn, at(1)), 1);
		EXPECT_EQ(regs.r[15], (unsigned long)code);
		EXPECT_EQ(regs.r[5], r5);
		EXPECT_EQ(ai_skipped, 1u);
		char line[96];
		std::snprintf(line, sizeof(line), "Alignment trap: not handling instruction %08x at [<%08lx>]",
			      c.insn, (unsigned long)code);
		EXPECT_NE(host_log().find(line), std::string::npos) << host_log();
		if (c.message)
			EXPECT_NE(host_log().find(c.message), std::string::npos);
	}
}

// A fault in the emulated access goes to the bad-area path with the pc at the instruction.
TEST_F(Alignment, FaultingAccess)
{
	fixture_fault_range(at(64), at(128));
	regs.r[2] = at(62);
	EXPECT_EQ(run(0xe5921000, at(62)), 0);
	unsigned long addr;
	EXPECT_EQ(fixture_bad_areas(&addr), 1);
	EXPECT_EQ(addr, at(62));
	EXPECT_EQ(regs.r[15], (unsigned long)code);
	EXPECT_EQ(regs.r[2], at(62));

	// The same for a multiple transfer.
	regs.r[0] = at(61);
	EXPECT_EQ(run(0xe8900006, at(61)), 0);
	EXPECT_EQ(fixture_bad_areas(&addr), 2);
	EXPECT_EQ(regs.r[15], (unsigned long)code);
}

TEST(AlignmentThumb, SixteenBitTranslations)
{
	struct {
		uint16_t thumb;
		uint32_t arm;
	} cases[] = {
		{0x6851, 0xe5921004}, // ldr r1, [r2, #4]
		{0x6011, 0xe5821000}, // str r1, [r2]
		{0x7851, 0xe5d21001}, // ldrb r1, [r2, #1]
		{0x8851, 0xe1d210b2}, // ldrh r1, [r2, #2]
		{0x8bd1, 0xe1d211be}, // ldrh r1, [r2, #30]
		{0x5851, 0xe7921001}, // ldr r1, [r2, r1]
		{0x5251, 0xe18210b1}, // strh r1, [r2, r1]
		{0x5e51, 0xe19210f1}, // ldrsh r1, [r2, r1]
		{0x4801, 0xe59f0004}, // ldr r0, [pc, #4]
		{0x9102, 0xe58d1008}, // str r1, [sp, #8]
		{0x9b03, 0xe59d300c}, // ldr r3, [sp, #12]
		{0xc806, 0xe8b00006}, // ldmia r0!, {r1, r2}
		{0xc807, 0xe8900007}, // ldmia r0, {r0, r1, r2}: no writeback
		{0xc007, 0xe8a00007}, // stmia r0!, {r0, r1, r2}
		{0xb510, 0xe92d4010}, // push {r4, lr}
		{0xb410, 0xe92d0010}, // push {r4}
		{0xbd10, 0xe8bd8010}, // pop {r4, pc}
		{0xbc10, 0xe8bd0010}, // pop {r4}
		{0xb010, 0xdeadc0de}, // add sp, #64
		{0x2001, 0xdeadc0de}, // movs r0, #1
	};
	for (auto &c : cases)
		EXPECT_EQ(thumb2arm(c.thumb), c.arm) << std::hex << c.thumb;
}

TEST_F(Alignment, ThumbInstructions)
{
	// push {r4, lr} through a misaligned stack pointer: stmdb sp!, pc past the halfword.
	regs.r[13] = at(27);
	regs.r[4] = 0x04040404;
	regs.r[14] = 0x0e0e0e0e;
	EXPECT_EQ(run_thumb(0xb510, 0, at(19)), 0);
	EXPECT_EQ(word_at(19), 0x04040404u);
	EXPECT_EQ(word_at(23), 0x0e0e0e0eu);
	EXPECT_EQ(regs.r[13], at(19));
	EXPECT_EQ(regs.r[15], (unsigned long)tcode + 2);

	// Thumb-2 ldrd r2, r3, [r0], #8: post-indexed.
	regs.r[0] = at(1);
	EXPECT_EQ(run_thumb(0xe8f0, 0x2302, at(1)), 0);
	EXPECT_EQ(regs.r[2], 0x84838281u);
	EXPECT_EQ(regs.r[3], 0x88878685u);
	EXPECT_EQ(regs.r[0], at(9));
	EXPECT_EQ(regs.r[15], (unsigned long)tcode + 4);

	// Thumb-2 ldrd r2, r3, [r0, #8]: no writeback.
	fill();
	regs.r[0] = at(1);
	EXPECT_EQ(run_thumb(0xe9d0, 0x2302, at(9)), 0);
	EXPECT_EQ(regs.r[2], 0x8c8b8a89u);
	EXPECT_EQ(regs.r[0], at(1));

	// Thumb-2 str r4, [sp, #-4]!: a single-register push.
	regs.r[13] = at(33);
	EXPECT_EQ(run_thumb(0xf84d, 0x4d04, at(29)), 0);
	EXPECT_EQ(word_at(29), 0x04040404u);
	EXPECT_EQ(regs.r[13], at(29));

	// Thumb-2 ldmia.w r0, {r1, r2}
	fill();
	regs.r[0] = at(1);
	EXPECT_EQ(run_thumb(0xe890, 0x0006, at(1)), 0);
	EXPECT_EQ(regs.r[1], 0x84838281u);

	// An unhandled 16-bit instruction prints the halfword.
	EXPECT_EQ(run_thumb(0xb010, 0, at(1)), 1);
	EXPECT_EQ(regs.r[15], (unsigned long)tcode);
	char line[80];
	std::snprintf(line, sizeof(line), "not handling instruction b010 at [<%08lx>]", (unsigned long)tcode);
	EXPECT_NE(host_log().find(line), std::string::npos) << host_log();

	// Before ARMv7 a Thumb-2 prefix is not decoded as one.
	fixture_reset(kArmv6);
	EXPECT_EQ(run_thumb(0xe8f0, 0x2302, at(1)), 1);
}

// User faults: each mode's action, the counters and the user-checked accesses.
TEST_F(Alignment, UserModes)
{
	// Fix up (the default on this processor): silently, with the user's access rights.
	ai_usermode = 2;
	regs.r[2] = at(3);
	EXPECT_EQ(run(0xe1e240d8, at(11), kUsr), 0);
	EXPECT_EQ(regs.r[4], 0x8e8d8c8bu);
	EXPECT_EQ(ai_user, 1u);
	EXPECT_EQ(ai_dword, 1u);
	EXPECT_EQ(ai_sys, 0u);
	EXPECT_GE(fixture_user_accesses(), 8u + 4u); // the data and the instruction
	EXPECT_EQ(host_log(), "");

	// Warn and fix up: the report line.
	ai_usermode = 3;
	regs.r[2] = at(3);
	EXPECT_EQ(run(0xe1e240d8, at(11), kUsr), 0);
	char line[160];
	std::snprintf(line, sizeof(line),
		      "Alignment trap: aligner (42) PC=0x%08lx Instr=0xe1e240d8 Address=0x%08lx FSR 0x021\n",
		      (unsigned long)code, at(11));
	EXPECT_NE(host_log().find(line), std::string::npos) << host_log();

	// Signal: SIGBUS with BUS_ADRALN at the address, nothing emulated.
	ai_usermode = 4;
	regs.r[2] = at(3);
	regs.r[4] = 0;
	EXPECT_EQ(run(0xe1e240d8, at(11), kUsr), 0);
	int sig_code;
	unsigned long addr;
	EXPECT_EQ(fixture_signal(&sig_code, &addr), 7);
	EXPECT_EQ(sig_code, 1);
	EXPECT_EQ(addr, at(11));
	EXPECT_EQ(regs.r[4], 0u);
	EXPECT_EQ(regs.r[15], (unsigned long)code);

	// Ignore: the retry runs with the check off.
	ai_usermode = 0;
	cr_no_alignment = 0x1234 & ~kCrA;
	host_cr = 0x1236;
	EXPECT_EQ(run(0xe1e240d8, at(11), kUsr), 0);
	EXPECT_EQ(host_cr, cr_no_alignment);
	EXPECT_EQ(ai_user, 4u);
}

// The proc file: the counters' text and the mode writes.
TEST_F(Alignment, ProcFile)
{
	ai_user = 2;
	ai_half = 3;
	ai_word = 4;
	ai_dword = 5;
	ai_multi = 6;
	ai_skipped = 1;
	char buf[512];
	std::string text(buf, fixture_proc_show(buf, sizeof(buf)));
	EXPECT_EQ(text.substr(0, 10), "User:\t\t2\nS");
	EXPECT_NE(text.find("\nSkipped:\t1\nHalf:\t\t3\nWord:\t\t4\nDWord:\t\t5\nMulti:\t\t6\n"
			    "User faults:\t2 (fixup)\n"),
		  std::string::npos)
		<< text;
	EXPECT_NE(text.find("System:\t\t0 ("), std::string::npos) << text;

	// No DWord line before ARMv5TE.
	fixture_reset(kArmv5te - 1);
	text.assign(buf, fixture_proc_show(buf, sizeof(buf)));
	EXPECT_EQ(text.find("DWord"), std::string::npos);
	fixture_reset(kArmv7);

	// Writes: the first byte counts; a digit 0-5 sets the mode; the whole count is taken.
	EXPECT_EQ(alignment_proc_write(nullptr, "4\n", 2, nullptr), 2);
	EXPECT_EQ(ai_usermode, 4);
	EXPECT_EQ(alignment_proc_write(nullptr, "59", 2, nullptr), 2);
	EXPECT_EQ(ai_usermode, 5);
	EXPECT_EQ(alignment_proc_write(nullptr, "x", 1, nullptr), 1);
	EXPECT_EQ(alignment_proc_write(nullptr, "6", 1, nullptr), 1);
	EXPECT_EQ(ai_usermode, 5);
	EXPECT_EQ(alignment_proc_write(nullptr, "", 0, nullptr), 0);
	EXPECT_EQ(ai_usermode, 5);
	text.assign(buf, fixture_proc_show(buf, sizeof(buf)));
	EXPECT_NE(text.find("User faults:\t5 (signal+warn)\n"), std::string::npos);

	// Ignoring is unsafe where the processor fixes unaligned accesses itself.
	host_log_clear();
	EXPECT_EQ(alignment_proc_write(nullptr, "0", 1, nullptr), 1);
	EXPECT_EQ(ai_usermode, 2);
	EXPECT_NE(host_log().find("alignment: ignoring faults is unsafe on this CPU.  Defaulting to fixup mode.\n"),
		  std::string::npos);
	EXPECT_EQ(alignment_proc_write(nullptr, "1", 1, nullptr), 1);
	EXPECT_EQ(ai_usermode, 3);

	// Without the processor's unaligned support, ignoring is allowed.
	host_cr &= ~kCrU;
	EXPECT_EQ(safe_usermode(0, true), 0);
	EXPECT_EQ(safe_usermode(1, true), 1);
}

TEST_F(Alignment, StartUp)
{
	cr_alignment = 0x10c5387f | kCrU; // with the check on
	host_cr = cr_alignment;
	ai_usermode = 0;
	EXPECT_EQ(alignment_init(), 0);
	EXPECT_EQ(cr_alignment & kCrA, 0u);
	EXPECT_EQ(host_cr, cr_alignment);
	EXPECT_EQ(cr_no_alignment, cr_alignment);
	EXPECT_EQ(ai_usermode, 2);
	EXPECT_EQ(host_log().find("unsafe"), std::string::npos);
	EXPECT_EQ(fixture_hooked(33), 1);
	EXPECT_EQ(fixture_hooked(3), 0);

	// An ARMv6 processor hooks status 3 as well.
	fixture_reset(kArmv6);
	EXPECT_EQ(alignment_init(), 0);
	EXPECT_EQ(fixture_hooked(3), 1);
}

} // namespace
