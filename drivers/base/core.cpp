// SPDX-License-Identifier: GPL-2.0
/*
 * Devices: initialisation, naming, adding to and deleting from the device
 * hierarchy, their place in sysfs (glue directories of classes), release,
 * the uevent variables of devices, class devices and child iteration.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/delay.h>
#include <norva/kdev_t.h>
#include <norva/kstrtox.h>
#include <norva/sched.h>
#include <norva/of.h>
#include <norva/of_platform.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include <asm/page.h>
#include <norva/sprintf.h>

#include "base.h"

struct kset *devices_kset;
struct kobject *dev_kobj;
struct kobject *sysfs_dev_char_kobj;
struct kobject *sysfs_dev_block_kobj;
void (*platform_notify)(struct device *dev);
void (*platform_notify_remove)(struct device *dev);
static DEFINE_MUTEX(gdp_mutex);

#define to_dev_attr(_attr) container_of(_attr, struct device_attribute, attr)

static ssize_t dev_attr_show(struct kobject *kobj, struct attribute *attr, char *buf)
{
	struct device_attribute *dev_attr = to_dev_attr(attr);
	struct device *dev = kobj_to_dev(kobj);
	ssize_t ret = -EIO;
	if (dev_attr->show)
		ret = dev_attr->show(dev, dev_attr, buf);
	if (ret >= (ssize_t)PAGE_SIZE)
		printk("dev_attr_show: %pS returned bad count\n", dev_attr->show);
	return ret;
}

static ssize_t dev_attr_store(struct kobject *kobj, struct attribute *attr, const char *buf, size_t count)
{
	struct device_attribute *dev_attr = to_dev_attr(attr);
	struct device *dev = kobj_to_dev(kobj);
	return dev_attr->store ? dev_attr->store(dev, dev_attr, buf, count) : -EIO;
}

static const struct sysfs_ops dev_sysfs_ops = {
	.show = dev_attr_show,
	.store = dev_attr_store,
};

static void device_release(struct kobject *kobj)
{
	struct device *dev = kobj_to_dev(kobj);
	struct device_private *p = dev->p;

	devres_release_all(dev);
	if (dev->release)
		dev->release(dev);
	else if (dev->type && dev->type->release)
		dev->type->release(dev);
	else if (dev->class_ && dev->class_->dev_release)
		dev->class_->dev_release(dev);
	else
		WARN(1, KERN_ERR "Device '%s' does not have a release() function, it is broken and must be fixed.\n",
		     dev_name(dev));
	kfree(p);
}

static const void *device_namespace(struct kobject *kobj)
{
	struct device *dev = kobj_to_dev(kobj);
	if (dev->class_ && dev->class_->ns_type)
		return dev->class_->namespace_(dev);
	return nullptr;
}

static void device_get_ownership(struct kobject *kobj, kuid_t *uid, kgid_t *gid)
{
	struct device *dev = kobj_to_dev(kobj);
	if (dev->class_ && dev->class_->get_ownership)
		dev->class_->get_ownership(dev, uid, gid);
}

static struct kobj_type device_ktype = {
	.release = device_release,
	.sysfs_ops = &dev_sysfs_ops,
	.namespace_ = device_namespace,
	.get_ownership = device_get_ownership,
};

static int dev_uevent_filter(struct kset *kset, struct kobject *kobj)
{
	if (get_ktype(kobj) == &device_ktype) {
		struct device *dev = kobj_to_dev(kobj);
		if (dev->bus || dev->class_)
			return 1;
	}
	return 0;
}

static const char *dev_uevent_name(struct kset *kset, struct kobject *kobj)
{
	struct device *dev = kobj_to_dev(kobj);
	if (dev->bus)
		return dev->bus->name;
	if (dev->class_)
		return dev->class_->name;
	return nullptr;
}

static int dev_uevent(struct kset *kset, struct kobject *kobj, struct kobj_uevent_env *env)
{
	struct device *dev = kobj_to_dev(kobj);
	int retval = 0;

	if (MAJOR(dev->devt)) {
		const char *tmp;
		umode_t mode = 0;
		kuid_t uid = GLOBAL_ROOT_UID;
		kgid_t gid = GLOBAL_ROOT_GID;

		add_uevent_var(env, "MAJOR=%u", MAJOR(dev->devt));
		add_uevent_var(env, "MINOR=%u", MINOR(dev->devt));
		const char *name = device_get_devnode(dev, &mode, &uid, &gid, &tmp);
		if (name) {
			add_uevent_var(env, "DEVNAME=%s", name);
			if (mode)
				add_uevent_var(env, "DEVMODE=%#o", mode & 0777);
			if (!uid_eq(uid, GLOBAL_ROOT_UID))
				add_uevent_var(env, "DEVUID=%u", __kuid_val(uid));
			if (!gid_eq(gid, GLOBAL_ROOT_GID))
				add_uevent_var(env, "DEVGID=%u", __kgid_val(gid));
			kfree(tmp);
		}
	}
	if (dev->type && dev->type->name)
		add_uevent_var(env, "DEVTYPE=%s", dev->type->name);
	if (dev->driver)
		add_uevent_var(env, "DRIVER=%s", dev->driver->name);
	of_device_uevent(dev, env);

	if (dev->bus && dev->bus->uevent) {
		retval = dev->bus->uevent(dev, env);
		if (retval)
			pr_debug("device: '%s': %s: bus uevent() returned %d\n", dev_name(dev), __func__, retval);
	}
	if (dev->class_ && dev->class_->dev_uevent) {
		retval = dev->class_->dev_uevent(dev, env);
		if (retval)
			pr_debug("device: '%s': %s: class uevent() returned %d\n", dev_name(dev), __func__, retval);
	}
	if (dev->type && dev->type->uevent) {
		retval = dev->type->uevent(dev, env);
		if (retval)
			pr_debug("device: '%s': %s: dev_type uevent() returned %d\n", dev_name(dev), __func__, retval);
	}
	return retval;
}

static const struct kset_uevent_ops device_uevent_ops = {
	.filter = dev_uevent_filter,
	.name = dev_uevent_name,
	.uevent = dev_uevent,
};

static ssize_t uevent_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct kobject *top_kobj = &dev->kobj;
	while (!top_kobj->kset && top_kobj->parent)
		top_kobj = top_kobj->parent;
	if (!top_kobj->kset)
		return 0;
	struct kset *kset = top_kobj->kset;
	if (!kset->uevent_ops || !kset->uevent_ops->uevent)
		return 0;
	if (kset->uevent_ops->filter && !kset->uevent_ops->filter(kset, &dev->kobj))
		return 0;

	struct kobj_uevent_env *env = (struct kobj_uevent_env *)kzalloc(sizeof(*env), GFP_KERNEL);
	if (!env)
		return -ENOMEM;
	size_t count = 0;
	if (!kset->uevent_ops->uevent(kset, &dev->kobj, env))
		for (int i = 0; i < env->envp_idx; i++)
			count += sprintf(&buf[count], "%s\n", env->envp[i]);
	kfree(env);
	return count;
}

static ssize_t uevent_store(struct device *dev, struct device_attribute *attr, const char *buf, size_t count)
{
	int rc = kobject_synth_uevent(&dev->kobj, buf, count);
	if (rc) {
		dev_err(dev, "uevent: failed to send synthetic uevent\n");
		return rc;
	}
	return count;
}
static DEVICE_ATTR_RW(uevent);

static ssize_t dev_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%u:%u\n", MAJOR(dev->devt), MINOR(dev->devt));
}
static DEVICE_ATTR_RO(dev);

static DEFINE_MUTEX(device_hotplug_lock);

/* The lock operations themselves: the lock is held across the caller's section. */
extern "C" void lock_device_hotplug(void) __no_thread_safety_analysis
{
	mutex_lock(&device_hotplug_lock);
}

