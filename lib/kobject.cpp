// SPDX-License-Identifier: GPL-2.0
/*
 * Kobjects and ksets: naming, the path string, adding to and removing from
 * sysfs, reference counting and release, kset membership, and the registry
 * of namespace types.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/kasprintf.h>
#include <norva/kobject.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

extern "C" const void *kobject_namespace(struct kobject *kobj)
{
	const struct kobj_ns_type_operations *ns_ops = kobj_ns_ops(kobj);
	if (!ns_ops || ns_ops->type == KOBJ_NS_TYPE_NONE)
		return nullptr;
	return kobj->ktype->namespace_(kobj);
}

extern "C" void kobject_get_ownership(struct kobject *kobj, kuid_t *uid, kgid_t *gid)
{
	*uid = GLOBAL_ROOT_UID;
	*gid = GLOBAL_ROOT_GID;
	if (kobj->ktype->get_ownership)
		kobj->ktype->get_ownership(kobj, uid, gid);
}

static int populate_dir(struct kobject *kobj)
{
	struct kobj_type *t = get_ktype(kobj);
	if (t && t->default_attrs)
		for (int i = 0; t->default_attrs[i]; i++) {
			int error = sysfs_create_file(kobj, t->default_attrs[i]);
			if (error)
				return error;
		}
	return 0;
}

static int create_dir(struct kobject *kobj)
{
	int error = sysfs_create_dir_ns(kobj, kobject_namespace(kobj));
	if (error)
		return error;
	error = populate_dir(kobj);
	if (error) {
		sysfs_remove_dir(kobj);
		return error;
	}
	/* The directory lives until the kobject is deleted: keep a reference. */
	kernfs_get(kobj->sd);

	const struct kobj_ns_type_operations *ops = kobj_child_ns_ops(kobj);
	if (ops) {
		BUG_ON(ops->type <= KOBJ_NS_TYPE_NONE);
		BUG_ON(ops->type >= KOBJ_NS_TYPES);
		BUG_ON(!kobj_ns_type_registered(ops->type));
		sysfs_enable_ns(kobj->sd);
	}
	return 0;
}

static int get_kobj_path_length(struct kobject *kobj)
{
	int length = 1;
	struct kobject *parent = kobj;
	do {
		if (kobject_name(parent) == nullptr)
			return 0;
		length += strlen(kobject_name(parent)) + 1;
		parent = parent->parent;
	} while (parent);
	return length;
}

static void fill_kobj_path(struct kobject *kobj, char *path, int length)
{
	--length;
	for (struct kobject *parent = kobj; parent; parent = parent->parent) {
		int cur = strlen(kobject_name(parent));
		length -= cur;
		memcpy(path + length, kobject_name(parent), cur);
		*(path + --length) = '/';
	}
	pr_debug("kobject: '%s' (%p): %s: path = '%s'\n", kobject_name(kobj), kobj, __func__, path);
}

extern "C" char *kobject_get_path(struct kobject *kobj, gfp_t gfp_mask)
{
	int len = get_kobj_path_length(kobj);
	if (len == 0)
		return nullptr;
	char *path = (char *)kzalloc(len, gfp_mask);
	if (!path)
		return nullptr;
	fill_kobj_path(kobj, path, len);
	return path;
}
EXPORT_SYMBOL_GPL(kobject_get_path);

static void kobj_kset_join(struct kobject *kobj)
{
	if (!kobj->kset)
		return;
	kset_get(kobj->kset);
	nv::guard<spinlock_t> g(&kobj->kset->list_lock);
	list_add_tail(&kobj->entry, &kobj->kset->list);
}

static void kobj_kset_leave(struct kobject *kobj)
{
	if (!kobj->kset)
		return;
	{
		nv::guard<spinlock_t> g(&kobj->kset->list_lock);
		list_del_init(&kobj->entry);
	}
	kset_put(kobj->kset);
}

static void kobject_init_internal(struct kobject *kobj)
{
	if (!kobj)
		return;
	kref_init(&kobj->kref);
	INIT_LIST_HEAD(&kobj->entry);
	kobj->state_in_sysfs = 0;
	kobj->state_add_uevent_sent = 0;
	kobj->state_remove_uevent_sent = 0;
	kobj->state_initialized = 1;
}

