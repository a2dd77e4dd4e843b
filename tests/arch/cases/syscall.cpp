// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/entry-armv.S arch/arm/kernel/entry-common.S arch/arm/kernel/traps.cpp
// kernel: arch/arm/kernel/calls.S kernel/sys_ni.cpp arch/arm/kernel/sys_arm.cpp
// kernel: arch/arm/kernel/signal.cpp kernel/signal.cpp arch/arm/kernel/undef.cpp
// kernel: arch/arm/mm/fault.cpp arch/arm/mm/extable.cpp kernel/extable.cpp lib/extable.cpp
// kernel: lib/sort.cpp lib/bsearch.cpp arch/arm/mm/cache-v7.S arch/arm/lib/memcpy.cpp
// kernel: arch/arm/lib/memset.cpp arch/arm/lib/usercopy.S arch/arm/lib/uaccess.cpp
// kernel: arch/arm/lib/call_with_stack.S lib/list_debug.cpp
/*
 * User mode through the kernel's own vectors: a user program on a stack of
 * its own makes supervisor calls through vector_swi, and the entry's
 * dispatch, the ARM-private calls, the restart of an interrupted call, the
 * traced path, a bad call's SIGILL and a user data abort's SIGSEGV are
 * seen from both sides. The forced signals (queued by a small stand-in of
 * the generic signal code) take their default action on the way back to
 * user mode, which ends the program (do_exit); an
 * exception-table fix-up of a faulting kernel access runs through the real
 * data-abort path.
 */
#include "irq_env.h"
#include <norva/errno.h>
#include <norva/extable.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <asm/fault.h>
#include <asm/pgtable.h>
#include <asm/ptrace.h>
#include <asm/thread_info.h>
#include <asm/tlbflush.h>
#include <asm/traps.h>
#include <asm/uaccess.h>