extern "C" void unlock_device_hotplug(void) __no_thread_safety_analysis
{
	mutex_unlock(&device_hotplug_lock);
}

extern "C" int lock_device_hotplug_sysfs(void) __no_thread_safety_analysis
{
	if (mutex_trylock(&device_hotplug_lock))
		return 0;
	/* Avoid busy looping (5 ms of sleep should do). */
	msleep(5);
	set_tsk_thread_flag(current, TIF_SIGPENDING);
	return -ERESTARTNOINTR;
}

static bool device_supports_offline(struct device *dev)
{
	return dev->bus && dev->bus->offline && dev->bus->online;
}

static int device_check_offline(struct device *dev, void *not_used)
{
	int ret = device_for_each_child(dev, nullptr, device_check_offline);
	if (ret)
		return ret;
	return device_supports_offline(dev) && !dev->offline ? -EBUSY : 0;
}

extern "C" int device_offline(struct device *dev)
{
	if (dev->offline_disabled)
		return -EPERM;
	int ret = device_for_each_child(dev, nullptr, device_check_offline);
	if (ret)
		return ret;

	device_lock(dev);
	if (device_supports_offline(dev)) {
		if (dev->offline) {
			ret = 1;
		} else {
			ret = dev->bus->offline(dev);
			if (!ret) {
				kobject_uevent(&dev->kobj, KOBJ_OFFLINE);
				dev->offline = true;
			}
		}
	}
	device_unlock(dev);
	return ret;
}