static int kobject_add_internal(struct kobject *kobj)
{
	if (!kobj)
		return -ENOENT;
	if (!kobj->name || !kobj->name[0]) {
		WARN(1, "kobject: (%p): attempted to be registered with empty name!\n", kobj);
		return -EINVAL;
	}

	struct kobject *parent = kobject_get(kobj->parent);
	if (kobj->kset) {
		if (!parent)
			parent = kobject_get(&kobj->kset->kobj);
		kobj_kset_join(kobj);
		kobj->parent = parent;
	}

	pr_debug("kobject: '%s' (%p): %s: parent: '%s', set: '%s'\n", kobject_name(kobj), kobj, __func__,
		 parent ? kobject_name(parent) : "<NULL>", kobj->kset ? kobject_name(&kobj->kset->kobj) : "<NULL>");

	int error = create_dir(kobj);
	if (error) {
		kobj_kset_leave(kobj);
		kobject_put(parent);
		kobj->parent = nullptr;
		if (error == -EEXIST)
			pr_err("%s failed for %s with -EEXIST, don't try to register things with the same name in the same directory.\n",
			       __func__, kobject_name(kobj));
		else
			pr_err("%s failed for %s (error: %d parent: %s)\n", __func__, kobject_name(kobj), error,
			       parent ? kobject_name(parent) : "'none'");
	} else {
		kobj->state_in_sysfs = 1;
	}
	return error;
}

extern "C" int kobject_set_name_vargs(struct kobject *kobj, const char *fmt, va_list vargs)
{
	if (kobj->name && !fmt)
		return 0;

	const char *s = kvasprintf_const(GFP_KERNEL, fmt, vargs);
	if (!s)
		return -ENOMEM;

	/* '/' cannot be in a sysfs name: store it as '!'. */
	if (strchr(s, '/')) {
		char *t = kstrdup(s, GFP_KERNEL);
		kfree_const(s);
		if (!t)
			return -ENOMEM;
		strreplace(t, '/', '!');
		s = t;
	}
	kfree_const(kobj->name);
	kobj->name = s;
	return 0;
}

extern "C" int kobject_set_name(struct kobject *kobj, const char *fmt, ...)
{
	va_list vargs;
	va_start(vargs, fmt);
	int retval = kobject_set_name_vargs(kobj, fmt, vargs);
	va_end(vargs);
	return retval;
}
EXPORT_SYMBOL(kobject_set_name);

extern "C" void kobject_init(struct kobject *kobj, struct kobj_type *ktype)
{
	const char *err_str;
	if (!kobj) {
		err_str = "invalid kobject pointer!";
		goto error;
	}
	if (!ktype) {
		err_str = "must have a ktype to be initialized properly!\n";
		goto error;
	}
	if (kobj->state_initialized) {
		pr_err("kobject (%p): tried to init an initialized object, something is seriously wrong.\n", kobj);
		dump_stack();
	}
	kobject_init_internal(kobj);
	kobj->ktype = ktype;
	return;

error:
	pr_err("kobject (%p): %s\n", kobj, err_str);
	dump_stack();
}
EXPORT_SYMBOL(kobject_init);

static __printf(3, 0) int kobject_add_varg(struct kobject *kobj, struct kobject *parent, const char *fmt,
					   va_list vargs)
{
	int retval = kobject_set_name_vargs(kobj, fmt, vargs);
	if (retval) {
		pr_err("kobject: can not set name properly!\n");
		return retval;
	}
	kobj->parent = parent;
	return kobject_add_internal(kobj);
}

extern "C" int kobject_add(struct kobject *kobj, struct kobject *parent, const char *fmt, ...)
{
	if (!kobj)
		return -EINVAL;
	if (!kobj->state_initialized) {
		pr_err("kobject '%s' (%p): tried to add an uninitialized object, something is seriously wrong.\n",
		       kobject_name(kobj), kobj);
		dump_stack();
		return -EINVAL;
	}
	va_list args;
	va_start(args, fmt);
	int retval = kobject_add_varg(kobj, parent, fmt, args);
	va_end(args);
	return retval;
}
EXPORT_SYMBOL(kobject_add);

extern "C" int kobject_init_and_add(struct kobject *kobj, struct kobj_type *ktype, struct kobject *parent,
				    const char *fmt, ...)
{
	kobject_init(kobj, ktype);
	va_list args;
	va_start(args, fmt);
	int retval = kobject_add_varg(kobj, parent, fmt, args);
	va_end(args);
	return retval;
}
EXPORT_SYMBOL_GPL(kobject_init_and_add);

