// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/entry-armv.S arch/arm/kernel/entry-common.S arch/arm/kernel/traps.cpp
// kernel: arch/arm/lib/memcpy.cpp arch/arm/mm/cache-v7.S kernel/sys_ni.cpp arch/arm/kernel/calls.S
/*
 * The vector area built by early_trap_init, installed through VBAR: an
 * undefined instruction, a data abort, a prefetch abort, a supervisor call
 * and an interrupt (a software-generated interrupt of the machine's GIC)
 * each reach their handler with a pt_regs frame that names the interrupted
 * pc and mode, and return to the interrupted code. Also the page layout and
 * the kuser helpers.
 */
#define ENTRY_OWN_ABORTS
#define ENTRY_OWN_ARM_SYSCALL
#include "irq_env.h"
#include "entry_stubs.h"
#include <norva/kernel.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>

extern "C" {
int spectre_bhb_update_vectors(unsigned int method);
extern char __vectors_start[], __vectors_bhb_loop8_start[];

/* What the rest of the kernel would provide. */
int console_printk[4] = {7, 4, 1, 7};
enum system_states system_state;
unsigned long cr_alignment;
void (*handle_arch_irq)(struct pt_regs *);
__attribute__((noreturn)) void panic(const char *fmt, ...)
{
	arch_puts("FAIL panic: ");
	arch_puts(fmt);
	arch_puts("\n");
	for (;;)
		;
}
}

#define vpage env_vpage

/* What the handlers saw. */
static struct {
	unsigned long pc, cpsr, addr, fsr, sp;
	int calls;
} seen;

static void reset_seen(void)
{
	seen.pc = seen.cpsr = seen.addr = seen.fsr = seen.sp = 0;
	seen.calls = 0;
}

extern "C" void do_undefinstr(struct pt_regs *regs)
{
	seen.pc = regs->ARM_pc;
	seen.cpsr = regs->ARM_cpsr;
	seen.sp = regs->ARM_sp;
	seen.calls++;
	regs->ARM_pc += 4; /* resume after the instruction */
}

extern "C" void do_DataAbort(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	seen.pc = regs->ARM_pc;
	seen.cpsr = regs->ARM_cpsr;
	seen.addr = addr;
	seen.fsr = fsr;
	seen.calls++;
	regs->ARM_pc += 4; /* skip the faulting load */
}

extern "C" void do_PrefetchAbort(unsigned long addr, unsigned int ifsr, struct pt_regs *regs)
{
	seen.pc = regs->ARM_pc;
	seen.addr = addr;
	seen.fsr = ifsr;
	seen.calls++;
	regs->ARM_pc = regs->ARM_lr; /* return to the caller of the bad address */
}

/*
 * An ARM-private call from user mode ends the user-mode run: back into
 * enter_user's caller, with the number and the saved r0 recorded.
 */
asm(".arm\n"
    ".globl arm_syscall\n"
    "arm_syscall:\n"
    "	ldr	r2, =svc_seen_no\n"
    "	str	r0, [r2]\n"
    "	ldr	r3, [r1]\n"
    "	ldr	r2, =svc_seen_r0\n"
    "	str	r3, [r2]\n"
    "	cpsid	i\n"
    "	ldr	sp, =saved_svc_sp\n"
    "	ldr	sp, [sp]\n"
    "	pop	{r4 - r11, pc}\n"
    ".ltorg\n");
extern "C" {
volatile u32 svc_seen_no, svc_seen_r0;
volatile u32 user_flag, user_spins;
unsigned long saved_svc_sp;
void enter_user(void (*fn)(void), void *stack_top);
void user_wait_for_flag(void);
void user_private_call(void);
}

/* Runs fn in user mode on its own stack until it makes a supervisor call. */
asm(".arm\n"
    ".globl enter_user\n"
    "enter_user:\n"
    "	push	{r4 - r11, lr}\n"
    "	ldr	r2, =saved_svc_sp\n"
    "	str	sp, [r2]\n"
    "	cps	#0x1f\n"
    "	mov	sp, r1\n"
    "	cps	#0x13\n"
    "	mov	r2, #0x10\n"
    "	msr	spsr_cxsf, r2\n"
    "	movs	pc, r0\n"
    /* User mode: spin until the interrupt handler sets the flag, then call out. */
    ".globl user_wait_for_flag\n"
    "user_wait_for_flag:\n"
    "	ldr	r0, =user_flag\n"
    "	ldr	r2, =user_spins\n"
    "2:	ldr	r3, [r2]\n"
    "	add	r3, r3, #1\n"
    "	str	r3, [r2]\n"
    "	ldr	r1, [r0]\n"
    "	cmp	r1, #0\n"
    "	beq	2b\n"
    "	ldr	r7, =0xf0055\n"
    "	svc	#0\n"
    /* User mode: one private call with r0 = 42. */
    ".globl user_private_call\n"
    "user_private_call:\n"
    "	mov	r0, #42\n"
    "	ldr	r7, =0xf0055\n"
    "	svc	#0\n"
    ".ltorg\n");

