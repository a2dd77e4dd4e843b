// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/entry-armv.S arch/arm/kernel/entry-common.S arch/arm/kernel/traps.cpp
// kernel: arch/arm/lib/memcpy.cpp arch/arm/mm/cache-v7.S kernel/sys_ni.cpp arch/arm/kernel/calls.S
// kernel: arch/arm/kernel/fiq.cpp arch/arm/kernel/fiqasm.S arch/arm/lib/call_with_stack.S
/*
 * The FIQ for drivers: a driver claims it from the default owner, copies
 * its handler into the vector page's FIQ slot and an FIQ taken through the
 * vectors runs that handler and returns to the interrupted code; releasing
 * it puts the boot handler and the boot FIQ-mode registers back. The owner
 * stack's refusals, the misplaced release, the FIQ sources and the
 * kernel's own NMI-context handler.
 */
#include "irq_env.h"
#include "entry_stubs.h"
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/preempt.h>
#include <norva/sched.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <asm/fiq.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>

extern "C" {
void call_with_stack(void (*fn)(void *), void *arg, void *sp);

/* What the rest of the kernel would provide. */
int console_printk[4] = {7, 4, 1, 7};
enum system_states system_state;
unsigned long cr_alignment;
unsigned int cacheid;
void (*handle_arch_irq)(struct pt_regs *);
__attribute__((noreturn)) void panic(const char *fmt, ...)
{
	arch_puts("FAIL panic: ");
	arch_puts(fmt);
	arch_puts("\n");
	for (;;)
		;
}

/* The interrupt core and the dumps: what was asked of them. */
static int enabled_irq = -1, disabled_irq = -1, stack_dumps;
void enable_irq(unsigned int irq)
{
	enabled_irq = (int)irq;
}
void disable_irq(unsigned int irq)
{
	disabled_irq = (int)irq;
}
void dump_stack(void)
{
	stack_dumps++;
}
static struct pt_regs *irq_regs;
static int irq_regs_sets;
struct pt_regs *set_irq_regs(struct pt_regs *new_regs)
{
	struct pt_regs *old = irq_regs;

	irq_regs = new_regs;
	irq_regs_sets++;
	return old;
}

/* The interrupts file: the last line's owner name. */
static const char *seq_name;
static int seq_prec, seq_lines;
void seq_printf(struct seq_file *m, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	seq_prec = va_arg(ap, int);
	const char *label = va_arg(ap, const char *);
	seq_name = va_arg(ap, const char *);
	va_end(ap);
	CHECK(arch_streq(fmt, "%*s:              %s"));
	CHECK(arch_streq(label, "FIQ"));
	seq_lines++;
}

/*
 * Takes an FIQ through the vector table at vectors from SVC mode and
 * returns once the handler returned to the interrupted code.
 */
void take_fiq(void *vectors);
/* A driver's FIQ handler: counts in the banked r8 and returns. */
extern u32 fiq_counter_handler[], fiq_counter_handler_end[];
}

asm(".arm\n"
    ".globl take_fiq\n"
    "take_fiq:\n"
    "	push	{r4, lr}\n"
    "	mrs	r2, cpsr\n"
    "	add	r1, r0, #0x1c\n"
    "	adr	r3, 1f\n"
    "	add	r3, r3, #4\n"			/* the FIQ's return: lr - 4 */
    "	msr	cpsr_c, #0xd1\n"
    "	msr	spsr_cxsf, r2\n"
    "	mov	lr, r3\n"
    "	mov	pc, r1\n"
    "1:	pop	{r4, pc}\n"
    ".globl fiq_counter_handler\n"
    "fiq_counter_handler:\n"
    "	add	r8, r8, #1\n"
    "	subs	pc, lr, #4\n"
    ".globl fiq_counter_handler_end\n"
    "fiq_counter_handler_end:\n");

#define vpage env_vpage

static const unsigned long boot_regs[7] = {0x08080808, 0x09090909, 0x10101010, 0x11111111,
					   0x12121212, 0x13131313, 0x14141414};

static int refuse_with;
static int driver_op(void *dev_id, int relinquish)
{
	(*(int *)dev_id)++;
	return refuse_with;
}

static int a_calls, b_calls;
static struct fiq_handler drv_a = {nullptr, "drv-a", driver_op, &a_calls};
static struct fiq_handler drv_b = {nullptr, "drv-b", driver_op, &b_calls};
static struct fiq_handler drv_none = {nullptr, "drv-none", nullptr, nullptr};