extern "C" int kobject_rename(struct kobject *kobj, const char *new_name)
{
	kobj = kobject_get(kobj);
	if (!kobj)
		return -EINVAL;
	int error = 0;
	char *devpath = nullptr, *devpath_string = nullptr;
	const char *name = nullptr;
	char *envp[2];

	if (!kobj->parent) {
		kobject_put(kobj);
		return -EINVAL;
	}
	devpath = kobject_get_path(kobj, GFP_KERNEL);
	if (!devpath) {
		error = -ENOMEM;
		goto out;
	}
	devpath_string = (char *)kmalloc(strlen(devpath) + 15, GFP_KERNEL);
	if (!devpath_string) {
		error = -ENOMEM;
		goto out;
	}
	sprintf(devpath_string, "DEVPATH_OLD=%s", devpath);
	envp[0] = devpath_string;
	envp[1] = nullptr;

	name = kstrdup_const(new_name, GFP_KERNEL);
	if (!name) {
		error = -ENOMEM;
		goto out;
	}
	error = sysfs_rename_dir_ns(kobj, new_name, kobject_namespace(kobj));
	if (error)
		goto out;

	/* Install the new name and free the old one. */
	{
		const char *old = kobj->name;
		kobj->name = name;
		name = old;
	}
	kobject_uevent_env(kobj, KOBJ_MOVE, envp);

out:
	kfree_const(name);
	kfree(devpath_string);
	kfree(devpath);
	kobject_put(kobj);
	return error;
}
EXPORT_SYMBOL_GPL(kobject_rename);

extern "C" int kobject_move(struct kobject *kobj, struct kobject *new_parent)
{
	kobj = kobject_get(kobj);
	if (!kobj)
		return -EINVAL;
	int error;
	struct kobject *old_parent;
	char *devpath = nullptr, *devpath_string = nullptr;
	char *envp[2];

	new_parent = kobject_get(new_parent);
	if (!new_parent && kobj->kset)
		new_parent = kobject_get(&kobj->kset->kobj);

	devpath = kobject_get_path(kobj, GFP_KERNEL);
	if (!devpath) {
		error = -ENOMEM;
		goto out;
	}
	devpath_string = (char *)kmalloc(strlen(devpath) + 15, GFP_KERNEL);
	if (!devpath_string) {
		error = -ENOMEM;
		goto out;
	}
	sprintf(devpath_string, "DEVPATH_OLD=%s", devpath);
	envp[0] = devpath_string;
	envp[1] = nullptr;
	error = sysfs_move_dir_ns(kobj, new_parent, kobject_namespace(kobj));
	if (error)
		goto out;
	old_parent = kobj->parent;
	kobj->parent = new_parent;
	new_parent = nullptr;
	kobject_put(old_parent);
	kobject_uevent_env(kobj, KOBJ_MOVE, envp);
out:
	kobject_put(new_parent);
	kobject_put(kobj);
	kfree(devpath_string);
	kfree(devpath);
	return error;
}
EXPORT_SYMBOL_GPL(kobject_move);

extern "C" void kobject_del(struct kobject *kobj)
{
	if (!kobj)
		return;
	struct kernfs_node *sd = kobj->sd;
	sysfs_remove_dir(kobj);
	kernfs_put(sd);

	kobj->state_in_sysfs = 0;
	kobj_kset_leave(kobj);
	kobject_put(kobj->parent);
	kobj->parent = nullptr;
}
EXPORT_SYMBOL(kobject_del);

extern "C" struct kobject *kobject_get(struct kobject *kobj)
{
	if (kobj) {
		if (!kobj->state_initialized)
			WARN(1, "kobject: '%s' (%p): is not initialized, yet kobject_get() is being called.\n",
			     kobject_name(kobj), kobj);
		kref_get(&kobj->kref);
	}
	return kobj;
}
EXPORT_SYMBOL(kobject_get);

extern "C" struct kobject *kobject_get_unless_zero(struct kobject *kobj)
{
	if (!kobj)
		return nullptr;
	if (!kref_get_unless_zero(&kobj->kref))
		kobj = nullptr;
	return kobj;
}

static void kobject_cleanup(struct kobject *kobj)
{
	struct kobj_type *t = get_ktype(kobj);
	const char *name = kobj->name;

	pr_debug("kobject: '%s' (%p): %s, parent %p\n", kobject_name(kobj), kobj, __func__, kobj->parent);
	if (t && !t->release)
		pr_debug("kobject: '%s' (%p): does not have a release() function, it is broken and must be fixed.\n",
			 kobject_name(kobj), kobj);

	/* Send "remove" if the caller did not. */
	if (kobj->state_add_uevent_sent && !kobj->state_remove_uevent_sent) {
		pr_debug("kobject: '%s' (%p): auto cleanup 'remove' event\n", kobject_name(kobj), kobj);
		kobject_uevent(kobj, KOBJ_REMOVE);
	}
	if (kobj->state_in_sysfs) {
		pr_debug("kobject: '%s' (%p): auto cleanup kobject_del\n", kobject_name(kobj), kobj);
		kobject_del(kobj);
	}
	if (t && t->release) {
		pr_debug("kobject: '%s' (%p): calling ktype release\n", kobject_name(kobj), kobj);
		t->release(kobj);
	}
	if (name) {
		pr_debug("kobject: '%s': free name\n", name);
		kfree_const(name);
	}
}

