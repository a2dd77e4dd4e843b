// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the device model, which is being built beside this code.
 *
 * Objects are counted (kobject_init/get/put run the type's release at the
 * last put, so character devices and device records are freed as they
 * must be), but nothing can be named or added to the model: names,
 * classes, class devices and device nodes fail with -ENOSYS, no class device is ever found, and
 * uevents and sysfs notifications have nobody to reach.
 */
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/kobject.h>
#include <norva/kref.h>
#include <norva/sysfs.h>

extern "C" {

__weak void kobject_init(struct kobject *kobj, struct kobj_type *ktype)
{
	kref_init(&kobj->kref);
	kobj->ktype = ktype;
	kobj->state_initialized = 1;
}

__weak int kobject_set_name(struct kobject *kobj, const char *name, ...)
{
	return -ENOSYS;
}

__weak struct kobject *kobject_get(struct kobject *kobj)
{
	if (kobj)
		kref_get(&kobj->kref);
	return kobj;
}

__weak struct kobject *kobject_get_unless_zero(struct kobject *kobj)
{
	if (kobj && !kref_get_unless_zero(&kobj->kref))
		kobj = nullptr;
	return kobj;
}

static void kobject_release(struct kref *kref)
{
	struct kobject *kobj = container_of(kref, struct kobject, kref);

	if (kobj->ktype && kobj->ktype->release)
		kobj->ktype->release(kobj);
}

__weak void kobject_put(struct kobject *kobj)
{
	if (kobj)
		kref_put(&kobj->kref, kobject_release);
}

__weak int kobject_uevent(struct kobject *kobj, enum kobject_action action)
{
	return -ENOSYS;
}

__weak void sysfs_notify(struct kobject *kobj, const char *dir, const char *attr) {}

static void device_release(struct kobject *kobj)
{
	struct device *dev = container_of(kobj, struct device, kobj);

	if (dev->release)
		dev->release(dev);
}

static struct kobj_type device_ktype = {
	.release = device_release,
};

__weak void device_initialize(struct device *dev)
{
	kobject_init(&dev->kobj, &device_ktype);
}

__weak int dev_set_name(struct device *dev, const char *name, ...)
{
	return -ENOSYS;
}

__weak int device_add(struct device *dev)
{
	return -ENOSYS;
}

__weak void device_del(struct device *dev) {}

__weak void put_device(struct device *dev)
{
	if (dev)
		kobject_put(&dev->kobj);
}

__weak struct device *device_create(struct class_ *cls, struct device *parent, dev_t devt,
				    void *drvdata, const char *fmt, ...)
{
	return (struct device *)ERR_PTR(-ENOSYS);
}

__weak struct device *device_create_with_groups(struct class_ *cls, struct device *parent,
						dev_t devt, void *drvdata,
						const struct attribute_group **groups,
						const char *fmt, ...)
{
	return (struct device *)ERR_PTR(-ENOSYS);
}

__weak void device_destroy(struct class_ *cls, dev_t devt) {}

__weak struct device *class_find_device(struct class_ *cls, struct device *start,
					const void *data,
					int (*match)(struct device *, const void *))
{
	return nullptr;
}

__weak struct class_ *__class_create(struct module *owner, const char *name,
				     struct lock_class_key *key)
{
	return (struct class_ *)ERR_PTR(-ENOSYS);
}

} /* extern "C" */
