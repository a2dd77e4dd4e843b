// SPDX-License-Identifier: GPL-2.0
/* sysfs attribute groups: sets of files, optionally in a subdirectory. */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kobject.h>
#include <norva/printk.h>

#include "sysfs.h"

static void remove_files(struct kernfs_node *parent, const struct attribute_group *grp)
{
	if (grp->attrs)
		for (struct attribute *const *attr = grp->attrs; *attr; attr++)
			kernfs_remove_by_name(parent, (*attr)->name);
	if (grp->bin_attrs)
		for (struct bin_attribute *const *bin = grp->bin_attrs; *bin; bin++)
			kernfs_remove_by_name(parent, (*bin)->attr.name);
}

static int create_files(struct kernfs_node *parent, struct kobject *kobj, kuid_t uid, kgid_t gid,
			const struct attribute_group *grp)
{
	int error = 0;
	if (grp->attrs) {
		int i = 0;
		for (struct attribute *const *attr = grp->attrs; *attr && !error; i++, attr++) {
			umode_t mode = (*attr)->mode;
			if (grp->is_visible) {
				mode = grp->is_visible(kobj, *attr, i);
				if (!mode)
					continue;
			}
			WARN(mode & ~0664, "Attribute %s: Invalid permissions 0%o\n", (*attr)->name, mode);
			error = sysfs_add_file_mode_ns(parent, *attr, false, mode & 0664, uid, gid, nullptr);
		}
	}
	if (!error && grp->bin_attrs) {
		int i = 0;
		for (struct bin_attribute *const *bin = grp->bin_attrs; *bin && !error; i++, bin++) {
			umode_t mode = (*bin)->attr.mode;
			if (grp->is_bin_visible) {
				mode = grp->is_bin_visible(kobj, *bin, i);
				if (!mode)
					continue;
			}
			error = sysfs_add_file_mode_ns(parent, &(*bin)->attr, true, mode & 0664, uid, gid, nullptr);
		}
	}
	if (error)
		remove_files(parent, grp);
	return error;
}

extern "C" int sysfs_create_group(struct kobject *kobj, const struct attribute_group *grp)
{
	if (WARN_ON(!kobj || !kobj->sd))
		return -EINVAL;
	if (!grp->attrs && !grp->bin_attrs) {
		WARN(1, "sysfs: (bin_)attrs not set by subsystem for group: %s/%s\n", kobj->name,
		     grp->name ? grp->name : "");
		return -EINVAL;
	}
	kuid_t uid;
	kgid_t gid;
	kobject_get_ownership(kobj, &uid, &gid);

	struct kernfs_node *kn = kobj->sd;
	if (grp->name) {
		kn = kernfs_create_dir_ns(kobj->sd, grp->name, 0755, uid, gid, kobj, nullptr);
		if (IS_ERR(kn)) {
			if (PTR_ERR(kn) == -EEXIST)
				sysfs_warn_dup(kobj->sd, grp->name);
			return PTR_ERR(kn);
		}
	}
	int error = create_files(kn, kobj, uid, gid, grp);
	if (error && grp->name)
		kernfs_remove(kn);
	return error;
}
EXPORT_SYMBOL_GPL(sysfs_create_group);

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
