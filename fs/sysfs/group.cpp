// SPDX-License-Identifier: GPL-2.0
/* sysfs attribute groups: sets of files, optionally in a subdirectory. */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kobject.h>
#include <norva/printk.h>

#include "sysfs.h"

/* Group files are never executable and never writable by others. */
#define SYSFS_GROUP_MODE_MASK (SYSFS_MODE_PREALLOC | 0664)

static void remove_files(struct kernfs_node *parent, const struct attribute_group *grp)
{
	if (grp->attrs)
		for (struct attribute *const *attr = grp->attrs; *attr; attr++)
			kernfs_remove_by_name(parent, (*attr)->name);
	if (grp->bin_attrs)
		for (struct bin_attribute *const *bin = grp->bin_attrs; *bin; bin++)
			kernfs_remove_by_name(parent, (*bin)->attr.name);
}

static umode_t sysfs_group_mode(const char *name, umode_t mode)
{
	if (mode & ~SYSFS_GROUP_MODE_MASK) {
		WARN(1, "Attribute %s: Invalid permissions 0%o\n", name, mode);
		mode &= SYSFS_GROUP_MODE_MASK;
	}
	return mode;
}

static int create_files(struct kernfs_node *parent, struct kobject *kobj, kuid_t uid, kgid_t gid,
			const struct attribute_group *grp, int update)
{
	int error = 0;
	if (grp->attrs) {
		int i = 0;
		for (struct attribute *const *attr = grp->attrs; *attr && !error; i++, attr++) {
			umode_t mode = (*attr)->mode;
			/* An update recreates each file: its visibility may have changed. */
			if (update)
				kernfs_remove_by_name(parent, (*attr)->name);
			if (grp->is_visible) {
				mode = grp->is_visible(kobj, *attr, i);
				if (!mode)
					continue;
			}
			mode = sysfs_group_mode((*attr)->name, mode);
			error = sysfs_add_file_mode_ns(parent, *attr, false, mode, uid, gid, nullptr);
		}
		if (error) {
			remove_files(parent, grp);
			return error;
		}
	}
	if (grp->bin_attrs) {
		int i = 0;
		for (struct bin_attribute *const *bin = grp->bin_attrs; *bin && !error; i++, bin++) {
			umode_t mode = (*bin)->attr.mode;
			if (update)
				kernfs_remove_by_name(parent, (*bin)->attr.name);
			if (grp->is_bin_visible) {
				mode = grp->is_bin_visible(kobj, *bin, i);
				if (!mode)
					continue;
			}
			mode = sysfs_group_mode((*bin)->attr.name, mode);
			error = sysfs_add_file_mode_ns(parent, &(*bin)->attr, true, mode, uid, gid, nullptr);
		}
		if (error)
			remove_files(parent, grp);
	}
	return error;
}

static int internal_create_group(struct kobject *kobj, int update, const struct attribute_group *grp)
{
	if (WARN_ON(!kobj || (!update && !kobj->sd)))
		return -EINVAL;
	/* Updates may happen before the object is in sysfs. */
	if (unlikely(update && !kobj->sd))
		return -EINVAL;
	if (!grp->attrs && !grp->bin_attrs) {
		WARN(1, "sysfs: (bin_)attrs not set by subsystem for group: %s/%s\n", kobj->name,
		     grp->name ? grp->name : "");
		return -EINVAL;
	}
	kuid_t uid;
	kgid_t gid;
	kobject_get_ownership(kobj, &uid, &gid);

	struct kernfs_node *kn;
	if (grp->name) {
		if (update) {
			kn = kernfs_find_and_get(kobj->sd, grp->name);
			if (!kn) {
				pr_warn("Can't update unknown attr grp name: %s/%s\n", kobj->name, grp->name);
				return -EINVAL;
			}
		} else {
			kn = kernfs_create_dir_ns(kobj->sd, grp->name, 0755, uid, gid,
						  kobj, nullptr);
			if (IS_ERR(kn)) {
				if (PTR_ERR(kn) == -EEXIST)
					sysfs_warn_dup(kobj->sd, grp->name);
				return PTR_ERR(kn);
			}
		}
	} else {
		kn = kobj->sd;
	}
	kernfs_get(kn);
	int error = create_files(kn, kobj, uid, gid, grp, update);
	if (error && grp->name)
		kernfs_remove(kn);
	kernfs_put(kn);
	if (grp->name && update)
		kernfs_put(kn);
	return error;
}

extern "C" int sysfs_create_group(struct kobject *kobj, const struct attribute_group *grp)
{
	return internal_create_group(kobj, 0, grp);
}
EXPORT_SYMBOL_GPL(sysfs_create_group);