extern "C" int device_online(struct device *dev)
{
	int ret = 0;
	device_lock(dev);
	if (device_supports_offline(dev)) {
		if (dev->offline) {
			ret = dev->bus->online(dev);
			if (!ret) {
				kobject_uevent(&dev->kobj, KOBJ_ONLINE);
				dev->offline = false;
			}
		} else {
			ret = 1;
		}
	}
	device_unlock(dev);
	return ret;
}

static ssize_t online_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	device_lock(dev);
	bool val = !dev->offline;
	device_unlock(dev);
	return sprintf(buf, "%u\n", val);
}

static ssize_t online_store(struct device *dev, struct device_attribute *attr, const char *buf, size_t count)
{
	bool val;
	int ret = kstrtobool(buf, &val);
	if (ret < 0)
		return ret;
	ret = lock_device_hotplug_sysfs();
	if (ret)
		return ret;
	ret = val ? device_online(dev) : device_offline(dev);
	unlock_device_hotplug();
	return ret < 0 ? ret : count;
}
static DEVICE_ATTR_RW(online);

extern "C" void device_initialize(struct device *dev)
{
	dev->kobj.kset = devices_kset;
	kobject_init(&dev->kobj, &device_ktype);
	INIT_LIST_HEAD(&dev->dma_pools);
	mutex_init(&dev->mutex);
	spin_lock_init(&dev->devres_lock);
	{
		nv::guard<spinlock_t> g(&dev->devres_lock);
		INIT_LIST_HEAD(&dev->devres_head);
	}
	INIT_LIST_HEAD(&dev->msi_list);
	INIT_LIST_HEAD(&dev->links.consumers);
	INIT_LIST_HEAD(&dev->links.suppliers);
	dev->links.status = DL_DEV_NO_DRIVER;
}
EXPORT_SYMBOL_GPL(device_initialize);

extern "C" struct kobject *virtual_device_parent(struct device *dev)
{
	static struct kobject *virtual_dir = nullptr;
	if (!virtual_dir)
		virtual_dir = kobject_create_and_add("virtual", &devices_kset->kobj);
	return virtual_dir;
}

struct class_dir {
	struct kobject kobj;
	struct class_ *class_;
};
#define to_class_dir(obj) container_of(obj, struct class_dir, kobj)

static void class_dir_release(struct kobject *kobj)
{
	kfree(to_class_dir(kobj));
}

static const struct kobj_ns_type_operations *class_dir_child_ns_type(struct kobject *kobj)
{
	return to_class_dir(kobj)->class_->ns_type;
}

static struct kobj_type class_dir_ktype = {
	.release = class_dir_release,
	.sysfs_ops = &kobj_sysfs_ops,
	.child_ns_type = class_dir_child_ns_type,
};

static struct kobject *class_dir_create_and_add(struct class_ *cls, struct kobject *parent_kobj)
{
	struct class_dir *dir = (struct class_dir *)kzalloc(sizeof(*dir), GFP_KERNEL);
	if (!dir)
		return (struct kobject *)ERR_PTR(-ENOMEM);
	dir->class_ = cls;
	kobject_init(&dir->kobj, &class_dir_ktype);
	dir->kobj.kset = &cls->p->glue_dirs;
	int retval = kobject_add(&dir->kobj, parent_kobj, "%s", cls->name);
	if (retval < 0) {
		kobject_put(&dir->kobj);
		return (struct kobject *)ERR_PTR(retval);
	}
	return &dir->kobj;
}

static struct kobject *get_device_parent(struct device *dev, struct device *parent)
{
	if (dev->class_) {
		struct kobject *kobj = nullptr;
		struct kobject *parent_kobj;

		if (parent == nullptr)
			parent_kobj = virtual_device_parent(dev);
		else if (parent->class_ && !dev->class_->ns_type)
			return &parent->kobj;
		else
			parent_kobj = &parent->kobj;

		nv::guard<struct mutex> g(&gdp_mutex);
		/* Find our class directory under the parent and reference it. */
		{
			nv::guard<spinlock_t> lg(&dev->class_->p->glue_dirs.list_lock);
			struct kobject *k;
			list_for_each_entry(k, &dev->class_->p->glue_dirs.list, entry)
				if (k->parent == parent_kobj) {
					kobj = kobject_get(k);
					break;
				}
		}
		if (kobj)
			return kobj;
		return class_dir_create_and_add(dev->class_, parent_kobj);
	}
	if (parent)
		return &parent->kobj;
	if (dev->bus && dev->bus->dev_root)
		return &dev->bus->dev_root->kobj;
	return nullptr;
}