static void kobject_release(struct kref *kref)
{
	kobject_cleanup(container_of(kref, struct kobject, kref));
}

extern "C" void kobject_put(struct kobject *kobj)
{
	if (kobj) {
		if (!kobj->state_initialized)
			WARN(1, "kobject: '%s' (%p): is not initialized, yet kobject_put() is being called.\n",
			     kobject_name(kobj), kobj);
		kref_put(&kobj->kref, kobject_release);
	}
}
EXPORT_SYMBOL(kobject_put);

static void dynamic_kobj_release(struct kobject *kobj)
{
	pr_debug("kobject: (%p): %s\n", kobj, __func__);
	kfree(kobj);
}

static struct kobj_type dynamic_kobj_ktype = {
	.release = dynamic_kobj_release,
	.sysfs_ops = &kobj_sysfs_ops,
};

extern "C" struct kobject *kobject_create(void)
{
	struct kobject *kobj = (struct kobject *)kzalloc(sizeof(*kobj), GFP_KERNEL);
	if (!kobj)
		return nullptr;
	kobject_init(kobj, &dynamic_kobj_ktype);
	return kobj;
}

extern "C" struct kobject *kobject_create_and_add(const char *name, struct kobject *parent)
{
	struct kobject *kobj = kobject_create();
	if (!kobj)
		return nullptr;
	int retval = kobject_add(kobj, parent, "%s", name);
	if (retval) {
		pr_warn("%s: kobject_add error: %d\n", __func__, retval);
		kobject_put(kobj);
		kobj = nullptr;
	}
	return kobj;
}
EXPORT_SYMBOL_GPL(kobject_create_and_add);

extern "C" void kset_init(struct kset *k)
{
	kobject_init_internal(&k->kobj);
	{
		nv::guard<spinlock_t> g(&k->list_lock);
		INIT_LIST_HEAD(&k->list);
	}
}

static ssize_t kobj_attr_show(struct kobject *kobj, struct attribute *attr, char *buf)
{
	struct kobj_attribute *kattr = container_of(attr, struct kobj_attribute, attr);
	return kattr->show ? kattr->show(kobj, kattr, buf) : -EIO;
}

static ssize_t kobj_attr_store(struct kobject *kobj, struct attribute *attr, const char *buf, size_t count)
{
	struct kobj_attribute *kattr = container_of(attr, struct kobj_attribute, attr);
	return kattr->store ? kattr->store(kobj, kattr, buf, count) : -EIO;
}

const struct sysfs_ops kobj_sysfs_ops = {
	.show = kobj_attr_show,
	.store = kobj_attr_store,
};

extern "C" int kset_register(struct kset *k)
{
	if (!k)
		return -EINVAL;
	kset_init(k);
	int err = kobject_add_internal(&k->kobj);
	if (err)
		return err;
	kobject_uevent(&k->kobj, KOBJ_ADD);
	return 0;
}
EXPORT_SYMBOL(kset_register);

extern "C" void kset_unregister(struct kset *k)
{
	if (!k)
		return;
	kobject_del(&k->kobj);
	kobject_put(&k->kobj);
}
EXPORT_SYMBOL(kset_unregister);

extern "C" struct kobject *kset_find_obj(struct kset *kset, const char *name)
{
	nv::guard<spinlock_t> g(&kset->list_lock);
	struct kobject *k;
	list_for_each_entry(k, &kset->list, entry) {
		if (kobject_name(k) && !strcmp(kobject_name(k), name))
			return kobject_get_unless_zero(k);
	}
	return nullptr;
}
EXPORT_SYMBOL_GPL(kset_find_obj);

static void kset_release(struct kobject *kobj)
{
	struct kset *kset = container_of(kobj, struct kset, kobj);
	pr_debug("kobject: '%s' (%p): %s\n", kobject_name(kobj), kobj, __func__);
	kfree(kset);
}

