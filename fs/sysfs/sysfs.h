/* SPDX-License-Identifier: GPL-2.0 */
/* sysfs internals. */
#ifndef _FS_SYSFS_SYSFS_H
#define _FS_SYSFS_SYSFS_H

#include <norva/kernfs.h>
#include <norva/sysfs.h>

#include <norva/spinlock.h>

/* Guards each kobject's sd against its clearing, for code reaching a kobject it does not own. */
extern spinlock_t sysfs_symlink_target_lock;

/* A reference on a kobject's directory node, taken under that lock; nullptr once it is gone. */
struct kernfs_node *sysfs_get_target_node(struct kobject *kobj);

void sysfs_warn_dup(struct kernfs_node *parent, const char *name);

#endif
