// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the fcntl commands other parts answer, until they are
 * built: record locks and leases are absent (-ENOSYS); no pipe and no sealable memory file exists yet, so every file
 * gets the answer for a file of another kind.
 */
#include <norva/errno.h>
#include <norva/fcntl.h>

extern "C" {

__weak int fcntl_getlk(struct file *filp, unsigned int cmd, struct flock *flock) { return -ENOSYS; }
__weak int fcntl_setlk(unsigned int fd, struct file *filp, unsigned int cmd, struct flock *flock)
{
	return -ENOSYS;
}
__weak int fcntl_getlk64(struct file *filp, unsigned int cmd, struct flock64 *flock) { return -ENOSYS; }
__weak int fcntl_setlk64(unsigned int fd, struct file *filp, unsigned int cmd, struct flock64 *flock)
{
	return -ENOSYS;
}
__weak int fcntl_setlease(unsigned int fd, struct file *filp, long arg) { return -ENOSYS; }
__weak int fcntl_getlease(struct file *filp) { return -ENOSYS; }
/* Not a pipe. */
__weak long pipe_fcntl(struct file *file, unsigned int cmd, unsigned long arg) { return -EBADF; }
/* Not a sealable memory file. */
__weak long memfd_fcntl(struct file *file, unsigned int cmd, unsigned long arg) { return -EINVAL; }

} /* extern "C" */
