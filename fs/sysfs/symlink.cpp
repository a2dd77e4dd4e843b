// SPDX-License-Identifier: GPL-2.0
/* sysfs symbolic links between kobject directories. */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/kobject.h>
#include <norva/printk.h>

#include "sysfs.h"

struct kernfs_node *sysfs_get_target_node(struct kobject *kobj)
{
	nv::guard<spinlock_t> g(&sysfs_symlink_target_lock);
	struct kernfs_node *kn = kobj->sd;
	kernfs_get(kn);
	return kn;
}

static int sysfs_do_create_link_sd(struct kernfs_node *parent, struct kobject *target_kobj, const char *name,
				   int warn)
{
	if (WARN_ON(!name || !parent))
		return -EINVAL;
	struct kernfs_node *target = sysfs_get_target_node(target_kobj);
	if (!target)
		return -ENOENT;
	struct kernfs_node *kn = kernfs_create_link(parent, name, target);
	kernfs_put(target);
	if (!IS_ERR(kn))
		return 0;
	if (warn && PTR_ERR(kn) == -EEXIST)
		sysfs_warn_dup(parent, name);
	return PTR_ERR(kn);
}

static int sysfs_do_create_link(struct kobject *kobj, struct kobject *target, const char *name, int warn)
{
	struct kernfs_node *parent = kobj ? kobj->sd : sysfs_root_kn;
	if (!parent)
		return -EFAULT;
	return sysfs_do_create_link_sd(parent, target, name, warn);
}

extern "C" int sysfs_create_link_sd(struct kernfs_node *kn, struct kobject *target, const char *name)
{
	return sysfs_do_create_link_sd(kn, target, name, 1);
}

extern "C" int sysfs_create_link(struct kobject *kobj, struct kobject *target, const char *name)
{
	return sysfs_do_create_link(kobj, target, name, 1);
}
EXPORT_SYMBOL_GPL(sysfs_create_link);

extern "C" int sysfs_create_link_nowarn(struct kobject *kobj, struct kobject *target, const char *name)
{
	return sysfs_do_create_link(kobj, target, name, 0);
}

extern "C" void sysfs_delete_link(struct kobject *kobj, struct kobject *targ, const char *name)
{
	const void *ns = nullptr;
	{
		nv::guard<spinlock_t> g(&sysfs_symlink_target_lock);
		if (targ->sd && kernfs_ns_enabled(kobj->sd))
			ns = targ->sd->ns;
	}
	kernfs_remove_by_name_ns(kobj->sd, name, ns);
}

extern "C" void sysfs_remove_link(struct kobject *kobj, const char *name)
{
	struct kernfs_node *parent = kobj ? kobj->sd : sysfs_root_kn;
	kernfs_remove_by_name(parent, name);
}
EXPORT_SYMBOL_GPL(sysfs_remove_link);

extern "C" int sysfs_rename_link_ns(struct kobject *kobj, struct kobject *targ, const char *old,
				    const char *new_name, const void *new_ns)
{
	struct kernfs_node *parent = kobj ? kobj->sd : sysfs_root_kn;
	const void *old_ns = nullptr;
	if (targ->sd)
		old_ns = targ->sd->ns;

	struct kernfs_node *kn = kernfs_find_and_get_ns(parent, old, old_ns);
	if (!kn)
		return -ENOENT;
	int result = -EINVAL;
	if (kernfs_type(kn) == KERNFS_LINK && kn->symlink.target_kn->priv == targ)
		result = kernfs_rename_ns(kn, parent, new_name, new_ns);
	kernfs_put(kn);
	return result;
}
