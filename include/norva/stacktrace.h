/* SPDX-License-Identifier: GPL-2.0 */
/* Saved call chains: return addresses from the innermost frame outwards. */
#ifndef _NORVA_STACKTRACE_H
#define _NORVA_STACKTRACE_H

#include <norva/compiler.h>

struct task_struct;
struct pt_regs;

struct stack_trace {
	unsigned int nr_entries, max_entries;
	unsigned long *entries;
	int skip; /* frames to leave out at the innermost end */
};

__BEGIN_DECLS
/*
 * The current task's chain (scheduler functions kept); another task's is
 * not walked; and the chain of an exception frame. Each ends with ULONG_MAX
 * when room is left.
 */
void save_stack_trace(struct stack_trace *trace);
void save_stack_trace_tsk(struct task_struct *tsk, struct stack_trace *trace);
void save_stack_trace_regs(struct pt_regs *regs, struct stack_trace *trace);
__END_DECLS

#endif
