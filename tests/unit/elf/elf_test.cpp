// The ELF loader's refusals and arithmetic: which headers it takes, the
// program-header table's limits, the stack permission, segment address
// checks, the placement of position-independent programs and the ARM
// personality rules. Constants are the ELF format's own numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "elf_view.h"

namespace {

constexpr uint16_t ET_EXEC = 2, ET_DYN = 3, ET_REL = 1, EM_ARM = 40;
constexpr uint32_t PT_LOAD = 1, PT_INTERP = 3, PT_GNU_STACK = 0x6474E551;
constexpr uint32_t PF_X = 1, PF_W = 2, PF_R = 4;
constexpr uint32_t EABI5 = 0x05000000;
constexpr unsigned int HWCAP_THUMB = 4, HWCAP_IWMMXT = 0x200;
constexpr int ARMv5TE = 6, ARMv6 = 8, ARMv7 = 9;
constexpr unsigned int ADDR_LIMIT_32BIT = 0x0800000, READ_IMPLIES_EXEC = 0x0400000;
constexpr unsigned long TASK_SIZE = 0xBF000000;

elf32_hdr arm_header(uint16_t type = ET_EXEC)
{
	elf32_hdr h = {};
	std::memcpy(h.e_ident, "\177ELF\1\1\1", 7);
	h.e_type = type;
	h.e_machine = EM_ARM;
	h.e_version = 1;
	h.e_entry = 0x10400;
	h.e_phoff = 52;
	h.e_flags = EABI5;
	h.e_phentsize = 32;
	h.e_phnum = 6;
	return h;
}

elf32_phdr ph(uint32_t type, uint32_t vaddr = 0, uint32_t memsz = 0, uint32_t flags = PF_R)
{
	elf32_phdr p = {};
	p.p_type = type;
	p.p_vaddr = vaddr;
	p.p_memsz = memsz;
	p.p_filesz = memsz;
	p.p_flags = flags;
	return p;
}

class Elf : public ::testing::Test {
protected:
	void SetUp() override { ef_machine(HWCAP_THUMB, ARMv7); }
};

TEST_F(Elf, HeaderRefusals)
{
	struct Case {
		const char *what;
		void (*edit)(elf32_hdr &);
		bool ident, type;
	} cases[] = {
		{"EABI executable", [](elf32_hdr &) {}, true, true},
		{"bad magic", [](elf32_hdr &h) { h.e_ident[3] = 'G'; }, false, true},
		{"other machine", [](elf32_hdr &h) { h.e_machine = 3; }, false, true},
		{"FDPIC ABI", [](elf32_hdr &h) { h.e_ident[7] = 65; }, false, true},
		{"other ABI byte", [](elf32_hdr &h) { h.e_ident[7] = 97; }, true, true},
		{"old ABI", [](elf32_hdr &h) { h.e_flags = 0; }, false, true},
		{"old ABI with VFP floats", [](elf32_hdr &h) { h.e_flags = 0x400; }, false, true},
		{"entry at 2", [](elf32_hdr &h) { h.e_entry = 0x10402; }, false, true},
		{"Thumb entry", [](elf32_hdr &h) { h.e_entry = 0x10401; }, true, true},
		{"position independent", [](elf32_hdr &h) { h.e_type = ET_DYN; }, true, true},
		{"relocatable object", [](elf32_hdr &h) { h.e_type = ET_REL; }, true, false},
	};
	for (const auto &c : cases) {
		elf32_hdr h = arm_header();
		c.edit(h);
		EXPECT_EQ(elf_ident_ok(&h), c.ident) << c.what;
		EXPECT_EQ(elf_type_ok(&h), c.type) << c.what;
	}
}

TEST_F(Elf, ThumbEntryNeedsThumb)
{
	elf32_hdr h = arm_header();
	h.e_entry = 0x10401;
	ef_machine(0, ARMv7);
	EXPECT_EQ(elf_check_arch(&h), 0);
	h.e_entry = 0x10400;
	EXPECT_EQ(elf_check_arch(&h), 1);
}

TEST_F(Elf, ProgramHeaderTableLimits)
{
	struct {
		uint16_t entsize, num;
		unsigned int size;
	} cases[] = {
		{32, 1, 32}, {32, 128, 4096}, {32, 129, 0}, {32, 0, 0},
		{31, 6, 0}, {56, 6, 0}, {32, 2048, 0}, {32, 65535, 0},
	};
	for (const auto &c : cases) {
		elf32_hdr h = arm_header();
		h.e_phentsize = c.entsize;
		h.e_phnum = c.num;
		EXPECT_EQ(elf_phdrs_size(&h), c.size) << c.entsize << " x " << c.num;
	}
}

TEST_F(Elf, LastGnuStackWins)
{
	const elf32_phdr none[] = {ph(PT_LOAD), ph(PT_INTERP)};
	const elf32_phdr nx[] = {ph(PT_LOAD), ph(PT_GNU_STACK, 0, 0, PF_R | PF_W)};
	const elf32_phdr x[] = {ph(PT_GNU_STACK, 0, 0, PF_R | PF_W | PF_X)};
	const elf32_phdr x_then_nx[] = {ph(PT_GNU_STACK, 0, 0, PF_X), ph(PT_LOAD),
					ph(PT_GNU_STACK, 0, 0, PF_R | PF_W)};
	const elf32_phdr nx_then_x[] = {ph(PT_GNU_STACK, 0, 0, PF_R), ph(PT_GNU_STACK, 0, 0, PF_X)};

	EXPECT_EQ(elf_stack_permission(none, 2), 0);
	EXPECT_EQ(elf_stack_permission(nx, 2), 1);
	EXPECT_EQ(elf_stack_permission(x, 1), 2);
	EXPECT_EQ(elf_stack_permission(x_then_nx, 3), 1);
	EXPECT_EQ(elf_stack_permission(nx_then_x, 2), 2);
}

TEST_F(Elf, ReadImpliesExec)
{
	struct {
		int arch, stack, want;
	} cases[] = {
		{ARMv7, 0, 1}, {ARMv7, 1, 0}, {ARMv7, 2, 1},
		{ARMv6, 1, 0}, {ARMv5TE, 1, 1}, {ARMv5TE, 0, 1},
	};
	for (const auto &c : cases) {
		ef_machine(HWCAP_THUMB, c.arch);
		EXPECT_EQ(arm_elf_read_implies_exec(c.stack), c.want) << c.arch << "/" << c.stack;
	}
}

TEST_F(Elf, SegmentAddressChecks)
{
	struct {
		unsigned long vaddr;
		uint32_t filesz, memsz;
		bool bad;
	} cases[] = {
		{0x10000, 0x100, 0x200, false},
		{0x10000, 0x201, 0x200, true},		       /* file part larger than memory */
		{TASK_SIZE - 0x1000, 0x1000, 0x1000, false},   /* ends exactly at the top */
		{TASK_SIZE - 0x1000, 0x1000, 0x1001, true},    /* one byte beyond */
		{TASK_SIZE, 0, 0, true},
		{0x1000, 0, 0xBF000001, true},		       /* larger than user space */
		{0xFFFFF000, 0, 0x2000, true},		       /* wraps */
	};
	for (const auto &c : cases)
		EXPECT_EQ(elf_segment_bad(c.vaddr, c.filesz, c.memsz), c.bad) << std::hex << c.vaddr;
}

TEST_F(Elf, TotalMappingSize)
{
	const elf32_phdr two[] = {ph(PT_INTERP, 0x134, 0x13), ph(PT_LOAD, 0x10234, 0x1000),
				  ph(PT_GNU_STACK), ph(PT_LOAD, 0x21f00, 0x300)};
	const elf32_phdr none[] = {ph(PT_INTERP, 0x134, 0x13)};

	/* From the first load's page start to the last load's end. */
	EXPECT_EQ(total_mapping_size(two, 4), 0x21f00u + 0x300 - 0x10000);
	EXPECT_EQ(total_mapping_size(none, 1), 0u);
}

TEST_F(Elf, SegmentProtection)
{
	EXPECT_EQ(elf_segment_prot(PF_R), 1);
	EXPECT_EQ(elf_segment_prot(PF_R | PF_X), 1 | 4);
	EXPECT_EQ(elf_segment_prot(PF_R | PF_W), 1 | 2);
	EXPECT_EQ(elf_segment_prot(0), 0);
}

TEST_F(Elf, PositionIndependentPlacement)
{
	/* With an interpreter: from 0x400000 plus the random offset, page-aligned. */
	EXPECT_EQ(elf_dyn_bias(true, 0, 0), 0x400000u);
	EXPECT_EQ(elf_dyn_bias(true, 0x5a000, 0), 0x45a000u);
	/* The bias is the page start of base minus p_vaddr: the segment keeps its page offset. */
	unsigned long bias = elf_dyn_bias(true, 0x1000, 0x1234);
	EXPECT_EQ(bias, 0x3FF000u);
	EXPECT_EQ(bias + 0x1234, 0x400234u);
	/* Run directly (no interpreter): asked at address 0, the kernel chooses. */
	EXPECT_EQ((elf_dyn_bias(false, 0, 0x8000) + 0x8000) & 0xFFFFFFFFul, 0u);
}

TEST_F(Elf, StackTop)
{
	EXPECT_EQ(elf_stack_top(ADDR_LIMIT_32BIT, 0), TASK_SIZE);
	EXPECT_EQ(elf_stack_top(0, 0), 0x4000000u);
	EXPECT_EQ(elf_stack_top(ADDR_LIMIT_32BIT, 3), TASK_SIZE - 3 * 4096);
	/* The random value keeps its low 11 bits: at most 2047 pages. */
	EXPECT_EQ(elf_stack_top(ADDR_LIMIT_32BIT, 0xFFFFFFFF), TASK_SIZE - 2047ul * 4096);
}

TEST_F(Elf, PersonalityFromHeader)
{
	elf32_hdr h = arm_header();

	ef_set_personality_word(READ_IMPLIES_EXEC | 0x42);
	elf_set_personality(&h);
	/* The domain byte is cleared, other flags kept, 32-bit addresses set. */
	EXPECT_EQ(ef_personality_word(), READ_IMPLIES_EXEC | ADDR_LIMIT_32BIT);
	EXPECT_EQ(ef_uses_iwmmxt(), 0);

	ef_machine(HWCAP_THUMB | HWCAP_IWMMXT, ARMv7);
	elf_set_personality(&h);
	EXPECT_EQ(ef_uses_iwmmxt(), 1);
	h.e_flags = 0; /* old ABI, hard float: no iWMMXt */
	elf_set_personality(&h);
	EXPECT_EQ(ef_uses_iwmmxt(), 0);
	h.e_flags = 0x08; /* old ABI, 26-bit APCS */
	elf_set_personality(&h);
	EXPECT_EQ(ef_personality_word() & ADDR_LIMIT_32BIT, 0u);
}

} // namespace