static inline bool live_in_glue_dir(struct kobject *kobj, struct device *dev)
{
	return kobj && dev->class_ && kobj->kset == &dev->class_->p->glue_dirs;
}

static inline struct kobject *get_glue_dir(struct device *dev)
{
	return dev->kobj.parent;
}

static void cleanup_glue_dir(struct device *dev, struct kobject *glue_dir)
{
	if (!live_in_glue_dir(glue_dir, dev))
		return;
	nv::guard<struct mutex> g(&gdp_mutex);
	/* The last member gone: the directory goes with the last reference. */
	bool empty = !glue_dir->sd || !glue_dir->sd->dir.subdirs;
	if (empty && kref_read(&glue_dir->kref) == 1)
		kobject_del(glue_dir);
	kobject_put(glue_dir);
}

static int device_add_class_symlinks(struct device *dev)
{
	int error;
	if (!dev->class_)
		return 0;
	error = sysfs_create_link(&dev->kobj, &dev->class_->p->subsys.kobj, "subsystem");
	if (error)
		return error;
	if (dev->parent) {
		error = sysfs_create_link(&dev->kobj, &dev->parent->kobj, "device");
		if (error)
			goto out_subsys;
	}
	error = sysfs_create_link(&dev->class_->p->subsys.kobj, &dev->kobj, dev_name(dev));
	if (error)
		goto out_device;
	return 0;
out_device:
	if (dev->parent)
		sysfs_remove_link(&dev->kobj, "device");
out_subsys:
	sysfs_remove_link(&dev->kobj, "subsystem");
	return error;
}

static void device_remove_class_symlinks(struct device *dev)
{
	if (!dev->class_)
		return;
	if (dev->parent)
		sysfs_remove_link(&dev->kobj, "device");
	sysfs_remove_link(&dev->kobj, "subsystem");
	sysfs_delete_link(&dev->class_->p->subsys.kobj, &dev->kobj, dev_name(dev));
}

extern "C" int dev_set_name(struct device *dev, const char *fmt, ...)
{
	va_list vargs;
	va_start(vargs, fmt);
	int err = kobject_set_name_vargs(&dev->kobj, fmt, vargs);
	va_end(vargs);
	return err;
}
EXPORT_SYMBOL_GPL(dev_set_name);

static struct kobject *device_to_dev_kobj(struct device *dev)
{
	if (dev->class_)
		return dev->class_->dev_kobj;
	return sysfs_dev_char_kobj;
}

static int device_create_sys_dev_entry(struct device *dev)
{
	struct kobject *kobj = device_to_dev_kobj(dev);
	if (!kobj)
		return 0;
	char devt_str[15];
	snprintf(devt_str, sizeof(devt_str), "%u:%u", MAJOR(dev->devt), MINOR(dev->devt));
	return sysfs_create_link(kobj, &dev->kobj, devt_str);
}

static void device_remove_sys_dev_entry(struct device *dev)
{
	struct kobject *kobj = device_to_dev_kobj(dev);
	if (kobj) {
		char devt_str[15];
		snprintf(devt_str, sizeof(devt_str), "%u:%u", MAJOR(dev->devt), MINOR(dev->devt));
		sysfs_remove_link(kobj, devt_str);
	}
}

static int device_add_attrs(struct device *dev)
{
	struct class_ *cls = dev->class_;
	const struct device_type *type = dev->type;
	int error;

	if (cls) {
		error = device_add_groups(dev, cls->dev_groups);
		if (error)
			return error;
	}
	if (type) {
		error = device_add_groups(dev, type->groups);
		if (error)
			goto err_remove_class_groups;
	}
	error = device_add_groups(dev, dev->groups);
	if (error)
		goto err_remove_type_groups;
	if (device_supports_offline(dev) && !dev->offline_disabled) {
		error = device_create_file(dev, &dev_attr_online);
		if (error)
			goto err_remove_dev_groups;
	}
	return 0;

err_remove_dev_groups:
	device_remove_groups(dev, dev->groups);
err_remove_type_groups:
	if (type)
		device_remove_groups(dev, type->groups);
err_remove_class_groups:
	if (cls)
		device_remove_groups(dev, cls->dev_groups);
	return error;
}

static void device_remove_attrs(struct device *dev)
{
	device_remove_file(dev, &dev_attr_online);
	device_remove_groups(dev, dev->groups);
	if (dev->type)
		device_remove_groups(dev, dev->type->groups);
	if (dev->class_)
		device_remove_groups(dev, dev->class_->dev_groups);
}

static void klist_children_get(struct klist_node *n)
{
	get_device(to_device_private_parent(n)->device);
}

static void klist_children_put(struct klist_node *n)
{
	put_device(to_device_private_parent(n)->device);
}

