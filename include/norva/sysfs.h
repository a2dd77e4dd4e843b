/* SPDX-License-Identifier: GPL-2.0 */
/*
 * sysfs: the kobject hierarchy as a kernfs tree. Each added kobject is one
 * directory (its node's priv is the kobject); an attribute file is a node
 * whose priv is the attribute, and whose read and write callbacks dispatch
 * to the show and store of the directory kobject's sysfs_ops.
 */
#ifndef _NORVA_SYSFS_H
#define _NORVA_SYSFS_H

#include <norva/compiler.h>
#include <norva/kernfs.h>
#include <norva/types.h>

struct kobject;
struct module;
struct file;
struct vm_area_struct;

struct attribute {
	const char *name;
	umode_t mode;
};

/* In an attribute's mode: read and write through a buffer made at open. */
#define SYSFS_MODE_PREALLOC 0x1000

struct bin_attribute;

/*
 * A set of files in the kobject's directory (or in the subdirectory name).
 * is_visible returns the mode of each file; 0 hides it.
 */
struct attribute_group {
	const char *name;
	umode_t (*is_visible)(struct kobject *kobj, struct attribute *attr, int n);
	umode_t (*is_bin_visible)(struct kobject *kobj, struct bin_attribute *attr, int n);
	struct attribute **attrs;
	struct bin_attribute **bin_attrs;
};

struct bin_attribute {
	struct attribute attr;
	size_t size;
	void *private_; /* the owner's ("private") */
	ssize_t (*read)(struct file *filp, struct kobject *kobj, struct bin_attribute *attr, char *buf,
			loff_t off, size_t count);
	ssize_t (*write)(struct file *filp, struct kobject *kobj, struct bin_attribute *attr, char *buf,
			 loff_t off, size_t count);
	int (*mmap)(struct file *filp, struct kobject *kobj, struct bin_attribute *attr,
		    struct vm_area_struct *vma);
};

/* The show/store pair sysfs calls for a kobject's attribute files. */
struct sysfs_ops {
	ssize_t (*show)(struct kobject *kobj, struct attribute *attr, char *buf);
	ssize_t (*store)(struct kobject *kobj, struct attribute *attr, const char *buf, size_t count);
};

#define __ATTR(_name, _mode, _show, _store) \
	{ .attr = {.name = #_name, .mode = (_mode)}, .show = _show, .store = _store }
#define __ATTR_RO(_name) __ATTR(_name, 0444, _name##_show, nullptr)
#define __ATTR_WO(_name) __ATTR(_name, 0200, nullptr, _name##_store)
#define __ATTR_RW(_name) __ATTR(_name, 0644, _name##_show, _name##_store)
#define __ATTR_NULL { .attr = {.name = nullptr} }

#define ATTRIBUTE_GROUPS(_name)                                   \
	static const struct attribute_group _name##_group = {       \
		.attrs = _name##_attrs,                              \
	};                                                           \
	static const struct attribute_group *_name##_groups[] = {   \
		&_name##_group,                                      \
		nullptr,                                             \
	}

/* The root of the sysfs tree (the directory of kobjects without parent). */
extern struct kernfs_node *sysfs_root_kn;

__BEGIN_DECLS

int sysfs_init(void);

int sysfs_create_dir_ns(struct kobject *kobj, const void *ns);
void sysfs_remove_dir(struct kobject *kobj);
int sysfs_rename_dir_ns(struct kobject *kobj, const char *new_name, const void *new_ns);
int sysfs_move_dir_ns(struct kobject *kobj, struct kobject *new_parent_kobj, const void *new_ns);
void sysfs_enable_ns(struct kernfs_node *kn);
int sysfs_create_mount_point(struct kobject *parent_kobj, const char *name);
void sysfs_remove_mount_point(struct kobject *parent_kobj, const char *name);

int sysfs_create_file_ns(struct kobject *kobj, const struct attribute *attr, const void *ns);
int sysfs_create_files(struct kobject *kobj, const struct attribute *const *attr);
void sysfs_remove_file_ns(struct kobject *kobj, const struct attribute *attr, const void *ns);
bool sysfs_remove_file_self(struct kobject *kobj, const struct attribute *attr);
void sysfs_remove_files(struct kobject *kobj, const struct attribute *const *attr);
int sysfs_add_file_to_group(struct kobject *kobj, const struct attribute *attr, const char *group);
void sysfs_remove_file_from_group(struct kobject *kobj, const struct attribute *attr, const char *group);
int sysfs_chmod_file(struct kobject *kobj, const struct attribute *attr, umode_t mode);
struct kernfs_node *sysfs_break_active_protection(struct kobject *kobj, const struct attribute *attr);
void sysfs_unbreak_active_protection(struct kernfs_node *kn);
int sysfs_add_file_mode_ns(struct kernfs_node *parent, const struct attribute *attr, bool is_bin,
			   umode_t amode, kuid_t uid, kgid_t gid, const void *ns);

int sysfs_create_bin_file(struct kobject *kobj, const struct bin_attribute *attr);
void sysfs_remove_bin_file(struct kobject *kobj, const struct bin_attribute *attr);

int sysfs_create_link(struct kobject *kobj, struct kobject *target, const char *name);
int sysfs_create_link_nowarn(struct kobject *kobj, struct kobject *target, const char *name);
int sysfs_create_link_sd(struct kernfs_node *kn, struct kobject *target, const char *name);
void sysfs_remove_link(struct kobject *kobj, const char *name);
void sysfs_delete_link(struct kobject *dir, struct kobject *targ, const char *name);
int sysfs_rename_link_ns(struct kobject *kobj, struct kobject *target, const char *old_name,
			 const char *new_name, const void *new_ns);

int sysfs_create_group(struct kobject *kobj, const struct attribute_group *grp);
/* Wakes the pollers of an attribute file (dir: its group, or NULL). */
void sysfs_notify(struct kobject *kobj, const char *dir, const char *attr);
int sysfs_create_groups(struct kobject *kobj, const struct attribute_group **groups);
void sysfs_remove_group(struct kobject *kobj, const struct attribute_group *grp);
void sysfs_remove_groups(struct kobject *kobj, const struct attribute_group **groups);
int sysfs_update_group(struct kobject *kobj, const struct attribute_group *grp);
int sysfs_merge_group(struct kobject *kobj, const struct attribute_group *grp);
void sysfs_unmerge_group(struct kobject *kobj, const struct attribute_group *grp);
int sysfs_add_link_to_group(struct kobject *kobj, const char *group_name, struct kobject *target,
			    const char *link_name);
void sysfs_remove_link_from_group(struct kobject *kobj, const char *group_name, const char *link_name);
int __compat_only_sysfs_link_entry_to_kobj(struct kobject *kobj, struct kobject *target_kobj,
					   const char *target_name);

/* Formatting into an attribute's page: never more than 4095 bytes. */
__printf(2, 3) int sysfs_emit(char *buf, const char *fmt, ...);
__printf(3, 4) int sysfs_emit_at(char *buf, int at, const char *fmt, ...);

__END_DECLS

static inline int sysfs_create_file(struct kobject *kobj, const struct attribute *attr)
{
	return sysfs_create_file_ns(kobj, attr, nullptr);
}

static inline void sysfs_remove_file(struct kobject *kobj, const struct attribute *attr)
{
	sysfs_remove_file_ns(kobj, attr, nullptr);
}

#endif /* _NORVA_SYSFS_H */
