// SPDX-License-Identifier: GPL-2.0
/* kernfs symbolic links read as the relative path from their directory to the target. */
#include <norva/dcache.h>
#include <norva/delayed_call.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/kernfs.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/slab.h>
#include <norva/string.h>

#include "kernfs-internal.h"

/* "../" up to the common ancestor, then the names down to target, into a page. */
static int kernfs_get_target_path(struct kernfs_node *parent, struct kernfs_node *target, char *path)
	__requires(kernfs_mutex)
{
	struct kernfs_node *base = parent, *kn;
	char *s = path;
	int len = 0;

	/* Go up to the root, stopping at the base that holds target. */
	while (base->parent) {
		kn = target->parent;
		while (kn->parent && base != kn)
			kn = kn->parent;
		if (base == kn)
			break;
		if ((s - path) + 3 >= (int)PAGE_SIZE)
			return -ENAMETOOLONG;
		strcpy(s, "../");
		s += 3;
		base = base->parent;
	}

	/* The length of the names from target up to base. */
	for (kn = target; kn->parent && kn != base; kn = kn->parent)
		len += strlen(kn->name) + 1;
	/* No trailing slash. */
	len--;
	if (len < 1)
		return -EINVAL;
	if ((s - path) + len >= (int)PAGE_SIZE)
		return -ENAMETOOLONG;

	/* Fill from the end backwards. */
	for (kn = target; kn->parent && kn != base; kn = kn->parent) {
		size_t slen = strlen(kn->name);
		len -= slen;
		memcpy(s + len, kn->name, slen);
		if (len)
			s[--len] = '/';
	}
	return 0;
}

static const char *kernfs_iop_get_link(struct dentry *dentry, struct inode *inode, struct delayed_call *done)
{
	if (!dentry)
		return (const char *)ERR_PTR(-ECHILD);
	char *body = (char *)kzalloc(PAGE_SIZE, GFP_KERNEL);
	if (!body)
		return (const char *)ERR_PTR(-ENOMEM);
	struct kernfs_node *kn = kernfs_dentry_node(dentry);
	int error;
	{
		nv::guard<struct mutex> g(&kernfs_mutex);
		error = kernfs_get_target_path(kn->parent, kn->symlink.target_kn, body);
	}
	if (error < 0) {
		kfree(body);
		return (const char *)ERR_PTR(error);
	}
	set_delayed_call(done, kfree_link, body);
	return body;
}

const struct inode_operations kernfs_symlink_iops = {
	.get_link = kernfs_iop_get_link,
	.permission = kernfs_iop_permission,
	.setattr = kernfs_iop_setattr,
	.getattr = kernfs_iop_getattr,
	.listxattr = kernfs_iop_listxattr,
};