static void fiq_regs(unsigned long *r)
{
	__get_fiq_regs(r);
}

static bool started;
static void setup(void)
{
	if (!started) {
		env_install_vectors();
		__set_fiq_regs(boot_regs);
		init_FIQ(32);
		started = true;
	} else {
		env_install_vectors();
	}
	refuse_with = 0;
	a_calls = b_calls = 0;
	seq_lines = 0;
	stack_dumps = 0;
}

ARCH_TEST(claimed_handler_is_taken_and_release_restores)
{
	unsigned long r[7];

	setup();
	const u32 stub_word = vpage[0x1380 / 4];
	struct seq_file *m = nullptr;

	show_fiq_list(m, 4);
	CHECK_EQ(seq_lines, 0); /* the default owner is not listed */

	CHECK_EQ(claim_fiq(&drv_a), 0);
	show_fiq_list(m, 4);
	CHECK_EQ(seq_lines, 1);
	CHECK(arch_streq(seq_name, "drv-a"));
	CHECK_EQ(seq_prec, 4);

	unsigned long regs[7] = {100, 0, 0, 0, 0, 0, 0};
	__set_fiq_regs(regs);
	set_fiq_handler(fiq_counter_handler,
			(char *)fiq_counter_handler_end - (char *)fiq_counter_handler);
	CHECK_EQ(vpage[0x1380 / 4], fiq_counter_handler[0]);
	CHECK_EQ(vpage[0x1384 / 4], fiq_counter_handler[1]);
	take_fiq(vpage);
	take_fiq(vpage);
	fiq_regs(r);
	CHECK_EQ(r[0], 102);

	release_fiq(&drv_a);
	CHECK_EQ(vpage[0x1380 / 4], stub_word);
	fiq_regs(r);
	for (unsigned int i = 0; i < 7; i++)
		CHECK_EQ(r[i], boot_regs[i]);
	show_fiq_list(m, 4);
	CHECK_EQ(seq_lines, 1);
	env_uninstall_vectors();
}

ARCH_TEST(owner_stack)
{
	setup();
	CHECK_EQ(claim_fiq(&drv_a), 0);

	/* The owner refuses: its answer is the result and the stack stays. */
	refuse_with = -EBUSY - 1;
	CHECK_EQ(claim_fiq(&drv_b), -EBUSY - 1);
	CHECK_EQ(a_calls, 1);
	refuse_with = 0;

	/* Releasing an owner that is not on top changes nothing. */
	release_fiq(&drv_b);
	CHECK_EQ(stack_dumps, 1);
	CHECK(arch_streq(arch_printk_last, KERN_ERR "%s FIQ trying to release %s FIQ"));

	/* b on top of a; a refuses to take it back, so the default owner does. */
	CHECK_EQ(claim_fiq(&drv_b), 0);
	CHECK(drv_b.next == &drv_a);
	refuse_with = 1;
	a_calls = 0;
	release_fiq(&drv_b);
	CHECK_EQ(a_calls, 1);
	refuse_with = 0;
	struct seq_file *m = nullptr;
	show_fiq_list(m, 3);
	CHECK_EQ(seq_lines, 0);

	/* An owner without an answer cannot be asked: -EBUSY. */
	CHECK_EQ(claim_fiq(&drv_none), 0);
	CHECK_EQ(claim_fiq(&drv_a), -EBUSY);
	release_fiq(&drv_none);
	env_uninstall_vectors();
}

ARCH_TEST(fiq_sources_and_nmi_handler)
{
	setup();
	enable_fiq(3);
	CHECK_EQ(enabled_irq, 35);
	disable_fiq(5);
	CHECK_EQ(disabled_irq, 37);

	/* On a thread of its own, whose preempt count the NMI section moves and restores. */
	static union thread_union thread __attribute__((aligned(THREAD_SIZE)));
	static struct pt_regs regs, outer;
	irq_regs = &outer;
	irq_regs_sets = 0;
	thread.thread_info.preempt_count = 3;
	call_with_stack([](void *) { handle_fiq_as_nmi(&regs); }, nullptr,
			(char *)&thread + THREAD_SIZE);
	CHECK_EQ(thread.thread_info.preempt_count, 3);
	CHECK_EQ(irq_regs_sets, 2);
	CHECK(irq_regs == &outer);
	env_uninstall_vectors();
}