extern "C" {
void call_with_stack(void (*fn)(void *), void *arg, void *sp);

/* What the rest of the kernel would provide. */
int console_printk[4] = {7, 4, 1, 7};
enum system_states system_state;
unsigned long cr_alignment;
unsigned int elf_hwcap;
void *high_memory;
u64 swapper_pg_dir[4] __attribute__((aligned(32)));
void (*handle_arch_irq)(struct pt_regs *);
struct cpu_tlb_fns cpu_tlb;
void handle_fiq_as_nmi(struct pt_regs *regs) {}

__attribute__((noreturn)) void panic(const char *fmt, ...)
{
	arch_puts("FAIL panic: ");
	arch_puts(fmt);
	arch_puts("\n");
	for (;;)
		;
}

static struct task_struct test_task;
/* The user program's address space: no VMAs, the kernel's page directory. */
static struct mm_struct test_mm;
struct task_struct *get_current(void)
{
	return &test_task;
}

/* kmalloc hands out fresh memory and kfree keeps it, so the last queued signal stays readable. */
static u8 heap[4096] __attribute__((aligned(8)));
static size_t heap_used;
static void *last_alloc;
void *__kmalloc(size_t size, gfp_t flags)
{
	size = (size + 7) & ~7U;
	if (heap_used + size > sizeof(heap))
		return nullptr;
	last_alloc = &heap[heap_used];
	heap_used += size;
	return last_alloc;
}
void kfree(const void *p) {}

int wake_up_state(struct task_struct *p, unsigned int state)
{
	return 0;
}
void schedule(void)
{
	clear_tsk_thread_flag(&test_task, TIF_NEED_RESCHED);
}
int _cond_resched(void)
{
	return 0;
}
void bust_spinlocks(int yes) {}
void ptrace_break(struct task_struct *tsk, struct pt_regs *regs) {}

/* The oops itself is the guest test's: here only that it was asked for. */
static const char *die_str;
static int die_err;
void die(const char *str, struct pt_regs *regs, int err)
{
	die_str = str;
	die_err = err;
}

/*
 * The generic signal code, as far as these programs reach it: a forced
 * signal is queued with its record (from kmalloc, so the last one stays
 * readable) and taken on the way back to user mode with its default
 * action, which ends the program. No handler is ever installed here.
 */
int force_sig_info(int sig, struct kernel_siginfo *info, struct task_struct *t)
{
	struct sigqueue *q = static_cast<struct sigqueue *>(kmalloc(sizeof(*q), GFP_ATOMIC));

	if (q)
		q->info = *info;
	sigaddset(&t->pending.signal, sig);
	set_tsk_thread_flag(t, TIF_SIGPENDING);
	return 0;
}

bool get_signal(struct ksignal *ksig)
{
	unsigned long pending = test_task.pending.signal.sig[0];

	clear_tsk_thread_flag(&test_task, TIF_SIGPENDING);
	ksig->sig = 0;
	if (!pending)
		return false;
	test_task.pending.signal.sig[0] = 0;
	do_exit(__builtin_ctzl(pending) + 1);
}

int setup_signal_frame(struct ksignal *ksig, sigset_t *oldset, struct pt_regs *regs) { return 1; }
void signal_setup_done(int failed, struct ksignal *ksig, int stepping) {}
void set_current_blocked(sigset_t *newset) { test_task.blocked = *newset; }
void task_work_run(void) {}
/* The test task registers no restartable sequence. */
void __rseq_handle_notify_resume(struct ksignal *ksig, struct pt_regs *regs) {}

void arm_notify_die(const char *str, struct pt_regs *regs, struct kernel_siginfo *info,
		    unsigned long err, unsigned long trap)
{
	if (user_mode(regs)) {
		test_task.thread.error_code = err;
		test_task.thread.trap_no = trap;
		force_sig_info(info->si_signo, info, &test_task);
	} else {
		die(str, regs, (int)err);
	}
}

/* Tracing doubles: what the tracer does to the call, and what it saw. */
static int trace_new_nr, trace_enters, trace_exits;
int syscall_trace_enter(struct pt_regs *regs, int scno)
{
	trace_enters++;
	if (scno == 1) /* exit: ends the program as usual */
		return scno;
	if (trace_new_nr == -1)
		regs->ARM_r0 = 77; /* the tracer's result for a skipped call */
	return trace_new_nr;
}
void syscall_trace_exit(struct pt_regs *regs)
{
	trace_exits++;
}

/*
 * The entry behind slot 192 (mmap2 hands its six arguments to it): records
 * them; the first `restarts` calls ask for a restart with `restart_code`.
 */
static unsigned long seen_args[6];
static int pgoff_calls, restarts;
static long restart_code;
long sys_mmap_pgoff(unsigned long a, unsigned long b, unsigned long c, unsigned long d,
		    unsigned long e, unsigned long f)
{
	seen_args[0] = a, seen_args[1] = b, seen_args[2] = c;
	seen_args[3] = d, seen_args[4] = e, seen_args[5] = f;
	if (pgoff_calls++ < restarts) {
		set_tsk_thread_flag(&test_task, TIF_SIGPENDING);
		return restart_code;
	}
	return 0x5a;
}

/* This program's user task maps nothing: every user fault finds no VMA. */
void down_read(struct rw_semaphore *sem) {}
int down_read_trylock(struct rw_semaphore *sem) { return 1; }
void up_read(struct rw_semaphore *sem) {}
struct vm_area_struct *find_vma(struct mm_struct *mm, unsigned long addr) { return nullptr; }
int expand_stack(struct vm_area_struct *vma, unsigned long address) { return -ENOMEM; }
vm_fault_t handle_mm_fault(struct vm_area_struct *vma, unsigned long address, unsigned int flags)
{
	return VM_FAULT_SIGSEGV;
}
void pagefault_out_of_memory(void) {}

/* Ends the user program: back into run_user's caller. */
static long exit_code;
static int exits;
void leave_user(void);
void __noreturn do_exit(long code)
{
	exit_code = code;
	exits++;
	leave_user();
	__builtin_unreachable();
}
long sys_exit(int code)
{
	do_exit(0x1000 | code);
}

unsigned long saved_svc_sp;
void enter_user(void (*fn)(void *), void *arg, void *stack_top);
void user_run_calls(void *records);
void user_load_low(void *unused);
void user_load_low_then_exit(void *unused);
void user_undefined_then_exit(void *unused);
extern u32 user_undefined_insn[];
}

