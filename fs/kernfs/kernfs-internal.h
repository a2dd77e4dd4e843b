/* SPDX-License-Identifier: GPL-2.0 */
/* kernfs internals shared by the node tree, files and links. */
#ifndef _FS_KERNFS_INTERNAL_H
#define _FS_KERNFS_INTERNAL_H

#include <norva/kernfs.h>
#include <norva/mutex.h>

/* Guards the shape of every tree and the flags of every node. */
extern struct mutex kernfs_mutex;

static inline struct kernfs_root *kernfs_root(struct kernfs_node *kn)
{
	/* A directory knows its root; any other node asks its parent. */
	if (kn->parent)
		kn = kn->parent;
	return kn->dir.root;
}

#endif
