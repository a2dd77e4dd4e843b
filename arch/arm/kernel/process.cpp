// SPDX-License-Identifier: GPL-2.0
/*
 * The processor half of thread management: a new thread's registers
 * (copy_thread), the thread notifier chain and the exec/exit hooks, the
 * register copies of a core dump, and the idle hooks.
 */
#include <norva/bug.h>
#include <norva/cpu.h>
#include <norva/export.h>
#include <norva/notifier.h>
#include <norva/irqflags.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/stddef.h>
#include <norva/string.h>
#include <asm/barrier.h>
#include <asm/hw_breakpoint.h>
#include <asm/switch_to.h>

static_assert(sizeof(union fp_state) == 152 && sizeof(union vfp_state) == 280);

#define CLONE_SETTLS 0x00080000

/* The stack-protector canary that compiled code compares. */
unsigned long __stack_chk_guard;
EXPORT_SYMBOL(__stack_chk_guard);

/* The platform's idle routine, if machine support installs one. */
void (*arm_pm_idle)(void);

static inline unsigned long read_tpidrurw(void)
{
	unsigned long v;

	__asm__ __volatile__("mrc p15, 0, %0, c13, c0, 2" : "=r"(v));
	return v;
}

extern "C" {

/* Subscribers to thread events; __switch_to calls it on every switch. */
ATOMIC_NOTIFIER_HEAD(thread_notify_head);

static inline void thread_notify(unsigned long rc, struct thread_info *thread)
{
	if (READ_ONCE(thread_notify_head.head))
		atomic_notifier_call_chain(&thread_notify_head, rc, thread);
}

int thread_register_notifier(struct notifier_block *nb)
{
	return atomic_notifier_chain_register(&thread_notify_head, nb);
}
EXPORT_SYMBOL_GPL(thread_register_notifier);

void thread_unregister_notifier(struct notifier_block *nb)
{
	atomic_notifier_chain_unregister(&thread_notify_head, nb);
}
EXPORT_SYMBOL_GPL(thread_unregister_notifier);

/*
 * Exec: the new program starts with no coprocessor history, a clean
 * emulator state, no TLS and no hardware breakpoints.
 */
void flush_thread(void)
{
	struct thread_info *thread = current_thread_info();

	flush_ptrace_hw_breakpoint(current);
	memset(thread->used_cp, 0, sizeof(thread->used_cp));
	memset(&thread->fpstate, 0, sizeof(thread->fpstate));
	thread->tp_value[0] = 0;
	__asm__ __volatile__("mcr p15, 0, %0, c13, c0, 3" : : "r"(0UL)); /* TPIDRURO */
	__asm__ __volatile__("mcr p15, 0, %0, c13, c0, 2" : : "r"(0UL)); /* TPIDRURW */
	thread_notify(THREAD_NOTIFY_FLUSH, thread);
}

void exit_thread(struct task_struct *tsk)
{
	thread_notify(THREAD_NOTIFY_EXIT, task_thread_info(tsk));
}

void release_thread(struct task_struct *dead_task)
{
}

/* The emulator's registers, if the thread used coprocessor 1 or 2. */
int dump_fpu(struct pt_regs *regs, struct user_fp *fp)
{
	struct thread_info *thread = current_thread_info();
	int used_math = thread->used_cp[1] | thread->used_cp[2];

	if (used_math)
		memcpy(fp, &thread->fpstate.soft, sizeof(*fp));
	return used_math != 0;
}
EXPORT_SYMBOL(dump_fpu);

int dump_task_regs(struct task_struct *tsk, elf_gregset_t *regs)
{
	memcpy(regs, task_pt_regs(tsk), sizeof(*regs));
	return 1;
}

/*
 * Sets up p's first switch: a kernel thread (PF_KTHREAD) resumes in
 * ret_from_fork with its function in r5 (stack_start) and its argument in
 * r4 (stk_sz) over a zeroed user frame in SVC mode; a user thread gets a
 * copy of the parent's user registers with r0 = 0 and, when given, the
 * new stack pointer.
 */
int copy_thread(unsigned long clone_flags, unsigned long stack_start, unsigned long stk_sz,
		struct task_struct *p)
{
	struct thread_info *thread = task_thread_info(p);
	struct pt_regs *childregs = task_pt_regs(p);

	memset(&thread->cpu_context, 0, sizeof(thread->cpu_context));
	clear_ptrace_hw_breakpoint(p);
	if (!(p->flags & PF_KTHREAD)) {
		*childregs = *task_pt_regs(current);
		childregs->ARM_r0 = 0;
		if (stack_start)
			childregs->ARM_sp = stack_start;
	} else {
		memset(childregs, 0, sizeof(*childregs));
		thread->cpu_context.r4 = stk_sz;
		thread->cpu_context.r5 = stack_start;
		childregs->ARM_cpsr = SVC_MODE;
	}
	thread->cpu_context.pc = (u32)(unsigned long)ret_from_fork;
	thread->cpu_context.sp = (u32)(unsigned long)childregs;
	if (clone_flags & CLONE_SETTLS)
		thread->tp_value[0] = childregs->ARM_r3;
	thread->tp_value[1] = read_tpidrurw();
	thread_notify(THREAD_NOTIFY_COPY, thread);
	return 0;
}

void arch_cpu_idle(void)
{
	if (arm_pm_idle)
		arm_pm_idle();
	else
		__asm__ __volatile__("dsb\n\twfi" : : : "memory");
	local_irq_enable();
}

void arch_cpu_idle_prepare(void)
{
	__asm__ __volatile__("cpsie f" : : : "memory");
}

void arch_cpu_idle_enter(void)
{
	dsb(st);
}

void arch_cpu_idle_exit(void)
{
}

} /* extern "C" */