asm(".arm\n"
    /* enter_user(fn, arg, stack): fn(arg) in user mode until it leaves. */
    ".globl enter_user\n"
    "enter_user:\n"
    "	push	{r4 - r11, lr}\n"
    "	ldr	r3, =saved_svc_sp\n"
    "	str	sp, [r3]\n"
    "	cps	#0x1f\n"
    "	mov	sp, r2\n"
    "	cps	#0x13\n"
    "	mov	r2, #0x10\n"
    "	msr	spsr_cxsf, r2\n"
    "	mov	lr, r0\n"
    "	mov	r0, r1\n"
    "	movs	pc, lr\n"
    ".globl leave_user\n"
    "leave_user:\n"
    "	cpsid	i\n"
    "	ldr	sp, =saved_svc_sp\n"
    "	ldr	sp, [sp]\n"
    "	pop	{r4 - r11, pc}\n"
    /*
     * User mode: records of eight words {number, r0..r5, result}; each
     * call's r0 goes into its result word. r10, r11 and r12 carry across
     * every call, so the loop also shows that they come back unchanged.
     */
    ".globl user_run_calls\n"
    "user_run_calls:\n"
    "	mov	r10, r0\n"
    "	ldr	r11, =0x11111111\n"
    "	ldr	r12, =0x12121212\n"
    "1:	ldr	r7, [r10]\n"
    "	add	r0, r10, #4\n"
    "	ldm	r0, {r0 - r5}\n"
    "	svc	#0\n"
    "	str	r0, [r10, #28]\n"
    "	ldr	r0, =0x11111111\n"
    "	cmp	r11, r0\n"
    "	ldreq	r0, =0x12121212\n"
    "	cmpeq	r12, r0\n"
    "	movne	r0, #0\n"
    "	strne	r0, [r10, #28]\n"
    "	add	r10, r10, #32\n"
    "	b	1b\n"
    /* User mode: a load from the unmapped first megabyte. */
    ".globl user_load_low\n"
    "user_load_low:\n"
    "	mov	r1, #0x100\n"
    "	ldr	r0, [r1]\n"
    "	b	.\n"
    /* The same load, then exit(3). */
    ".globl user_load_low_then_exit\n"
    "user_load_low_then_exit:\n"
    "	mov	r1, #0x100\n"
    "	ldr	r0, [r1]\n"
    "	mov	r0, #3\n"
    "	mov	r7, #1\n"
    "	svc	#0\n"
    /* A permanently undefined instruction, then exit(3). */
    ".globl user_undefined_then_exit\n"
    "user_undefined_then_exit:\n"
    ".globl user_undefined_insn\n"
    "user_undefined_insn:\n"
    "	.word	0xe7f000f0\n"
    "	mov	r0, #3\n"
    "	mov	r7, #1\n"
    "	svc	#0\n"
    ".ltorg\n");

struct call_record {
	unsigned long nr, args[6], result;
};

static union thread_union case_thread __attribute__((aligned(THREAD_SIZE)));
static u32 user_stack[256] __attribute__((aligned(8)));
static struct call_record records[16];

static void reset(void)
{
	memset(&test_task, 0, sizeof(test_task));
	test_task.stack = &case_thread;
	test_task.pid = 5;
	test_mm.pgd = swapper_pg_dir;
	test_task.mm = &test_mm;
	init_sigpending(&test_task.pending);
	case_thread.thread_info.flags = 0;
	case_thread.thread_info.addr_limit = USER_DS;
	case_thread.thread_info.task = &test_task;
	exits = 0;
	exit_code = 0;
	die_str = nullptr;
	pgoff_calls = restarts = 0;
	trace_enters = trace_exits = 0;
	memset(records, 0, sizeof(records));
	memset(seen_args, 0, sizeof(seen_args));
}

static void (*user_fn)(void *);
static void *user_arg;

static void run_on_thread(void *)
{
	u32 sctlr;

	asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(sctlr));
	cr_alignment = sctlr;
	env_install_vectors();
	enter_user(user_fn, user_arg, &user_stack[256]);
	env_uninstall_vectors();
}