static int device_private_init(struct device *dev)
{
	dev->p = (struct device_private *)kzalloc(sizeof(*dev->p), GFP_KERNEL);
	if (!dev->p)
		return -ENOMEM;
	dev->p->device = dev;
	klist_init(&dev->p->klist_children, klist_children_get, klist_children_put);
	INIT_LIST_HEAD(&dev->p->deferred_probe);
	return 0;
}

extern "C" int device_add(struct device *dev)
{
	struct device *parent;
	struct kobject *kobj;
	struct class_interface *class_intf;
	int error = -EINVAL;
	struct kobject *glue_dir = nullptr;

	dev = get_device(dev);
	if (!dev)
		goto done;

	if (!dev->p) {
		error = device_private_init(dev);
		if (error)
			goto done;
	}

	if (dev->init_name) {
		dev_set_name(dev, "%s", dev->init_name);
		dev->init_name = nullptr;
	}
	if (!dev_name(dev) && dev->bus && dev->bus->dev_name)
		dev_set_name(dev, "%s%u", dev->bus->dev_name, dev->id);
	if (!dev_name(dev)) {
		error = -EINVAL;
		goto name_error;
	}

	pr_debug("device: '%s': %s\n", dev_name(dev), __func__);

	parent = get_device(dev->parent);
	kobj = get_device_parent(dev, parent);
	if (IS_ERR(kobj)) {
		error = PTR_ERR(kobj);
		goto parent_error;
	}
	if (kobj)
		dev->kobj.parent = kobj;

	error = kobject_add(&dev->kobj, dev->kobj.parent, nullptr);
	if (error) {
		glue_dir = get_glue_dir(dev);
		goto Error;
	}

	if (platform_notify)
		platform_notify(dev);

	error = device_create_file(dev, &dev_attr_uevent);
	if (error)
		goto attrError;
	error = device_add_class_symlinks(dev);
	if (error)
		goto SymlinkError;
	error = device_add_attrs(dev);
	if (error)
		goto AttrsError;
	error = bus_add_device(dev);
	if (error)
		goto BusError;

	if (MAJOR(dev->devt)) {
		error = device_create_file(dev, &dev_attr_dev);
		if (error)
			goto DevAttrError;
		error = device_create_sys_dev_entry(dev);
		if (error)
			goto SysEntryError;
		/* A node that cannot be made does not stop the device. */
		devtmpfs_create_node(dev);
	}

	if (dev->bus)
		blocking_notifier_call_chain(&dev->bus->p->bus_notifier, BUS_EVENT_ADD_DEVICE, dev);

	kobject_uevent(&dev->kobj, KOBJ_ADD);
	bus_probe_device(dev);
	if (parent)
		klist_add_tail(&dev->p->knode_parent, &parent->p->klist_children);

	if (dev->class_) {
		nv::guard<struct mutex> g(&dev->class_->p->mutex);
		klist_add_tail(&dev->knode_class, &dev->class_->p->klist_devices);
		list_for_each_entry(class_intf, &dev->class_->p->interfaces, node)
			if (class_intf->add_dev)
				class_intf->add_dev(dev, class_intf);
	}
done:
	put_device(dev);
	return error;

SysEntryError:
	if (MAJOR(dev->devt))
		device_remove_file(dev, &dev_attr_dev);
DevAttrError:
	bus_remove_device(dev);
BusError:
	device_remove_attrs(dev);
AttrsError:
	device_remove_class_symlinks(dev);
SymlinkError:
	device_remove_file(dev, &dev_attr_uevent);
attrError:
	kobject_uevent(&dev->kobj, KOBJ_REMOVE);
	glue_dir = get_glue_dir(dev);
	kobject_del(&dev->kobj);
Error:
	cleanup_glue_dir(dev, glue_dir);
parent_error:
	put_device(parent);
name_error:
	kfree(dev->p);
	dev->p = nullptr;
	goto done;
}
EXPORT_SYMBOL_GPL(device_add);

extern "C" int device_register(struct device *dev)
{
	device_initialize(dev);
	return device_add(dev);
}
EXPORT_SYMBOL_GPL(device_register);

extern "C" struct device *get_device(struct device *dev)
{
	return dev ? kobj_to_dev(kobject_get(&dev->kobj)) : nullptr;
}
EXPORT_SYMBOL_GPL(get_device);

extern "C" void put_device(struct device *dev)
{
	if (dev)
		kobject_put(&dev->kobj);
}
EXPORT_SYMBOL_GPL(put_device);

extern "C" bool kill_device(struct device *dev)
{
	if (dev->p->dead)
		return false;
	dev->p->dead = true;
	return true;
}

