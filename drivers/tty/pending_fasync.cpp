// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for signal-driven I/O of the VFS, which is not built yet: no
 * file can join a SIGIO list, so there is never anyone to signal.
 */
#include <norva/errno.h>
#include <norva/fs.h>

extern "C" {

__weak int fasync_helper(int fd, struct file *filp, int on, struct fasync_struct **fapp)
{
	return on ? -ENOSYS : 0;
}

__weak void kill_fasync(struct fasync_struct **fp, int sig, int band) {}

__weak int __f_setown(struct file *filp, struct pid *pid, int type, int force) { return -ENOSYS; }

} /* extern "C" */