#define install env_install_vectors
#define uninstall env_uninstall_vectors

ARCH_TEST(page_layout)
{
	early_trap_init(vpage);
	for (unsigned int i = 0; i < 8; i++)
		CHECK_EQ(vpage[i], ((u32 *)__vectors_start)[i]);
	CHECK_EQ(vpage[8], 0xe7fddef1);                 /* fill after the table */
	CHECK_EQ(vpage[0xf5c / 4], 0xe7fddef1);         /* just below the helpers */
	CHECK_EQ(vpage[0xffc / 4], 5);                  /* helper slots */
	CHECK_EQ(vpage[0xff0 / 4], 0);                  /* software TLS word */
	CHECK_EQ(vpage[0xfe0 / 4], vpage[0xfe8 / 4]);   /* get_tls reads TPIDRURO */
	CHECK_EQ(vpage[0x18 / 4], 0xea000400);          /* IRQ: branch to stub 0x20 */
	CHECK_EQ(vpage[0x8 / 4], 0xe59ffff0);           /* SVC: pc from stub word 0 */
}

ARCH_TEST(undefined_instruction_in_svc_mode)
{
	unsigned long at;

	install();
	reset_seen();
	asm volatile("adr %0, 1f\n"
		     "1:	.word 0xe7f000f0\n"  /* permanently undefined */
		     : "=r"(at) : : "memory");
	uninstall();
	CHECK_EQ(seen.calls, 1);
	CHECK_EQ(seen.pc, at);
	CHECK_EQ(seen.cpsr & 0x1f, 0x13);
	CHECK(seen.sp != 0);
}

ARCH_TEST(data_abort_in_svc_mode)
{
	unsigned long at, v = 7;

	install();
	reset_seen();
	asm volatile("mov r1, #0x100\n"
		     "adr %0, 1f\n"
		     "1:	ldr %1, [r1]\n"
		     : "=r"(at), "+r"(v) : : "r1", "memory");
	uninstall();
	CHECK_EQ(seen.calls, 1);
	CHECK_EQ(seen.pc, at);
	CHECK_EQ(seen.addr, 0x100);
	CHECK_EQ(seen.fsr & 0x40f, 0x5); /* translation fault, section */
	CHECK_EQ(v, 7);
}

ARCH_TEST(prefetch_abort_in_svc_mode)
{
	install();
	reset_seen();
	asm volatile("mov r0, #0x200\n"
		     "blx r0\n" : : : "r0", "r1", "r2", "r3", "r12", "lr", "memory");
	uninstall();
	CHECK_EQ(seen.calls, 1);
	CHECK_EQ(seen.pc, 0x200);
	CHECK_EQ(seen.addr, 0x200);
}

/* Stub word 0 leads to the system-call entry, which hands numbers from 0xF0000 to arm_syscall. */
ARCH_TEST(supervisor_call_from_user_mode)
{
	static u32 user_stack[256] __attribute__((aligned(8)));

	current_thread_info()->flags = 0;
	install();
	svc_seen_no = svc_seen_r0 = 0;
	enter_user(user_private_call, &user_stack[256]);
	uninstall();
	CHECK_EQ(svc_seen_no, 0xf0055);
	CHECK_EQ(svc_seen_r0, 42);
}

/* The machine's GIC: distributor and CPU interface of virt. */
#define GICD ((volatile u32 *)0x08000000)
#define GICC ((volatile u32 *)0x08010000)

static void raw_irq_handler(struct pt_regs *regs)
{
	u32 iar = GICC[0x0c / 4];

	seen.pc = regs->ARM_pc;
	seen.cpsr = regs->ARM_cpsr;
	seen.fsr = iar & 0x3ff;
	seen.calls++;
	GICC[0x10 / 4] = iar;
}