extern "C" void device_del(struct device *dev)
{
	struct device *parent = dev->parent;
	struct kobject *glue_dir = nullptr;
	struct class_interface *class_intf;

	device_lock(dev);
	kill_device(dev);
	device_unlock(dev);

	if (dev->bus)
		blocking_notifier_call_chain(&dev->bus->p->bus_notifier, BUS_EVENT_DEL_DEVICE, dev);
	if (parent)
		klist_del(&dev->p->knode_parent);
	if (MAJOR(dev->devt)) {
		devtmpfs_delete_node(dev);
		device_remove_sys_dev_entry(dev);
		device_remove_file(dev, &dev_attr_dev);
	}
	if (dev->class_) {
		device_remove_class_symlinks(dev);
		nv::guard<struct mutex> g(&dev->class_->p->mutex);
		list_for_each_entry(class_intf, &dev->class_->p->interfaces, node)
			if (class_intf->remove_dev)
				class_intf->remove_dev(dev, class_intf);
		klist_del(&dev->knode_class);
	}
	device_remove_file(dev, &dev_attr_uevent);
	device_remove_attrs(dev);
	bus_remove_device(dev);
	driver_deferred_probe_del(dev);

	if (platform_notify_remove)
		platform_notify_remove(dev);
	if (dev->bus)
		blocking_notifier_call_chain(&dev->bus->p->bus_notifier, BUS_EVENT_REMOVED_DEVICE, dev);
	kobject_uevent(&dev->kobj, KOBJ_REMOVE);
	glue_dir = get_glue_dir(dev);
	kobject_del(&dev->kobj);
	cleanup_glue_dir(dev, glue_dir);
	put_device(parent);
}
EXPORT_SYMBOL_GPL(device_del);

extern "C" void device_unregister(struct device *dev)
{
	pr_debug("device: '%s': %s\n", dev_name(dev), __func__);
	device_del(dev);
	put_device(dev);
}
EXPORT_SYMBOL_GPL(device_unregister);

extern "C" const char *device_get_devnode(struct device *dev, umode_t *mode, kuid_t *uid, kgid_t *gid,
					  const char **tmp)
{
	char *s;
	*tmp = nullptr;
	if (dev->type && dev->type->devnode) {
		*tmp = dev->type->devnode(dev, mode, uid, gid);
		if (*tmp)
			return *tmp;
	}
	if (dev->class_ && dev->class_->devnode) {
		*tmp = dev->class_->devnode(dev, mode);
		if (*tmp)
			return *tmp;
	}
	if (strchr(dev_name(dev), '!') == nullptr)
		return dev_name(dev);
	s = kstrdup(dev_name(dev), GFP_KERNEL);
	if (!s)
		return nullptr;
	strreplace(s, '!', '/');
	return *tmp = s;
}

static struct device *next_device(struct klist_iter *i)
{
	struct klist_node *n = klist_next(i);
	return n ? to_device_private_parent(n)->device : nullptr;
}

static struct device *prev_device(struct klist_iter *i)
{
	struct klist_node *n = klist_prev(i);
	return n ? to_device_private_parent(n)->device : nullptr;
}

extern "C" int device_for_each_child(struct device *parent, void *data, int (*fn)(struct device *dev, void *data))
{
	struct klist_iter i;
	struct device *child;
	int error = 0;
	if (!parent->p)
		return 0;
	klist_iter_init(&parent->p->klist_children, &i);
	while (!error && (child = next_device(&i)))
		error = fn(child, data);
	klist_iter_exit(&i);
	return error;
}
EXPORT_SYMBOL_GPL(device_for_each_child);

extern "C" int device_for_each_child_reverse(struct device *parent, void *data,
					     int (*fn)(struct device *dev, void *data))
{
	struct klist_iter i;
	struct device *child;
	int error = 0;
	if (!parent->p)
		return 0;
	klist_iter_init(&parent->p->klist_children, &i);
	while (!error && (child = prev_device(&i)))
		error = fn(child, data);
	klist_iter_exit(&i);
	return error;
}

extern "C" struct device *device_find_child(struct device *parent, void *data,
					    int (*match)(struct device *dev, void *data))
{
	struct klist_iter i;
	struct device *child;
	if (!parent || !parent->p)
		return nullptr;
	klist_iter_init(&parent->p->klist_children, &i);
	while ((child = next_device(&i)))
		if (match(child, data) && get_device(child))
			break;
	klist_iter_exit(&i);
	return child;
}
EXPORT_SYMBOL_GPL(device_find_child);

