// SPDX-License-Identifier: GPL-2.0
/* Temporary: replaced by the VFS's extended-attribute reading when it lands. */
#include <norva/errno.h>
#include <norva/fs.h>

extern "C" {

ssize_t __vfs_getxattr(struct dentry *dentry, struct inode *inode, const char *name, void *value, size_t size)
{
	return -EOPNOTSUPP; /* no file system keeps attributes yet */
}

} /* extern "C" */
