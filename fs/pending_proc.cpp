// SPDX-License-Identifier: GPL-2.0
/*
 * Temporary: replaced by the file-table (vfs) and file-system context
 * (path) code when it lands. No task has a file table, a file-system
 * context or an open file before then, so there is nothing to share,
 * copy or release; a task that had one could not be copied.
 */
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/fs.h>
#include <norva/file.h>
#include <norva/fs_struct.h>
#include <norva/sched.h>


extern "C" {






ssize_t __vfs_getxattr(struct dentry *dentry, struct inode *inode, const char *name, void *value, size_t size)
{
	return -EOPNOTSUPP; /* no file system keeps attributes yet */
}

} /* extern "C" */
