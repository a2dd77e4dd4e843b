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

__BEGIN_DECLS
/* First return of a new thread (saved pc of copy_thread). */
void ret_from_fork(void);
__END_DECLS

#endif
