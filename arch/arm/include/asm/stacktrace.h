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
/* Moves frame to its caller's; 0, or a negative error when the frame cannot be read. */
int unwind_frame(struct stackframe *frame);
__END_DECLS

#endif