ARCH_TEST(interrupt_in_svc_mode)
{
	install();
	reset_seen();
	handle_arch_irq = raw_irq_handler;
	GICD[0] = 1;
	GICC[0x04 / 4] = 0xf0;
	GICC[0] = 1;
	GICD[0x100 / 4] = 1 << 5;                 /* enable SGI 5 */
	GICD[0x400 / 4 + 1] = 0xa0a0a0a0;         /* priorities of 4-7 */
	GICD[0xf00 / 4] = 0x02000000 | 5;         /* SGI 5 to this CPU */
	env_wait_irq([] { return seen.calls != 0; });
	uninstall();
	CHECK_EQ(seen.calls, 1);
	CHECK_EQ(seen.fsr, 5);
	CHECK_EQ(seen.cpsr & 0x1f, 0x13);
	CHECK_EQ(seen.cpsr & 0x80, 0); /* interrupts were enabled where it hit */
	handle_arch_irq = nullptr;
	GICC[0] = 0;
	GICD[0] = 0;
}

static void user_irq_handler(struct pt_regs *regs)
{
	raw_irq_handler(regs);
	user_flag = 1;
}

ARCH_TEST(interrupt_in_user_mode_returns_to_user)
{
	static u32 user_stack[256] __attribute__((aligned(8)));
	u32 sctlr;

	asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(sctlr));
	cr_alignment = sctlr; /* the entry rewrites a differing control register */
	current_thread_info()->flags = 0;
	current_thread_info()->addr_limit = USER_DS;
	install();
	reset_seen();
	user_flag = 0;
	user_spins = 0;
	handle_arch_irq = user_irq_handler;
	GICD[0] = 1;
	GICC[0x04 / 4] = 0xf0;
	GICC[0] = 1;
	GICD[0x100 / 4] = 1 << 6;
	GICD[0x400 / 4 + 1] = 0xa0a0a0a0;
	GICD[0xf00 / 4] = 0x02000000 | 6;
	enter_user(user_wait_for_flag, &user_stack[256]);
	uninstall();
	CHECK_EQ(seen.calls, 1);
	CHECK_EQ(seen.fsr, 6);
	CHECK_EQ(seen.cpsr & 0x1f, 0x10);  /* taken in user mode */
	CHECK(seen.pc >= (unsigned long)user_wait_for_flag &&
	      seen.pc < (unsigned long)user_wait_for_flag + 64);
	CHECK_EQ(user_flag, 1);           /* user mode resumed and saw it */
	handle_arch_irq = nullptr;
	GICC[0] = 0;
	GICD[0] = 0;
}

/*
 * A FIQ, entered as the processor does (FIQ mode, lr = return address + 4,
 * SPSR = the interrupted state) in SVC or abort mode with known values in
 * r4-r11 and in that mode's lr and SPSR. fiq_after receives r4-r11, lr,
 * SPSR and CPSR as the interrupted code sees them once the FIQ returned.
 */
extern "C" {
u32 fiq_after[11];
unsigned long fiq_return_address;
void fiq_from_mode(void *vectors, unsigned int mode);
}
asm(".arm\n"
    ".globl fiq_from_mode\n"
    "fiq_from_mode:\n"
    "	push	{r4 - r11, lr}\n"
    "	mov	r12, r0\n"
    "	mrs	r3, cpsr\n"
    "	bic	r2, r3, #0x1f\n"
    "	orr	r2, r2, r1\n"
    "	msr	cpsr_c, r2\n"
    "	ldr	r4, =0x44440004\n"
    "	ldr	r5, =0x55550005\n"
    "	ldr	r6, =0x66660006\n"
    "	ldr	r7, =0x77770007\n"
    "	ldr	r8, =0x88880008\n"
    "	ldr	r9, =0x99990009\n"
    "	ldr	r10, =0xaaaa000a\n"
    "	ldr	r11, =0xbbbb000b\n"
    "	ldr	lr, =0x1e1e1e1e\n"
    "	mov	r0, #0x1d3\n"
    "	msr	spsr_cxsf, r0\n"
    "	mrs	r2, cpsr\n"
    "	adr	r0, 1f\n"
    "	ldr	r1, =fiq_return_address\n"
    "	str	r0, [r1]\n"
    "	add	r0, r0, #4\n"
    "	add	r1, r12, #0x1c\n"		/* r8-r12 are banked in FIQ mode */
    "	msr	cpsr_c, #0xd1\n"
    "	msr	spsr_cxsf, r2\n"
    "	mov	lr, r0\n"
    "	mov	pc, r1\n"
    "1:	ldr	r0, =fiq_after\n"
    "	stmia	r0, {r4 - r11}\n"
    "	str	lr, [r0, #32]\n"
    "	mrs	r1, spsr\n"
    "	str	r1, [r0, #36]\n"
    "	mrs	r1, cpsr\n"
    "	str	r1, [r0, #40]\n"
    "	msr	cpsr_c, r3\n"
    "	pop	{r4 - r11, pc}\n"
    ".ltorg\n");

