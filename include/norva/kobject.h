/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kobjects and ksets: the named, reference-counted nodes of the device
 * model. An added kobject is one sysfs directory under its parent's; a kset
 * is a kobject that keeps a list of members and their uevent policy.
 */
#ifndef _NORVA_KOBJECT_H
#define _NORVA_KOBJECT_H

#include <norva/compiler.h>
#include <norva/kobject_ns.h>
#include <norva/kref.h>
#include <norva/list.h>
#include <norva/spinlock.h>
#include <norva/stdarg.h>
#include <norva/sysfs.h>
#include <norva/types.h>
#include <norva/uidgid.h>

#define UEVENT_NUM_ENVP 32	/* number of env pointers */
#define UEVENT_BUFFER_SIZE 2048 /* buffer for the variables */

/* Sequence number of the last event sent. */
extern u64 uevent_seqnum;

enum kobject_action {
	KOBJ_ADD,
	KOBJ_REMOVE,
	KOBJ_CHANGE,
	KOBJ_MOVE,
	KOBJ_ONLINE,
	KOBJ_OFFLINE,
	KOBJ_BIND,
	KOBJ_UNBIND,
	KOBJ_MAX
};

struct kset;
struct kobj_type;

struct kobject {
	const char *name;
	struct list_head entry;	 /* in kset->list */
	struct kobject *parent;	 /* holds a reference while set */
	struct kset *kset;
	struct kobj_type *ktype;
	struct kernfs_node *sd;	 /* sysfs directory while added */
	struct kref kref;
	unsigned int state_initialized : 1;
	unsigned int state_in_sysfs : 1;
	unsigned int state_add_uevent_sent : 1;
	unsigned int state_remove_uevent_sent : 1;
	unsigned int uevent_suppress : 1;
};

struct kobj_type {
	void (*release)(struct kobject *kobj);
	const struct sysfs_ops *sysfs_ops;
	struct attribute **default_attrs;
	const struct kobj_ns_type_operations *(*child_ns_type)(struct kobject *kobj);
	const void *(*namespace_)(struct kobject *kobj); /* the tag of this object */
	void (*get_ownership)(struct kobject *kobj, kuid_t *uid, kgid_t *gid);
};

struct kobj_uevent_env {
	char *argv[3];
	char *envp[UEVENT_NUM_ENVP];
	int envp_idx;
	char buf[UEVENT_BUFFER_SIZE];
	int buflen;
};

struct kset_uevent_ops {
	int (*const filter)(struct kset *kset, struct kobject *kobj);
	const char *(*const name)(struct kset *kset, struct kobject *kobj);
	int (*const uevent)(struct kset *kset, struct kobject *kobj, struct kobj_uevent_env *env);
};

struct kobj_attribute {
	struct attribute attr;
	ssize_t (*show)(struct kobject *kobj, struct kobj_attribute *attr, char *buf);
	ssize_t (*store)(struct kobject *kobj, struct kobj_attribute *attr, const char *buf, size_t count);
};

extern const struct sysfs_ops kobj_sysfs_ops;

struct kset {
	struct list_head list __guarded_by(list_lock);
	spinlock_t list_lock;
	struct kobject kobj;
	const struct kset_uevent_ops *uevent_ops;
};

/* The top-level directories made by the driver core at start-up. */
extern struct kobject *kernel_kobj;
extern struct kobject *firmware_kobj;
extern struct kobject *hypervisor_kobj;

static inline const char *kobject_name(const struct kobject *kobj)
{
	return kobj->name;
}

static inline struct kset *to_kset(struct kobject *kobj)
{
	return kobj ? container_of(kobj, struct kset, kobj) : nullptr;
}

static inline struct kobj_type *get_ktype(struct kobject *kobj)
{
	return kobj->ktype;
}

__BEGIN_DECLS

__printf(2, 3) int kobject_set_name(struct kobject *kobj, const char *name, ...);
__printf(2, 0) int kobject_set_name_vargs(struct kobject *kobj, const char *fmt, va_list vargs);

void kobject_init(struct kobject *kobj, struct kobj_type *ktype);
__printf(3, 4) __must_check int kobject_add(struct kobject *kobj, struct kobject *parent, const char *fmt, ...);
__printf(4, 5) __must_check int kobject_init_and_add(struct kobject *kobj, struct kobj_type *ktype,
						     struct kobject *parent, const char *fmt, ...);
void kobject_del(struct kobject *kobj);

struct kobject *__must_check kobject_create(void);
struct kobject *__must_check kobject_create_and_add(const char *name, struct kobject *parent);

int __must_check kobject_rename(struct kobject *kobj, const char *new_name);
int __must_check kobject_move(struct kobject *kobj, struct kobject *new_parent);

struct kobject *kobject_get(struct kobject *kobj);
struct kobject *__must_check kobject_get_unless_zero(struct kobject *kobj);
void kobject_put(struct kobject *kobj);

const void *kobject_namespace(struct kobject *kobj);
void kobject_get_ownership(struct kobject *kobj, kuid_t *uid, kgid_t *gid);
char *kobject_get_path(struct kobject *kobj, gfp_t flag);

void kset_init(struct kset *kset);
int __must_check kset_register(struct kset *kset);
void kset_unregister(struct kset *kset);
struct kset *__must_check kset_create_and_add(const char *name, const struct kset_uevent_ops *u,
					      struct kobject *parent_kobj);
struct kobject *kset_find_obj(struct kset *kset, const char *name);

/* Uevents. */
int kobject_uevent(struct kobject *kobj, enum kobject_action action);
int kobject_uevent_env(struct kobject *kobj, enum kobject_action action, char *envp[]);
int kobject_synth_uevent(struct kobject *kobj, const char *buf, size_t count);
int kobject_action_type(const char *buf, size_t count, enum kobject_action *type, const char **args);
__printf(2, 3) int add_uevent_var(struct kobj_uevent_env *env, const char *format, ...);

__END_DECLS

static inline struct kset *kset_get(struct kset *k)
{
	return k ? to_kset(kobject_get(&k->kobj)) : nullptr;
}

static inline void kset_put(struct kset *k)
{
	kobject_put(&k->kobj);
}

#endif /* _NORVA_KOBJECT_H */