/* Runs fn(arg) in user mode with the test task current, until it leaves. */
static void run_user(void (*fn)(void *), void *arg)
{
	user_fn = fn;
	user_arg = arg;
	call_with_stack(run_on_thread, nullptr, (char *)&case_thread + THREAD_SIZE);
}

/* Fills records from {nr, args...} lists and ends them with exit(3). */
static void set_calls(const struct call_record *calls, unsigned int n)
{
	for (unsigned int i = 0; i < n; i++)
		records[i] = calls[i];
	records[n] = {1, {3}, 0};
}

static struct sigqueue *last_signal(void)
{
	return static_cast<struct sigqueue *>(last_alloc);
}

ARCH_TEST(table_slots_and_enosys_ranges)
{
	static const struct call_record calls[] = {
		{3, {}, 0},          /* read: not built, sys_ni_syscall */
		{7, {}, 0},          /* a slot with no call */
		{399, {}, 0},        /* the last slot (io_pgetevents, not built) */
		{400, {}, 0},        /* past the table */
		{0xeffff, {}, 0},    /* the last number below the private range */
		{192, {1, 2, 3, 4, 5, 6}, 0}, /* mmap2: six arguments, two on the stack */
	};

	reset();
	set_calls(calls, ARRAY_SIZE(calls));
	run_user((void (*)(void *))user_run_calls, records);
	for (unsigned int i = 0; i < 5; i++)
		CHECK_EQ(records[i].result, (unsigned long)-ENOSYS);
	CHECK_EQ(records[5].result, 0x5a);
	for (unsigned int i = 0; i < 6; i++)
		CHECK_EQ(seen_args[i], i + 1);
	CHECK_EQ(exits, 1);
	CHECK_EQ(exit_code, 0x1003);
}

ARCH_TEST(private_calls)
{
	static u32 code[16];
	unsigned long start = (unsigned long)code;
	unsigned long (*kuser_get_tls)(void) = (unsigned long (*)(void))((char *)env_vpage + 0xfe0);
	const struct call_record calls[] = {
		{0xf0005, {0x1234abcd}, 1},           /* set_tls */
		{0xf0006, {}, 0},                     /* get_tls */
		{0xf0002, {start, start + 64, 0}, 1}, /* cacheflush */
		{0xf0002, {start, start, 0}, 1},      /* an empty range */
		{0xf0002, {start, start + 64, 1}, 0}, /* flags must be 0 */
		{0xf0002, {start + 64, start, 0}, 0}, /* end below start */
		{0xf0002, {0xbeff0000, 0xbf000001, 0}, 0}, /* past the user limit */
		{0xf0007, {}, 0},                     /* unassigned */
		{0xf07ff, {}, 0},
	};

	reset();
	set_calls(calls, ARRAY_SIZE(calls));
	run_user((void (*)(void *))user_run_calls, records);
	CHECK_EQ(records[0].result, 0);
	CHECK_EQ(records[1].result, 0x1234abcd);
	CHECK_EQ(case_thread.thread_info.tp_value[0], 0x1234abcd);
	CHECK_EQ(kuser_get_tls(), 0x1234abcd);
	CHECK_EQ(records[2].result, 0);
	CHECK_EQ(records[3].result, 0);
	CHECK_EQ(records[4].result, (unsigned long)-EINVAL);
	CHECK_EQ(records[5].result, (unsigned long)-EINVAL);
	CHECK_EQ(records[6].result, (unsigned long)-EFAULT);
	CHECK_EQ(records[7].result, (unsigned long)-ENOSYS);
	CHECK_EQ(records[8].result, (unsigned long)-ENOSYS);
	CHECK_EQ(exit_code, 0x1003);
}

