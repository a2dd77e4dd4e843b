// SPDX-License-Identifier: GPL-2.0
/*
 * fadvise: advice about the caching of a file range. Files whose backing
 * device keeps no page cache of its own (the memory file systems: every
 * file system here, since no block device gives one a backing-device
 * record yet) accept the advice and ignore it.
 */
#include <norva/backing-dev.h>
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/mm.h>
#include <norva/syscalls.h>
#include <uapi/norva/fadvise.h>

extern "C" {

int generic_fadvise(struct file *file, loff_t offset, loff_t len, int advice)
{
	struct inode *inode = file_inode(file);

	if (S_ISFIFO(inode->i_mode))
		return -ESPIPE;
	if (!file->f_mapping || len < 0)
		return -EINVAL;
	/* No backing-device record: the no-op device of memory file systems. */
	if (inode_to_bdi(inode) == &noop_backing_dev_info) {
		switch (advice) {
		case POSIX_FADV_NORMAL:
		case POSIX_FADV_RANDOM:
		case POSIX_FADV_SEQUENTIAL:
		case POSIX_FADV_WILLNEED:
		case POSIX_FADV_NOREUSE:
		case POSIX_FADV_DONTNEED:
			return 0;
		default:
			return -EINVAL;
		}
	}
	/* Backing devices with read-ahead and write-back come with the block layer. */
	return -EINVAL;
}

int vfs_fadvise(struct file *file, loff_t offset, loff_t len, int advice)
{
	if (file->f_op->fadvise)
		return file->f_op->fadvise(file, offset, len, advice);
	return generic_fadvise(file, offset, len, advice);
}

int ksys_fadvise64_64(int fd, loff_t offset, loff_t len, int advice)
{
	struct fd f = fdget((unsigned int)fd);
	int ret;

	if (!f.file)
		return -EBADF;
	ret = vfs_fadvise(f.file, offset, len, advice);
	fdput(f);
	return ret;
}

} /* extern "C" */
