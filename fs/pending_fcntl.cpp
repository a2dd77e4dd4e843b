// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the fcntl commands other parts answer, until they are
 * built: no pipe exists yet, so every file gets the answer for a file of
 * another kind.
 */
#include <norva/errno.h>
#include <norva/fcntl.h>

extern "C" {

/* Not a pipe. */
__weak long pipe_fcntl(struct file *file, unsigned int cmd, unsigned long arg) { return -EBADF; }

} /* extern "C" */