/* Calls from 0xF0800 up, and every number whose upper half is not 0xF, are bad calls: SIGILL at the svc. */
ARCH_TEST(bad_calls_raise_sigill_at_the_svc)
{
	static const unsigned long numbers[] = {0xf0800, 0xfffff, 0xffffffff, 0x100000};

	for (unsigned long nr : numbers) {
		const struct call_record calls[] = {{nr, {9}, 0}};

		reset();
		set_calls(calls, 1);
		run_user((void (*)(void *))user_run_calls, records);
		CHECK_EQ(exit_code, SIGILL);
		struct sigqueue *q = last_signal();
		CHECK_EQ(q->info.si_signo, SIGILL);
		CHECK_EQ(q->info.si_code, ILL_ILLTRP);
		unsigned long svc = (unsigned long)q->info.si_addr;
		CHECK(svc > (unsigned long)user_run_calls && svc < (unsigned long)user_run_calls + 64);
		CHECK_EQ(*(u32 *)svc, 0xef000000); /* svc #0 */
		CHECK_EQ(test_task.thread.error_code, nr);
		CHECK_EQ(test_task.thread.trap_no, 0);
		CHECK_EQ(case_thread.thread_info.flags & _TIF_SIGPENDING, 0);
	}
}

/*
 * A call interrupted by a signal that needs no handler runs again at once
 * with its original r0; -ERESTART_RESTARTBLOCK runs call 0 instead.
 */
ARCH_TEST(restart_after_signal_without_handler)
{
	static const long codes[] = {-ERESTARTSYS, -ERESTARTNOINTR, -ERESTARTNOHAND};
	const struct call_record calls[] = {{192, {0x31, 2, 3, 4, 5, 6}, 0}};

	for (long code : codes) {
		reset();
		restarts = 1;
		restart_code = code;
		set_calls(calls, 1);
		run_user((void (*)(void *))user_run_calls, records);
		CHECK_EQ(pgoff_calls, 2);
		CHECK_EQ(seen_args[0], 0x31);
		CHECK_EQ(seen_args[5], 6);
		CHECK_EQ(records[0].result, 0x5a);
		CHECK_EQ(exit_code, 0x1003);
	}

	reset();
	restarts = 1;
	restart_code = -ERESTART_RESTARTBLOCK;
	set_calls(calls, 1);
	run_user((void (*)(void *))user_run_calls, records);
	CHECK_EQ(pgoff_calls, 1);
	/* No restart record is set: the call ends as interrupted. */
	CHECK_EQ(records[0].result, (unsigned long)-EINTR);
}

/* With system-call work flagged the tracer sees each call and may redirect (or skip) it. */
ARCH_TEST(traced_calls)
{
	const struct call_record redirected[] = {{400, {0x31, 2, 3, 4, 5, 6}, 0}};
	const struct call_record skipped[] = {{192, {1}, 0}, {400, {}, 0}};

	reset();
	case_thread.thread_info.flags = 1 << TIF_SYSCALL_TRACE;
	trace_new_nr = 192;
	set_calls(redirected, 1);
	run_user((void (*)(void *))user_run_calls, records);
	CHECK_EQ(records[0].result, 0x5a);
	CHECK_EQ(seen_args[0], 0x31);
	CHECK_EQ(seen_args[4], 5);
	CHECK_EQ(seen_args[5], 6);
	CHECK_EQ(trace_enters, 2); /* the call, and exit(3), which does not come back */
	CHECK_EQ(trace_exits, 1);
	CHECK_EQ(exit_code, 0x1003);

	reset();
	case_thread.thread_info.flags = 1 << TIF_SYSCALL_TRACE;
	trace_new_nr = -1;
	set_calls(skipped, 2);
	run_user((void (*)(void *))user_run_calls, records);
	CHECK_EQ(pgoff_calls, 0);
	CHECK_EQ(records[0].result, 77); /* what the tracer left in r0 */
	CHECK_EQ(records[1].result, 77);
	CHECK_EQ(trace_exits, 2);
	CHECK_EQ(exit_code, 0x1003);
}

ARCH_TEST(user_data_abort_raises_sigsegv)
{
	reset();
	run_user(user_load_low, nullptr);
	CHECK_EQ(exits, 1);
	CHECK_EQ(exit_code, SIGSEGV);
	struct sigqueue *q = last_signal();
	CHECK_EQ(q->info.si_signo, SIGSEGV);
	CHECK_EQ(q->info.si_code, SEGV_MAPERR);
	CHECK_EQ((unsigned long)q->info.si_addr, 0x100);
	CHECK_EQ(test_task.thread.address, 0x100);
	CHECK_EQ(test_task.thread.trap_no, 14);
	CHECK_EQ(test_task.thread.error_code & 0x3f, 5); /* translation fault, first level */
}

