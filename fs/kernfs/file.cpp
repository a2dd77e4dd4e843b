// SPDX-License-Identifier: GPL-2.0
/* kernfs attribute files: nodes that carry their owner's callbacks. */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernfs.h>
#include <norva/fs.h>

#include "kernfs-internal.h"

extern "C" struct kernfs_node *__kernfs_create_file(struct kernfs_node *parent, const char *name, umode_t mode,
						    kuid_t uid, kgid_t gid, loff_t size,
						    const struct kernfs_ops *ops, void *priv, const void *ns)
{
	struct kernfs_node *kn = kernfs_new_node(parent, name, (mode & S_IALLUGO) | S_IFREG, uid, gid, KERNFS_FILE);
	if (!kn)
		return (struct kernfs_node *)ERR_PTR(-ENOMEM);
	kn->attr.ops = ops;
	kn->attr.size = size;
	kn->ns = ns;
	kn->priv = priv;
	int rc = kernfs_add_one(kn);
	if (rc) {
		kernfs_put(kn);
		return (struct kernfs_node *)ERR_PTR(rc);
	}
	return kn;
}
EXPORT_SYMBOL_GPL(__kernfs_create_file);
