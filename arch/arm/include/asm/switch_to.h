/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The context switch: __switch_to saves the callee-saved registers, the
 * stack pointer and the user read/write thread-ID register of prev in its
 * thread_info, loads next's, and returns in next's context with prev as
 * its result. A new thread first resumes in ret_from_fork.
 */
#ifndef _ASM_ARM_SWITCH_TO_H
#define _ASM_ARM_SWITCH_TO_H

#include <norva/sched.h>
#include <asm/ptrace.h>

/* The user registers of a thread: the 72 bytes below its initial stack pointer. */
#define task_pt_regs(p) \
	((struct pt_regs *)((unsigned long)(p)->stack + THREAD_START_SP) - 1)

struct notifier_block;

/* The floating-point emulator's registers as a core dump records them: 116 bytes. */
struct user_fp {
	struct fp_reg {
		unsigned int sign1 : 1;
		unsigned int unused : 15;
		unsigned int sign2 : 1;
		unsigned int exponent : 14;
		unsigned int j : 1;
		unsigned int mantissa1 : 31;
		unsigned int mantissa0 : 32;
	} fpregs[8];
	unsigned int fpsr : 32;
	unsigned int fpcr : 32;
	unsigned char ftype[8];
	unsigned int init_flag;
};
static_assert(sizeof(struct user_fp) == 116);

/* The general registers of a core dump: a thread's user pt_regs. */
typedef unsigned long elf_greg_t;
typedef elf_greg_t elf_gregset_t[18];
static_assert(sizeof(elf_gregset_t) == sizeof(struct pt_regs));

__BEGIN_DECLS
/* First return of a new thread (saved pc of copy_thread). */
void ret_from_fork(void);

/*
 * Thread events (THREAD_NOTIFY_*), called with the thread_info concerned:
 * flush at exec, exit, switch (inside __switch_to, interrupts off: the
 * callback must not sleep) and copy at fork.
 */
int thread_register_notifier(struct notifier_block *nb);
void thread_unregister_notifier(struct notifier_block *nb);
void flush_thread(void);
void exit_thread(struct task_struct *tsk);
void release_thread(struct task_struct *dead_task);
int dump_fpu(struct pt_regs *regs, struct user_fp *fp);
int dump_task_regs(struct task_struct *tsk, elf_gregset_t *regs);
__END_DECLS

#endif