extern "C" void handle_fiq_as_nmi(struct pt_regs *regs)
{
	seen.pc = regs->ARM_pc;
	seen.cpsr = regs->ARM_cpsr;
	seen.addr = regs->ARM_r4;
	seen.calls++;
}

ARCH_TEST(fiq_returns_to_the_interrupted_code)
{
	static const unsigned int modes[] = {0x13, 0x17}; /* SVC, abort */

	for (unsigned int mode : modes) {
		install();
		reset_seen();
		fiq_from_mode(vpage, mode);
		uninstall();
		CHECK_EQ(seen.calls, 1);
		CHECK_EQ(seen.pc, fiq_return_address);
		CHECK_EQ(seen.cpsr & 0x1f, mode);
		CHECK_EQ(seen.addr, 0x44440004);
		for (unsigned int i = 0; i < 8; i++)
			CHECK_EQ(fiq_after[i], (0x44440004 + 0x11110001 * i));
		CHECK_EQ(fiq_after[8], 0x1e1e1e1e); /* the mode's lr and SPSR survive */
		CHECK_EQ(fiq_after[9], 0x1d3);
		CHECK_EQ(fiq_after[10] & 0x1f, mode);
	}
}

typedef int (*kuser_cmpxchg_t)(int oldval, int newval, volatile int *ptr);

ARCH_TEST(kuser_cmpxchg)
{
	early_trap_init(vpage);
	kuser_cmpxchg_t helper = (kuser_cmpxchg_t)((char *)vpage + 0xfc0);
	volatile int word = 5;

	CHECK_EQ(helper(5, 9, &word), 0);
	CHECK_EQ(word, 9);
	CHECK(helper(5, 11, &word) != 0);  /* stale expected value */
	CHECK_EQ(word, 9);
}

typedef int (*kuser_cmpxchg64_t)(const u64 *oldval, const u64 *newval, volatile u64 *ptr);

ARCH_TEST(kuser_cmpxchg64_and_tls)
{
	early_trap_init(vpage);
	kuser_cmpxchg64_t helper64 = (kuser_cmpxchg64_t)((char *)vpage + 0xf60);
	u64 oldv = 0x100000002ULL, newv = 0x300000004ULL, stale = 0x100000003ULL;
	volatile u64 word = 0x100000002ULL;

	CHECK_EQ(helper64(&oldv, &newv, &word), 0);
	CHECK_EQ(word, newv);
	CHECK(helper64(&stale, &oldv, &word) != 0);
	CHECK_EQ(word, newv);

	/* Called as user code does: only r0, r3 and the flags may change. */
	const u64 *const tries[] = {&newv, &stale};

	for (const u64 *expected : tries) {
		register u32 r0 asm("r0") = (u32)expected;
		register u32 r1 asm("r1") = (u32)&oldv;
		register u32 r2 asm("r2") = (u32)&word;
		asm volatile("blx %3"
			     : "+r"(r0), "+r"(r1), "+r"(r2)
			     : "r"(helper64)
			     : "r3", "ip", "lr", "cc", "memory");
		const u32 result = r0, kept1 = r1, kept2 = r2; /* before any call */
		CHECK_EQ(result == 0, expected == &newv);
		CHECK_EQ(kept1, (u32)&oldv);
		CHECK_EQ(kept2, (u32)&word);
	}
	CHECK_EQ(word, oldv);

	unsigned long (*get_tls)(void) = (unsigned long (*)(void))((char *)vpage + 0xfe0);
	asm volatile("mcr p15, 0, %0, c13, c0, 3" : : "r"(0x1234abcd));
	CHECK_EQ(get_tls(), 0x1234abcd);
}

ARCH_TEST(bhb_variant_replaces_only_the_table)
{
	early_trap_init(vpage);
	u32 stub_word = vpage[0x1000 / 4 + 8];

	CHECK_EQ(spectre_bhb_update_vectors(16), 1);
	for (unsigned int i = 0; i < 8; i++)
		CHECK_EQ(vpage[i], ((u32 *)__vectors_bhb_loop8_start)[i]);
	CHECK_EQ(vpage[0x1000 / 4 + 8], stub_word);
	CHECK_EQ(spectre_bhb_update_vectors(3), 2);
	system_state = SYSTEM_RUNNING;
	CHECK_EQ(spectre_bhb_update_vectors(1), 2);
	CHECK_EQ(vpage[0], ((u32 *)__vectors_bhb_loop8_start)[0]);
	system_state = SYSTEM_BOOTING;
}
