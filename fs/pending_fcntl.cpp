// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in for the sealing fcntl commands until sealable memory files are
 * built: every file gets the answer for a file of another kind.
 */
#include <norva/errno.h>
#include <norva/fcntl.h>

extern "C" {

/* Not a sealable memory file. */
__weak long memfd_fcntl(struct file *file, unsigned int cmd, unsigned long arg) { return -EINVAL; }

} /* extern "C" */
