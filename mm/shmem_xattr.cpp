// SPDX-License-Identifier: GPL-2.0
/*
 * tmpfs extended attributes: "security." and "trusted." names in the
 * inode's in-memory list, and the POSIX ACLs through the generic handlers
 * (kept only as the inode's cached ACLs). There is no "user." handler.
 */
#include <norva/fs.h>
#include <norva/posix_acl.h>
#include <norva/xattr.h>
#include "shmem_internal.h"

static int shmem_xattr_handler_get(const struct xattr_handler *handler, struct dentry *unused,
				   struct inode *inode, const char *name, void *buffer,
				   size_t size)
{
	struct shmem_inode_info *info = SHMEM_I(inode);

	name = xattr_full_name(handler, name);
	return simple_xattr_get(&info->xattrs, name, buffer, size);
}

static int shmem_xattr_handler_set(const struct xattr_handler *handler, struct dentry *unused,
				   struct inode *inode, const char *name, const void *value,
				   size_t size, int flags)
{
	struct shmem_inode_info *info = SHMEM_I(inode);

	name = xattr_full_name(handler, name);
	return simple_xattr_set(&info->xattrs, name, value, size, flags);
}

static const struct xattr_handler shmem_security_xattr_handler = {
	.prefix = XATTR_SECURITY_PREFIX,
	.get = shmem_xattr_handler_get,
	.set = shmem_xattr_handler_set,
};

static const struct xattr_handler shmem_trusted_xattr_handler = {
	.prefix = XATTR_TRUSTED_PREFIX,
	.get = shmem_xattr_handler_get,
	.set = shmem_xattr_handler_set,
};

extern "C" {

const struct xattr_handler *shmem_xattr_handlers[] = {
	&posix_acl_access_xattr_handler,
	&posix_acl_default_xattr_handler,
	&shmem_security_xattr_handler,
	&shmem_trusted_xattr_handler,
	nullptr,
};

ssize_t shmem_listxattr(struct dentry *dentry, char *buffer, size_t size)
{
	struct shmem_inode_info *info = SHMEM_I(d_inode(dentry));

	return simple_xattr_list(d_inode(dentry), &info->xattrs, buffer, size);
}

} /* extern "C" */