extern "C" int device_rename(struct device *dev, const char *new_name)
{
	struct kobject *kobj = &dev->kobj;
	dev = get_device(dev);
	if (!dev)
		return -EINVAL;
	dev_dbg(dev, "renaming to %s\n", new_name);
	int error = 0;
	char *old_device_name = kstrdup(dev_name(dev), GFP_KERNEL);
	if (!old_device_name) {
		error = -ENOMEM;
		goto out;
	}
	if (dev->class_) {
		error = sysfs_rename_link_ns(&dev->class_->p->subsys.kobj, kobj, old_device_name, new_name,
					     kobject_namespace(kobj));
		if (error)
			goto out;
	}
	error = kobject_rename(kobj, new_name);
out:
	put_device(dev);
	kfree(old_device_name);
	return error;
}
EXPORT_SYMBOL_GPL(device_rename);

/* Reorders the system-wide device list; the power-management list comes with its subsystem. */
static void devices_kset_move(struct device *dev, struct device *anchor, enum dpm_order dpm_order)
{
	nv::guard<spinlock_t> g(&devices_kset->list_lock);
	switch (dpm_order) {
	case DPM_ORDER_DEV_AFTER_PARENT:
		pr_debug("devices_kset: Moving %s after %s\n", dev_name(dev), dev_name(anchor));
		list_move(&dev->kobj.entry, &anchor->kobj.entry);
		break;
	case DPM_ORDER_PARENT_BEFORE_DEV:
		pr_debug("devices_kset: Moving %s before %s\n", dev_name(anchor), dev_name(dev));
		list_move_tail(&anchor->kobj.entry, &dev->kobj.entry);
		break;
	case DPM_ORDER_DEV_LAST:
		pr_debug("devices_kset: Moving %s to end of list\n", dev_name(dev));
		list_move_tail(&dev->kobj.entry, &devices_kset->list);
		break;
	case DPM_ORDER_NONE:
		break;
	}
}

extern "C" int device_move(struct device *dev, struct device *new_parent, enum dpm_order dpm_order)
{
	int error;
	struct device *old_parent;
	struct kobject *new_parent_kobj, *old_kobj;

	dev = get_device(dev);
	if (!dev)
		return -EINVAL;

	new_parent = get_device(new_parent);
	new_parent_kobj = get_device_parent(dev, new_parent);
	if (IS_ERR(new_parent_kobj)) {
		error = PTR_ERR(new_parent_kobj);
		put_device(new_parent);
		goto out;
	}

	pr_debug("device: '%s': %s: moving to '%s'\n", dev_name(dev), __func__,
		 new_parent ? dev_name(new_parent) : "<NULL>");
	old_kobj = dev->kobj.parent;
	error = kobject_move(&dev->kobj, new_parent_kobj);
	if (error) {
		cleanup_glue_dir(dev, new_parent_kobj);
		put_device(new_parent);
		goto out;
	}
	old_parent = dev->parent;
	dev->parent = new_parent;
	if (old_parent)
		klist_remove(&dev->p->knode_parent);
	if (new_parent)
		klist_add_tail(&dev->p->knode_parent, &new_parent->p->klist_children);
	if (dev->class_) {
		if (old_parent)
			sysfs_remove_link(&dev->kobj, "device");
		if (new_parent) {
			error = sysfs_create_link(&dev->kobj, &new_parent->kobj, "device");
			if (error) {
				/* Put everything back as it was. */
				if (old_parent && sysfs_create_link(&dev->kobj, &old_parent->kobj, "device"))
					pr_warn("device: '%s': cannot restore its device link\n", dev_name(dev));
				if (!kobject_move(&dev->kobj, old_kobj)) {
					klist_remove(&dev->p->knode_parent);
					dev->parent = old_parent;
					if (old_parent)
						klist_add_tail(&dev->p->knode_parent, &old_parent->p->klist_children);
					cleanup_glue_dir(dev, new_parent_kobj);
					put_device(new_parent);
				} else {
					/* Still under the new parent: that reference stays, the old one goes. */
					put_device(old_parent);
				}
				goto out;
			}
		}
	}
	if (new_parent)
		devices_kset_move(dev, new_parent, dpm_order);
	else if (dpm_order == DPM_ORDER_DEV_LAST)
		devices_kset_move(dev, nullptr, dpm_order);
	/* The class directory left behind goes when it was the device's last. */
	cleanup_glue_dir(dev, old_kobj);
	put_device(old_parent);
out:
	put_device(dev);
	return error;
}

static void device_create_release(struct device *dev)
{
	pr_debug("device: '%s': %s\n", dev_name(dev), __func__);
	kfree(dev);
}