static unsigned long copy_result;
static u32 copy_buf;

static void kernel_copy_from_low(void *)
{
	env_install_vectors();
	copy_result = arm_copy_from_user(&copy_buf, (const void __user *)0x104, 4);
	env_uninstall_vectors();
}

/* A faulting kernel access at a listed instruction resumes at its fix-up, with no oops. */
ARCH_TEST(kernel_fault_resumes_at_fixup)
{
	reset();
	sort_main_extable();
	CHECK_EQ(main_extable_sort_needed, 0);
	for (auto *e = __start___ex_table; e + 1 < __stop___ex_table; e++)
		CHECK(e->insn <= e[1].insn);
	call_with_stack(kernel_copy_from_low, nullptr, (char *)&case_thread + THREAD_SIZE);
	CHECK_EQ(copy_result, 4);
	CHECK(die_str == nullptr);
	CHECK_EQ(exits, 0);
}

static void kernel_load_low(void *)
{
	env_install_vectors();
	asm volatile("mov r0, #0x200\n\tldr r0, [r0]" ::: "r0", "memory");
	env_uninstall_vectors();
}

/* Calls kernel_load_low; an oops's do_exit comes back here through leave_user. */
static void kernel_fault_run(void *)
{
	asm volatile("adr lr, 1f\n\t"
		     "push {r4 - r11, lr}\n\t"
		     "ldr r0, =saved_svc_sp\n\t"
		     "str sp, [r0]\n\t"
		     "mov r0, #0\n\t"
		     "blx %0\n\t"
		     "pop {r4 - r11, lr}\n"
		     "1:\n\t"
		     ".ltorg"
		     :
		     : "r"(kernel_load_low)
		     : "r0", "r1", "r2", "r3", "ip", "lr", "memory");
}

/* Without an entry the kernel fault is an oops, and the task ends with SIGKILL. */
ARCH_TEST(kernel_fault_without_fixup_oopses)
{
	reset();
	call_with_stack(kernel_fault_run, nullptr, (char *)&case_thread + THREAD_SIZE);
	env_uninstall_vectors();
	CHECK(die_str != nullptr && arch_streq(die_str, "Oops"));
	CHECK_EQ(die_err & 0x3f, 5);
	CHECK_EQ(exit_code, SIGKILL);
}

/* The records a start-up hook installs: data and prefetch aborts each keep their own. */
static int data_hook_calls, prefetch_hook_calls;
static unsigned int hook_fsr;
static int data_hook(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	data_hook_calls++;
	hook_fsr = fsr;
	return 0;
}
static int prefetch_hook(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	prefetch_hook_calls++;
	hook_fsr = fsr;
	return 0;
}

ARCH_TEST(fault_hooks_are_per_abort_kind)
{
	struct pt_regs regs;

	reset();
	memset(&regs, 0, sizeof(regs));
	regs.ARM_cpsr = USR_MODE;
	hook_fault_code(34, data_hook, SIGTRAP, TRAP_HWBKPT, "watchpoint debug exception");
	hook_ifault_code(34, prefetch_hook, SIGTRAP, TRAP_HWBKPT, "breakpoint debug exception");

	do_DataAbort(0x1000, 0x222, &regs);
	CHECK_EQ(data_hook_calls, 1);
	CHECK_EQ(prefetch_hook_calls, 0);
	CHECK_EQ(hook_fsr, 0x222);
	do_PrefetchAbort(0x2000, 0x222, &regs);
	CHECK_EQ(data_hook_calls, 1);
	CHECK_EQ(prefetch_hook_calls, 1);
	CHECK_EQ(hook_fsr, 0x80000222); /* marked as a prefetch abort */
	CHECK_EQ(case_thread.thread_info.flags & _TIF_SIGPENDING, 0);
}

