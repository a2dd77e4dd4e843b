// SPDX-License-Identifier: GPL-2.0
/* kernfs symbolic links: nodes that hold a reference on their target. */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernfs.h>
#include <norva/fs.h>

#include "kernfs-internal.h"

extern "C" struct kernfs_node *kernfs_create_link(struct kernfs_node *parent, const char *name,
						  struct kernfs_node *target)
{
	struct kernfs_node *kn = kernfs_new_node(parent, name, S_IFLNK | 0777, GLOBAL_ROOT_UID, GLOBAL_ROOT_GID,
						 KERNFS_LINK);
	if (!kn)
		return (struct kernfs_node *)ERR_PTR(-ENOMEM);
	/* A link in a namespace-separated directory takes its target's tag. */
	if (kernfs_ns_enabled(parent))
		kn->ns = target->ns;
	kn->symlink.target_kn = target;
	kernfs_get(target);
	int error = kernfs_add_one(kn);
	if (!error)
		return kn;
	kernfs_put(kn);
	return (struct kernfs_node *)ERR_PTR(error);
}
EXPORT_SYMBOL_GPL(kernfs_create_link);
