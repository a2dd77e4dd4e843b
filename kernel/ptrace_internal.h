/* SPDX-License-Identifier: GPL-2.0 */
/* What the tracing files share: the attach and detach steps the requests run. */
#ifndef _KERNEL_PTRACE_INTERNAL_H
#define _KERNEL_PTRACE_INTERNAL_H

#include <norva/compiler.h>

struct task_struct;

__BEGIN_DECLS
/* Request 0: the caller becomes its real parent's tracee. */
int ptrace_traceme(void);
/* Requests 16 and 0x4206: the caller becomes task's tracer. */
int ptrace_attach(struct task_struct *task, long request, unsigned long addr, unsigned long flags);
/* Request 17: child goes on untraced with signal data. */
int ptrace_detach(struct task_struct *child, unsigned long data);
/* 0 when data is a set of options the caller may ask for, else -EINVAL or -EPERM. */
int check_ptrace_options(unsigned long data);
__END_DECLS

#endif
