// SPDX-License-Identifier: GPL-2.0
/* sysfs directories: one kernfs directory per added kobject. */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/kobject.h>
#include <norva/namei.h>
#include <norva/printk.h>
#include <norva/slab.h>

#include "sysfs.h"

DEFINE_SPINLOCK(sysfs_symlink_target_lock);

void sysfs_warn_dup(struct kernfs_node *parent, const char *name)
{
	char *buf = (char *)kzalloc(PATH_MAX, GFP_KERNEL);
	if (buf)
		kernfs_path(parent, buf, PATH_MAX);
	WARN(1, "sysfs: cannot create duplicate filename '%s/%s'\n", buf ? buf : "(null)", name);
	kfree(buf);
}

extern "C" int sysfs_create_dir_ns(struct kobject *kobj, const void *ns)
{
	if (WARN_ON(!kobj))
		return -EINVAL;
	struct kernfs_node *parent = kobj->parent ? kobj->parent->sd : sysfs_root_kn;
	if (!parent)
		return -ENOENT;

	kuid_t uid;
	kgid_t gid;
	kobject_get_ownership(kobj, &uid, &gid);
	struct kernfs_node *kn = kernfs_create_dir_ns(parent, kobject_name(kobj), 0755, uid, gid, kobj, ns);
	if (IS_ERR(kn)) {
		if (PTR_ERR(kn) == -EEXIST)
			sysfs_warn_dup(parent, kobject_name(kobj));
		return PTR_ERR(kn);
	}
	kobj->sd = kn;
	return 0;
}

extern "C" void sysfs_remove_dir(struct kobject *kobj)
{
	struct kernfs_node *kn;
	/* Link creation reads sd under the same lock: no new links from now on. */
	{
		nv::guard<spinlock_t> g(&sysfs_symlink_target_lock);
		kn = kobj->sd;
		kobj->sd = nullptr;
	}
	if (kn) {
		WARN_ON_ONCE(kernfs_type(kn) != KERNFS_DIR);
		kernfs_remove(kn);
	}
}

extern "C" int sysfs_rename_dir_ns(struct kobject *kobj, const char *new_name, const void *new_ns)
{
	struct kernfs_node *parent = kernfs_get_parent(kobj->sd);
	int ret = kernfs_rename_ns(kobj->sd, parent, new_name, new_ns);
	kernfs_put(parent);
	return ret;
}

extern "C" int sysfs_move_dir_ns(struct kobject *kobj, struct kobject *new_parent_kobj, const void *new_ns)
{
	struct kernfs_node *kn = kobj->sd;
	struct kernfs_node *new_parent = new_parent_kobj && new_parent_kobj->sd ? new_parent_kobj->sd : sysfs_root_kn;
	return kernfs_rename_ns(kn, new_parent, kn->name, new_ns);
}

extern "C" void sysfs_enable_ns(struct kernfs_node *kn)
{
	WARN_ON_ONCE(kernfs_type(kn) != KERNFS_DIR || !RB_EMPTY_ROOT(&kn->dir.children));
	kernfs_enable_ns(kn);
}

extern "C" int sysfs_create_mount_point(struct kobject *parent_kobj, const char *name)
{
	struct kernfs_node *parent = parent_kobj->sd;
	struct kernfs_node *kn = kernfs_create_empty_dir(parent, name);
	if (IS_ERR(kn)) {
		if (PTR_ERR(kn) == -EEXIST)
			sysfs_warn_dup(parent, name);
		return PTR_ERR(kn);
	}
	return 0;
}
EXPORT_SYMBOL_GPL(sysfs_create_mount_point);

extern "C" void sysfs_remove_mount_point(struct kobject *parent_kobj, const char *name)
{
	kernfs_remove_by_name_ns(parent_kobj->sd, name, nullptr);
}
EXPORT_SYMBOL_GPL(sysfs_remove_mount_point);
