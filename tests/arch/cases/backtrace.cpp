// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/backtrace.S
/*
 * The frame-pointer backtrace over a known chain of hand-built frames
 * (bt_a calls bt_b, which saves its arguments and r4-r6, which calls
 * bt_c, which walks): each frame's entry, return address and saved
 * registers in order, the end at a saved fp of 0, and the abort message
 * for a frame whose saved fp does not lie above it.
 */
#include "harness.h"
#include <asm/backtrace.h>

extern "C" {
void bt_run(void (*first)(void), unsigned long mode);
void bt_a(void), bt_b(void), bt_c(void), bt_bad(void);
extern const u32 bt_ret_run[], bt_ret_a[], bt_ret_b[], bt_ret_bad[];
extern unsigned long bt_mode;
}

asm(R"(
	.text
	.arm
	.global	bt_run, bt_a, bt_b, bt_c, bt_bad, bt_ret_run, bt_ret_a, bt_ret_b, bt_ret_bad
@ bt_run(first, mode): calls first with fp = 0, so the chain ends there.
bt_run:
	push	{r4-r11, lr}
	ldr	r2, =bt_mode
	str	r1, [r2]
	mov	fp, #0
	blx	r0
bt_ret_run:
	pop	{r4-r11, pc}

bt_a:
	mov	ip, sp
	stmfd	sp!, {fp, ip, lr, pc}
	sub	fp, ip, #4
	ldr	r4, =0xa4
	ldr	r5, =0xa5
	ldr	r6, =0xa6
	mov	r0, #0x11
	mov	r1, #0x22
	mov	r2, #0x33
	mov	r3, #0x44
	bl	bt_b
bt_ret_a:
	ldmdb	fp, {fp, sp, pc}

bt_b:
	mov	ip, sp
	stmfd	sp!, {r0-r3}
	stmfd	sp!, {r4-r6, fp, ip, lr, pc}
	sub	fp, ip, #20
	bl	bt_c
bt_ret_b:
	ldmdb	fp, {r4-r6, fp, sp, pc}

bt_c:
	mov	ip, sp
	stmfd	sp!, {fp, ip, lr, pc}
	sub	fp, ip, #4
	mov	r0, fp
	ldr	r1, =bt_mode
	ldr	r1, [r1]
	bl	c_backtrace
	ldmdb	fp, {fp, sp, pc}

@ A frame whose saved fp lies below it (bt_run restores fp afterwards).
bt_bad:
	mov	ip, sp
	stmfd	sp!, {fp, ip, lr, pc}
	sub	fp, ip, #4
	sub	r0, fp, #64
	str	r0, [fp, #-12]
	mov	r0, fp
	ldr	r1, =bt_mode
	ldr	r1, [r1]
	bl	c_backtrace
bt_ret_bad:
	ldmdb	fp, {fp, sp, pc}
	.ltorg
)");

unsigned long bt_mode;

struct entry {
	unsigned long where, from, frame;
};
struct stm {
	u32 insn;
	int n;
	u32 regs[11]; /* r10..r0 as listed, in the order read */
};

static entry entries[8];
static stm stms[8];
static int nr_entries, nr_stms;

extern "C" void dump_backtrace_entry(unsigned long where, unsigned long from, unsigned long frame)
{
	if (nr_entries < 8)
		entries[nr_entries] = {where, from, frame};
	nr_entries++;
}

extern "C" void dump_backtrace_stm(u32 *stack, u32 instruction)
{
	if (nr_stms >= 8) {
		nr_stms++;
		return;
	}
	stm &s = stms[nr_stms++];
	s.insn = instruction;
	s.n = 0;
	for (int reg = 10; reg >= 0; reg--)
		if (instruction & (1u << reg))
			s.regs[s.n++] = *stack--;
}

static void reset(void)
{
	nr_entries = nr_stms = 0;
	arch_printk_count = 0;
}

ARCH_TEST(backtrace_of_a_known_chain)
{
	reset();
	bt_run(bt_a, 0x13);
	CHECK_EQ(nr_entries, 3);
	CHECK_EQ(entries[0].where, (unsigned long)bt_c);
	CHECK_EQ(entries[0].from, (unsigned long)bt_ret_b);
	CHECK_EQ(entries[1].where, (unsigned long)bt_b); /* two before its frame store */
	CHECK_EQ(entries[1].from, (unsigned long)bt_ret_a);
	CHECK_EQ(entries[2].where, (unsigned long)bt_a);
	CHECK_EQ(entries[2].from, (unsigned long)bt_ret_run);
	CHECK(entries[0].frame < entries[1].frame && entries[1].frame < entries[2].frame);

	/* bt_c's frame store, bt_b's argument and frame stores, bt_a's frame store. */
	CHECK_EQ(nr_stms, 4);
	CHECK_EQ(stms[0].insn, 0xe92dd800);
	CHECK_EQ(stms[0].n, 0);
	CHECK_EQ(stms[1].insn, 0xe92d000f);
	CHECK_EQ(stms[1].n, 4);
	CHECK_EQ(stms[1].regs[0], 0x44);
	CHECK_EQ(stms[1].regs[3], 0x11);
	CHECK_EQ(stms[2].insn, 0xe92dd870);
	CHECK_EQ(stms[2].n, 3);
	CHECK_EQ(stms[2].regs[0], 0xa6);
	CHECK_EQ(stms[2].regs[1], 0xa5);
	CHECK_EQ(stms[2].regs[2], 0xa4);
	CHECK_EQ(stms[3].insn, 0xe92dd800);
	CHECK_EQ(arch_printk_count, 0); /* ended at the saved fp of 0 */
}

ARCH_TEST(backtrace_stops_at_a_frame_that_does_not_move_up)
{
	reset();
	bt_run(bt_bad, 0x13);
	CHECK_EQ(nr_entries, 1);
	CHECK_EQ(entries[0].where, (unsigned long)bt_bad);
	CHECK_EQ(entries[0].from, (unsigned long)bt_ret_run);
	CHECK_EQ(arch_printk_count, 1);
	CHECK(arch_streq(arch_printk_last, "Backtrace aborted due to bad frame pointer <%p>\n"));
}

ARCH_TEST(backtrace_of_no_frame_or_a_masked_frame_prints_nothing)
{
	static u32 words[4];
	reset();
	c_backtrace(0, 0x13);
	/* A 26-bit mode masks the flag bits: a frame address with them set ends the walk. */
	c_backtrace((unsigned long)&words[2] | 1, 0x03);
	CHECK_EQ(nr_entries, 0);
	CHECK_EQ(nr_stms, 0);
	CHECK_EQ(arch_printk_count, 0);
}

/*
 * A frame pointer into the unmapped first megabyte: the walker's read
 * faults and resumes at its fix-up through the harness's vector table; the
 * walk ends with the abort message.
 */
ARCH_TEST(backtrace_through_an_unreadable_frame_aborts_with_the_message)
{
	u32 vbar;
	reset();
	asm volatile("mrc p15, 0, %0, c12, c0, 0" : "=r"(vbar));
	asm volatile("mcr p15, 0, %0, c12, c0, 0\n\tisb" ::"r"(arch_fixup_vectors) : "memory");
	unsigned long before = arch_fixup_count;
	c_backtrace(0x1000, 0x13);
	asm volatile("mcr p15, 0, %0, c12, c0, 0\n\tisb" ::"r"(vbar) : "memory");
	CHECK_EQ(arch_fixup_count - before, 1);
	CHECK_EQ(arch_fixup_address, 0x1000);
	CHECK_EQ(nr_entries, 0);
	CHECK_EQ(arch_printk_count, 1);
	CHECK(arch_streq(arch_printk_last, "Backtrace aborted due to bad frame pointer <%p>\n"));
}

/*
 * Frames the compiler builds: the kernel's C++ code keeps the same chain
 * (built with frame pointers of the procedure-call standard's shape), so a
 * walk from inside three nested calls names each of them in order.
 */
extern "C" {
noinline void bt_cxx_inner(void)
{
	c_backtrace((unsigned long)__builtin_frame_address(0), 0x13);
	asm volatile("" ::: "memory");
}
noinline void bt_cxx_middle(void)
{
	bt_cxx_inner();
	asm volatile("" ::: "memory");
}
noinline void bt_cxx_outer(void)
{
	bt_cxx_middle();
	asm volatile("" ::: "memory");
}
}

ARCH_TEST(backtrace_of_compiled_frames)
{
	reset();
	bt_cxx_outer();
	CHECK(nr_entries >= 3);
	CHECK_EQ(entries[0].where, (unsigned long)bt_cxx_inner);
	CHECK_EQ(entries[1].where, (unsigned long)bt_cxx_middle);
	CHECK_EQ(entries[2].where, (unsigned long)bt_cxx_outer);
	CHECK(entries[0].from > (unsigned long)bt_cxx_middle && entries[0].from < (unsigned long)bt_cxx_outer);
	CHECK(entries[0].frame < entries[1].frame && entries[1].frame < entries[2].frame);
}