static void kset_get_ownership(struct kobject *kobj, kuid_t *uid, kgid_t *gid)
{
	if (kobj->parent)
		kobject_get_ownership(kobj->parent, uid, gid);
}

static struct kobj_type kset_ktype = {
	.release = kset_release,
	.sysfs_ops = &kobj_sysfs_ops,
	.get_ownership = kset_get_ownership,
};

extern "C" struct kset *kset_create_and_add(const char *name, const struct kset_uevent_ops *uevent_ops,
					    struct kobject *parent_kobj)
{
	struct kset *kset = (struct kset *)kzalloc(sizeof(*kset), GFP_KERNEL);
	if (!kset)
		return nullptr;
	int retval = kobject_set_name(&kset->kobj, "%s", name);
	if (retval) {
		kfree(kset);
		return nullptr;
	}
	kset->uevent_ops = uevent_ops;
	kset->kobj.parent = parent_kobj;
	kset->kobj.ktype = &kset_ktype;
	kset->kobj.kset = nullptr;
	if (kset_register(kset)) {
		kfree_const(kset->kobj.name);
		kfree(kset);
		return nullptr;
	}
	return kset;
}
EXPORT_SYMBOL_GPL(kset_create_and_add);

static DEFINE_SPINLOCK(kobj_ns_type_lock);
static const struct kobj_ns_type_operations *kobj_ns_ops_tbl[KOBJ_NS_TYPES] __guarded_by(kobj_ns_type_lock);

extern "C" int kobj_ns_type_register(const struct kobj_ns_type_operations *ops)
{
	enum kobj_ns_type type = ops->type;
	nv::guard<spinlock_t> g(&kobj_ns_type_lock);
	if (type != KOBJ_NS_TYPE_NET)
		return -EINVAL;
	if (kobj_ns_ops_tbl[type])
		return -EBUSY;
	kobj_ns_ops_tbl[type] = ops;
	return 0;
}

extern "C" int kobj_ns_type_registered(enum kobj_ns_type type)
{
	nv::guard<spinlock_t> g(&kobj_ns_type_lock);
	return type > KOBJ_NS_TYPE_NONE && type < KOBJ_NS_TYPES && kobj_ns_ops_tbl[type] != nullptr;
}

extern "C" const struct kobj_ns_type_operations *kobj_child_ns_ops(struct kobject *parent)
{
	if (parent && parent->ktype && parent->ktype->child_ns_type)
		return parent->ktype->child_ns_type(parent);
	return nullptr;
}

extern "C" const struct kobj_ns_type_operations *kobj_ns_ops(struct kobject *kobj)
{
	return kobj_child_ns_ops(kobj->parent);
}

static const struct kobj_ns_type_operations *kobj_ns_valid(enum kobj_ns_type type)
	__requires(kobj_ns_type_lock)
{
	if (type > KOBJ_NS_TYPE_NONE && type < KOBJ_NS_TYPES)
		return kobj_ns_ops_tbl[type];
	return nullptr;
}

extern "C" bool kobj_ns_current_may_mount(enum kobj_ns_type type)
{
	nv::guard<spinlock_t> g(&kobj_ns_type_lock);
	const struct kobj_ns_type_operations *ops = kobj_ns_valid(type);
	return ops ? ops->current_may_mount() : true;
}

extern "C" void *kobj_ns_grab_current(enum kobj_ns_type type)
{
	nv::guard<spinlock_t> g(&kobj_ns_type_lock);
	const struct kobj_ns_type_operations *ops = kobj_ns_valid(type);
	return ops ? ops->grab_current_ns() : nullptr;
}

extern "C" const void *kobj_ns_netlink(enum kobj_ns_type type, struct sock *sk)
{
	nv::guard<spinlock_t> g(&kobj_ns_type_lock);
	const struct kobj_ns_type_operations *ops = kobj_ns_valid(type);
	return ops && ops->netlink_ns ? ops->netlink_ns(sk) : nullptr;
}

extern "C" const void *kobj_ns_initial(enum kobj_ns_type type)
{
	nv::guard<spinlock_t> g(&kobj_ns_type_lock);
	const struct kobj_ns_type_operations *ops = kobj_ns_valid(type);
	return ops && ops->initial_ns ? ops->initial_ns() : nullptr;
}

extern "C" void kobj_ns_drop(enum kobj_ns_type type, void *ns)
{
	nv::guard<spinlock_t> g(&kobj_ns_type_lock);
	const struct kobj_ns_type_operations *ops = kobj_ns_valid(type);
	if (ops && ops->drop_ns)
		ops->drop_ns(ns);
}