extern "C" int sysfs_update_group(struct kobject *kobj, const struct attribute_group *grp)
{
	return internal_create_group(kobj, 1, grp);
}
EXPORT_SYMBOL_GPL(sysfs_update_group);

extern "C" int sysfs_create_groups(struct kobject *kobj, const struct attribute_group **groups)
{
	if (!groups)
		return 0;
	for (int i = 0; groups[i]; i++) {
		int error = sysfs_create_group(kobj, groups[i]);
		if (error) {
			while (--i >= 0)
				sysfs_remove_group(kobj, groups[i]);
			return error;
		}
	}
	return 0;
}
EXPORT_SYMBOL_GPL(sysfs_create_groups);

extern "C" void sysfs_remove_group(struct kobject *kobj, const struct attribute_group *grp)
{
	struct kernfs_node *parent = kobj->sd;
	struct kernfs_node *kn;
	if (grp->name) {
		kn = kernfs_find_and_get(parent, grp->name);
		if (!kn) {
			WARN(!kn, "sysfs group '%s' not found for kobject '%s'\n", grp->name, kobject_name(kobj));
			return;
		}
	} else {
		kn = parent;
		kernfs_get(kn);
	}
	remove_files(kn, grp);
	if (grp->name)
		kernfs_remove(kn);
	kernfs_put(kn);
}
EXPORT_SYMBOL_GPL(sysfs_remove_group);

extern "C" void sysfs_remove_groups(struct kobject *kobj, const struct attribute_group **groups)
{
	if (!groups)
		return;
	for (int i = 0; groups[i]; i++)
		sysfs_remove_group(kobj, groups[i]);
}
EXPORT_SYMBOL_GPL(sysfs_remove_groups);

extern "C" int sysfs_merge_group(struct kobject *kobj, const struct attribute_group *grp)
{
	struct kernfs_node *parent = kernfs_find_and_get(kobj->sd, grp->name);
	if (!parent)
		return -ENOENT;
	kuid_t uid;
	kgid_t gid;
	kobject_get_ownership(kobj, &uid, &gid);
	int error = 0;
	struct attribute *const *attr;
	int i;
	for ((i = 0, attr = grp->attrs); *attr && !error; (++i, ++attr))
		error = sysfs_add_file_mode_ns(parent, *attr, false, (*attr)->mode, uid, gid, nullptr);
	if (error)
		while (--i >= 0)
			kernfs_remove_by_name(parent, (*--attr)->name);
	kernfs_put(parent);
	return error;
}
EXPORT_SYMBOL_GPL(sysfs_merge_group);

extern "C" void sysfs_unmerge_group(struct kobject *kobj, const struct attribute_group *grp)
{
	struct kernfs_node *parent = kernfs_find_and_get(kobj->sd, grp->name);
	if (!parent)
		return;
	for (struct attribute *const *attr = grp->attrs; *attr; ++attr)
		kernfs_remove_by_name(parent, (*attr)->name);
	kernfs_put(parent);
}
EXPORT_SYMBOL_GPL(sysfs_unmerge_group);

extern "C" int sysfs_add_link_to_group(struct kobject *kobj, const char *group_name, struct kobject *target,
				       const char *link_name)
{
	struct kernfs_node *parent = kernfs_find_and_get(kobj->sd, group_name);
	if (!parent)
		return -ENOENT;
	int error = sysfs_create_link_sd(parent, target, link_name);
	kernfs_put(parent);
	return error;
}
EXPORT_SYMBOL_GPL(sysfs_add_link_to_group);

extern "C" void sysfs_remove_link_from_group(struct kobject *kobj, const char *group_name, const char *link_name)
{
	struct kernfs_node *parent = kernfs_find_and_get(kobj->sd, group_name);
	if (parent) {
		kernfs_remove_by_name(parent, link_name);
		kernfs_put(parent);
	}
}
EXPORT_SYMBOL_GPL(sysfs_remove_link_from_group);

extern "C" int __compat_only_sysfs_link_entry_to_kobj(struct kobject *kobj, struct kobject *target_kobj,
						      const char *target_name)
{
	struct kernfs_node *target = sysfs_get_target_node(target_kobj);
	if (!target)
		return -ENOENT;
	struct kernfs_node *entry = kernfs_find_and_get(target_kobj->sd, target_name);
	if (!entry) {
		kernfs_put(target);
		return -ENOENT;
	}
	struct kernfs_node *link = kernfs_create_link(kobj->sd, target_name, entry);
	int error = 0;
	if (IS_ERR(link)) {
		error = PTR_ERR(link);
		if (error == -EEXIST)
			sysfs_warn_dup(kobj->sd, target_name);
	}
	kernfs_put(entry);
	kernfs_put(target);
	return error;
}
EXPORT_SYMBOL_GPL(__compat_only_sysfs_link_entry_to_kobj);