/* A status with no handler is reported and signalled with its record's signal and code. */
ARCH_TEST(unhandled_abort_signals_the_user_task)
{
	struct pt_regs regs;

	reset();
	memset(&regs, 0, sizeof(regs));
	regs.ARM_cpsr = USR_MODE;
	do_DataAbort(0x3000, 0x211, &regs); /* asynchronous external abort */
	struct sigqueue *q = last_signal();
	CHECK_EQ(q->info.si_signo, SIGBUS);
	CHECK_EQ(q->info.si_code, 0);
	CHECK_EQ((unsigned long)q->info.si_addr, 0x3000);
	CHECK_EQ(test_task.thread.error_code, 0x211);
	CHECK_EQ(test_task.thread.trap_no, 0);
	CHECK(case_thread.thread_info.flags & _TIF_SIGPENDING);

	do_PrefetchAbort(0x4000, 0x208, &regs); /* reserved access flag code */
	/* No table walk follows a prefetch abort's report. */
	CHECK(arch_streq(arch_printk_last, "\001" "1Unhandled prefetch abort: %s (0x%03x) at 0x%08lx\n"));
	q = last_signal();
	CHECK_EQ(q->info.si_signo, SIGBUS);
	CHECK_EQ((unsigned long)q->info.si_addr, 0x4000);
}

/* A translation fault resolved by its handler, which leaves uprobe work for the way out. */
static int resolve_and_flag_uprobe(unsigned long addr, unsigned int fsr, struct pt_regs *regs)
{
	regs->ARM_pc += 4;
	set_tsk_thread_flag(&test_task, TIF_UPROBE);
	return 0;
}

/* Every one of the four work bits is done before an exception returns to user mode. */
ARCH_TEST(uprobe_work_on_return_from_exception)
{
	reset();
	hook_fault_code(5, resolve_and_flag_uprobe, SIGSEGV, SEGV_MAPERR, "level 1 translation fault");
	run_user(user_load_low_then_exit, nullptr);
	hook_fault_code(5, do_translation_fault, SIGSEGV, SEGV_MAPERR, "level 1 translation fault");
	CHECK_EQ(exit_code, 0x1003);
	CHECK_EQ(case_thread.thread_info.flags & _TIF_UPROBE, 0);
}

static int first_hook_calls, second_hook_calls;
static unsigned int hooked_instr;
static int first_hook(struct pt_regs *regs, unsigned int instr)
{
	first_hook_calls++;
	hooked_instr = instr;
	regs->ARM_pc += 4;
	return 0;
}
static int second_hook(struct pt_regs *regs, unsigned int instr)
{
	second_hook_calls++;
	regs->ARM_pc += 4;
	return 0;
}

/* Of two matching hooks the one registered first handles the instruction; with none it is SIGILL. */
ARCH_TEST(undefined_instruction_hooks_and_sigill)
{
	struct undef_hook first = {{}, 0xffffffff, 0xe7f000f0, PSR_T_BIT | MODE_MASK, USR_MODE, first_hook};
	struct undef_hook second = {{}, 0xfff000f0, 0xe7f000f0, 0, 0, second_hook};
	struct undef_hook thumb_only = {{}, 0, 0, PSR_T_BIT, PSR_T_BIT, second_hook};

	reset();
	register_undef_hook(&first);
	register_undef_hook(&second);
	register_undef_hook(&thumb_only);
	run_user(user_undefined_then_exit, nullptr);
	CHECK_EQ(first_hook_calls, 1);
	CHECK_EQ(second_hook_calls, 0);
	CHECK_EQ(hooked_instr, 0xe7f000f0);
	CHECK_EQ(exit_code, 0x1003);
	unregister_undef_hook(&first);
	unregister_undef_hook(&second);
	unregister_undef_hook(&thumb_only);

	reset();
	run_user(user_undefined_then_exit, nullptr);
	CHECK_EQ(exit_code, SIGILL);
	struct sigqueue *q = last_signal();
	CHECK_EQ(q->info.si_signo, SIGILL);
	CHECK_EQ(q->info.si_code, ILL_ILLOPC);
	CHECK_EQ((unsigned long)q->info.si_addr, (unsigned long)user_undefined_insn);
	CHECK_EQ(test_task.thread.trap_no, 6);
}
