// SPDX-License-Identifier: GPL-2.0
/* Stand-in until the kernel stack unwinder exists: no frame can be followed. */
#include <norva/errno.h>
#include <asm/stacktrace.h>

extern "C" int unwind_frame(struct stackframe *frame)
{
	return -ENOSYS;
}