extern "C" struct device *device_create_groups_vargs(struct class_ *cls, struct device *parent, dev_t devt,
						     void *drvdata, const struct attribute_group **groups,
						     const char *fmt, va_list args)
{
	if (IS_ERR_OR_NULL(cls))
		return (struct device *)ERR_PTR(-ENODEV);
	struct device *dev = (struct device *)kzalloc(sizeof(*dev), GFP_KERNEL);
	if (!dev)
		return (struct device *)ERR_PTR(-ENOMEM);
	device_initialize(dev);
	dev->devt = devt;
	dev->class_ = cls;
	dev->parent = parent;
	dev->groups = groups;
	dev->release = device_create_release;
	dev_set_drvdata(dev, drvdata);

	int retval = kobject_set_name_vargs(&dev->kobj, fmt, args);
	if (!retval)
		retval = device_add(dev);
	if (retval) {
		put_device(dev);
		return (struct device *)ERR_PTR(retval);
	}
	return dev;
}

extern "C" struct device *device_create_vargs(struct class_ *cls, struct device *parent, dev_t devt,
					      void *drvdata, const char *fmt, va_list args)
{
	return device_create_groups_vargs(cls, parent, devt, drvdata, nullptr, fmt, args);
}

extern "C" struct device *device_create(struct class_ *cls, struct device *parent, dev_t devt, void *drvdata,
					const char *fmt, ...)
{
	va_list vargs;
	va_start(vargs, fmt);
	struct device *dev = device_create_vargs(cls, parent, devt, drvdata, fmt, vargs);
	va_end(vargs);
	return dev;
}
EXPORT_SYMBOL_GPL(device_create);

extern "C" struct device *device_create_with_groups(struct class_ *cls, struct device *parent, dev_t devt,
						    void *drvdata, const struct attribute_group **groups,
						    const char *fmt, ...)
{
	va_list vargs;
	va_start(vargs, fmt);
	struct device *dev = device_create_groups_vargs(cls, parent, devt, drvdata, groups, fmt, vargs);
	va_end(vargs);
	return dev;
}

static int __match_devt(struct device *dev, const void *data)
{
	return dev->devt == *(const dev_t *)data;
}

extern "C" void device_destroy(struct class_ *cls, dev_t devt)
{
	struct device *dev = class_find_device(cls, nullptr, &devt, __match_devt);
	if (dev) {
		put_device(dev);
		device_unregister(dev);
	}
}
EXPORT_SYMBOL_GPL(device_destroy);

static inline bool fwnode_is_primary(struct fwnode_handle *fwnode)
{
	return fwnode && !IS_ERR(fwnode->secondary);
}

extern "C" void set_primary_fwnode(struct device *dev, struct fwnode_handle *fwnode)
{
	struct fwnode_handle *fn = dev->fwnode;
	if (fwnode) {
		/* The device's secondary moves under the new primary. */
		if (fwnode_is_primary(fn))
			fn = fn->secondary;
		if (fn) {
			WARN_ON(fwnode->secondary);
			fwnode->secondary = fn;
		}
		dev->fwnode = fwnode;
	} else if (fwnode_is_primary(fn)) {
		dev->fwnode = fn->secondary;
		if (!(dev->parent && fn == dev->parent->fwnode))
			fn->secondary = nullptr;
	} else {
		dev->fwnode = nullptr;
	}
}
EXPORT_SYMBOL_GPL(set_primary_fwnode);

extern "C" void set_secondary_fwnode(struct device *dev, struct fwnode_handle *fwnode)
{
	if (fwnode)
		fwnode->secondary = (struct fwnode_handle *)ERR_PTR(-ENODEV);
	if (fwnode_is_primary(dev->fwnode))
		dev->fwnode->secondary = fwnode;
	else
		dev->fwnode = fwnode;
}
EXPORT_SYMBOL_GPL(set_secondary_fwnode);

extern "C" void device_set_of_node_from_dev(struct device *dev, const struct device *dev2)
{
	dev->of_node = dev2->of_node;
	dev->of_node_reused = true;
}

extern "C" int devices_init(void)
{
	devices_kset = kset_create_and_add("devices", &device_uevent_ops, nullptr);
	if (!devices_kset)
		return -ENOMEM;
	dev_kobj = kobject_create_and_add("dev", nullptr);
	if (!dev_kobj)
		goto dev_kobj_err;
	sysfs_dev_block_kobj = kobject_create_and_add("block", dev_kobj);
	if (!sysfs_dev_block_kobj)
		goto block_kobj_err;
	sysfs_dev_char_kobj = kobject_create_and_add("char", dev_kobj);
	if (!sysfs_dev_char_kobj)
		goto char_kobj_err;
	return 0;

char_kobj_err:
	kobject_put(sysfs_dev_block_kobj);
block_kobj_err:
	kobject_put(dev_kobj);
dev_kobj_err:
	kset_unregister(devices_kset);
	return -ENOMEM;
}
