/* SPDX-License-Identifier: GPL-2.0 */
/* Process tracing: the access rule that other subsystems check. */
#ifndef _NORVA_PTRACE_H
#define _NORVA_PTRACE_H

#include <norva/compiler.h>
#include <norva/security.h>

struct task_struct;

#define PTRACE_MODE_READ_FSCREDS (PTRACE_MODE_READ | PTRACE_MODE_FSCREDS)
#define PTRACE_MODE_READ_REALCREDS (PTRACE_MODE_READ | PTRACE_MODE_REALCREDS)
#define PTRACE_MODE_ATTACH_FSCREDS (PTRACE_MODE_ATTACH | PTRACE_MODE_FSCREDS)
#define PTRACE_MODE_ATTACH_REALCREDS (PTRACE_MODE_ATTACH | PTRACE_MODE_REALCREDS)

__BEGIN_DECLS
/* Whether the caller may inspect (READ) or control (ATTACH) task. */
bool ptrace_may_access(struct task_struct *task, unsigned int mode);
/*
 * The system call a blocked task is in (number -1 outside one), up to 6
 * arguments, its user stack pointer and program counter; -EAGAIN when it
 * does not stay blocked.
 */
int task_current_syscall(struct task_struct *target, long *callno, unsigned long args[6],
			 unsigned int maxargs, unsigned long *sp, unsigned long *pc);
__END_DECLS

#endif
