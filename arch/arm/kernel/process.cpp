// SPDX-License-Identifier: GPL-2.0
/*
 * The processor half of thread management: a new thread's registers
 * (copy_thread) and the idle hooks.
 */
#include <norva/bug.h>
#include <norva/irqflags.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/stddef.h>
#include <norva/string.h>
#include <asm/barrier.h>
#include <asm/switch_to.h>

static_assert(offsetof(struct thread_info, flags) == TI_FLAGS);
static_assert(offsetof(struct thread_info, preempt_count) == TI_PREEMPT);
static_assert(offsetof(struct thread_info, addr_limit) == TI_ADDR_LIMIT);
static_assert(offsetof(struct thread_info, task) == TI_TASK);
static_assert(offsetof(struct thread_info, cpu) == TI_CPU);
static_assert(offsetof(struct thread_info, cpu_domain) == TI_CPU_DOMAIN);
static_assert(offsetof(struct thread_info, cpu_context) == TI_CPU_SAVE);
static_assert(offsetof(struct thread_info, syscall) == TI_SYSCALL);
static_assert(offsetof(struct thread_info, used_cp) == TI_USED_CP);
static_assert(offsetof(struct thread_info, tp_value) == TI_TP_VALUE);

#define CLONE_SETTLS 0x00080000

/* The platform's idle routine, if machine support installs one. */
void (*arm_pm_idle)(void);

static inline unsigned long read_tpidrurw(void)
{
	unsigned long v;

	__asm__ __volatile__("mrc p15, 0, %0, c13, c0, 2" : "=r"(v));
	return v;
}

extern "C" {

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
	return 0;
}

/*
 * A kernel thread's function returned: it would continue to user mode,
 * which needs the user return path and an executed program.
 */
void __noreturn ret_from_kernel_thread_to_user(void)
{
	panic("kernel thread %s returned with no user-mode return path\n", current->comm);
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
