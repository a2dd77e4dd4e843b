/* SPDX-License-Identifier: GPL-2.0 */
/* One frame of a kernel call chain, and the step to its caller's frame. */
#ifndef __ASMARM_STACKTRACE_H
#define __ASMARM_STACKTRACE_H

#include <norva/compiler.h>

struct stackframe {
	unsigned long fp;
	unsigned long sp;
	unsigned long lr;
	unsigned long pc;
};

__BEGIN_DECLS
/*
 * Moves frame to its caller's: 0, or -EINVAL when the frame pointer leaves
 * the 8 KiB stack the frame lies in (frames only move up that stack).
 */
int unwind_frame(struct stackframe *frame);
/* Calls fn for each frame from frame outwards until it returns non-zero or unwinding fails. */
void walk_stackframe(struct stackframe *frame, int (*fn)(struct stackframe *, void *), void *data);
/* The return address level frames above the caller, or NULL. */
void *return_address(unsigned int level);
__END_DECLS

#endif
