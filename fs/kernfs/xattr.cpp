// SPDX-License-Identifier: GPL-2.0
/*
 * Extended attributes of kernfs nodes: "trusted." attributes kept in the
 * node's attribute record, and "security." labels applied through the
 * security modules, whose resulting context the node keeps and gives to
 * every later inode. Both outlive the inodes, like the other attributes.
 */
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/security.h>
#include <norva/xattr.h>

#include "kernfs-internal.h"

static int kernfs_xattr_get(const struct xattr_handler *handler, struct dentry *unused,
			    struct inode *inode, const char *suffix, void *value, size_t size)
{
	const char *name = xattr_full_name(handler, suffix);
	struct kernfs_node *kn = (struct kernfs_node *)inode->i_private;
	struct kernfs_iattrs *attrs = kernfs_iattrs(kn);

	if (!attrs)
		return -ENOMEM;
	return simple_xattr_get(&attrs->xattrs, name, value, size);
}

static int kernfs_xattr_set(const struct xattr_handler *handler, struct dentry *unused,
			    struct inode *inode, const char *suffix, const void *value, size_t size,
			    int flags)
{
	const char *name = xattr_full_name(handler, suffix);
	struct kernfs_node *kn = (struct kernfs_node *)inode->i_private;
	struct kernfs_iattrs *attrs = kernfs_iattrs(kn);

	if (!attrs)
		return -ENOMEM;
	return simple_xattr_set(&attrs->xattrs, name, value, size, flags);
}

/* The modules label the inode; the node keeps the label's context for later inodes. */
static int kernfs_security_xattr_set(const struct xattr_handler *handler, struct dentry *unused,
				     struct inode *inode, const char *suffix, const void *value,
				     size_t size, int flags)
{
	struct kernfs_node *kn = (struct kernfs_node *)inode->i_private;
	struct kernfs_iattrs *attrs = kernfs_iattrs(kn);
	void *secdata, *old;
	u32 secdata_len = 0, old_len;
	int error;

	if (!attrs)
		return -ENOMEM;
	error = security_inode_setsecurity(inode, suffix, value, size, flags);
	if (error)
		return error;
	error = security_inode_getsecctx(inode, &secdata, &secdata_len);
	if (error)
		return error;
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		old = attrs->ia_secdata;
		old_len = attrs->ia_secdata_len;
		attrs->ia_secdata = secdata;
		attrs->ia_secdata_len = secdata_len;
	}
	if (old)
		security_release_secctx((char *)old, old_len);
	return 0;
}

static const struct xattr_handler kernfs_trusted_xattr_handler = {
	.name = nullptr,
	.prefix = XATTR_TRUSTED_PREFIX,
	.flags = 0,
	.list = nullptr,
	.get = kernfs_xattr_get,
	.set = kernfs_xattr_set,
};

static const struct xattr_handler kernfs_security_xattr_handler = {
	.name = nullptr,
	.prefix = XATTR_SECURITY_PREFIX,
	.flags = 0,
	.list = nullptr,
	.get = kernfs_xattr_get,
	.set = kernfs_security_xattr_set,
};

const struct xattr_handler *kernfs_xattr_handlers[] = {
	&kernfs_trusted_xattr_handler,
	&kernfs_security_xattr_handler,
	nullptr,
};

ssize_t kernfs_iop_listxattr(struct dentry *dentry, char *buf, size_t size)
{
	struct kernfs_node *kn = kernfs_dentry_node(dentry);
	struct kernfs_iattrs *attrs = kernfs_iattrs(kn);

	if (!attrs)
		return -ENOMEM;
	return simple_xattr_list(d_inode(dentry), &attrs->xattrs, buf, size);
}
