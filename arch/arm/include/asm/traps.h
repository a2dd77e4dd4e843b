/* SPDX-License-Identifier: GPL-2.0 */
/* The exception vectors' set-up, for the boot's page tables and start-up. */
#ifndef _ASM_ARM_TRAPS_H
#define _ASM_ARM_TRAPS_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>

struct pt_regs;
struct kernel_siginfo;

/*
 * An undefined-instruction hook: fn(regs, instr) is offered every
 * instruction whose bits under instr_mask equal instr_val, trapped with the
 * cpsr bits under cpsr_mask equal to cpsr_val; 0 means handled.
 */
struct undef_hook {
	struct list_head node;
	u32 instr_mask;
	u32 instr_val;
	u32 cpsr_mask;
	u32 cpsr_val;
	int (*fn)(struct pt_regs *regs, unsigned int instr);
};

__BEGIN_DECLS
void register_undef_hook(struct undef_hook *hook);
void unregister_undef_hook(struct undef_hook *hook);
/* The exception entry's undefined instruction, with regs->ARM_pc at it. */
void do_undefinstr(struct pt_regs *regs);
/* ARM-private system calls (0xF0000 up; every number past 0xFFFFF is a bad call). */
long arm_syscall(int no, struct pt_regs *regs);
long bad_syscall(int n, struct pt_regs *regs);

/* Reports of corrupt page-table entries found by the walkers. */
void __pmd_error(const char *file, int line, unsigned long long val);
void __pgd_error(const char *file, int line, unsigned long long val);
/* BUG traps: abort() and an accessor the machine does not implement. */
void abort(void);
void __readwrite_bug(const char *fn);

/* The oops: report a fatal kernel fault; the task is killed unless a notifier stops it. */
void die(const char *str, struct pt_regs *regs, int err);
/* A user-mode fault signals the task (recording err and trap), a kernel one dies. */
void arm_notify_die(const char *str, struct pt_regs *regs, struct kernel_siginfo *info,
		    unsigned long err, unsigned long trap);
void __show_regs(struct pt_regs *regs);
void show_regs(struct pt_regs *regs);

/* The return to user mode: pending work, 0 or a restart request (negative: call 0). */
int do_work_pending(struct pt_regs *regs, unsigned int thread_flags, int syscall);
/* Called on a return to user mode whose address limit is not USER_DS: BUG. */
void addr_limit_check_failed(void);
/* System-call tracing: the number to run (-1 skips the call), and the exit report. */
int syscall_trace_enter(struct pt_regs *regs, int scno);
void syscall_trace_exit(struct pt_regs *regs);
struct task_struct;
/* A breakpoint instruction or call: SIGTRAP (TRAP_BRKPT) at regs' pc. */
void ptrace_break(struct task_struct *tsk, struct pt_regs *regs);

/* The vector area's kernel address (its user-visible one is 0xffff0000). */
extern void *vectors_page;
/* Fills the two-page vector area (vectors, stubs, kuser helpers) at vectors_base. */
void early_trap_init(void *vectors_base);
/* The start-up's trap step: everything was done by early_trap_init. */
void trap_init(void);
__END_DECLS

#endif
