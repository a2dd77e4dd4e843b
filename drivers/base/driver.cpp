// SPDX-License-Identifier: GPL-2.0
/* Drivers: registration, lookup, their bound devices and attribute files. */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/printk.h>

#include "base.h"

static struct device *next_device(struct klist_iter *i)
{
	struct klist_node *n = klist_next(i);
	return n ? to_device_private_driver(n)->device : nullptr;
}

extern "C" int driver_for_each_device(struct device_driver *drv, struct device *start, void *data,
				      int (*fn)(struct device *, void *))
{
	if (!drv)
		return -EINVAL;
	struct klist_iter i;
	struct device *dev;
	int error = 0;
	klist_iter_init_node(&drv->p->klist_devices, &i, start ? &start->p->knode_driver : nullptr);
	while (!error && (dev = next_device(&i)))
		error = fn(dev, data);
	klist_iter_exit(&i);
	return error;
}
EXPORT_SYMBOL_GPL(driver_for_each_device);

extern "C" struct device *driver_find_device(struct device_driver *drv, struct device *start, void *data,
					     int (*match)(struct device *dev, void *data))
{
	if (!drv || !drv->p)
		return nullptr;
	struct klist_iter i;
	struct device *dev;
	klist_iter_init_node(&drv->p->klist_devices, &i, (start ? &start->p->knode_driver : nullptr));
	while ((dev = next_device(&i)))
		if (match(dev, data) && get_device(dev))
			break;
	klist_iter_exit(&i);
	return dev;
}
EXPORT_SYMBOL_GPL(driver_find_device);

extern "C" int driver_create_file(struct device_driver *drv, const struct driver_attribute *attr)
{
	if (!drv)
		return -EINVAL;
	return sysfs_create_file(&drv->p->kobj, &attr->attr);
}
EXPORT_SYMBOL_GPL(driver_create_file);

extern "C" void driver_remove_file(struct device_driver *drv, const struct driver_attribute *attr)
{
	if (drv)
		sysfs_remove_file(&drv->p->kobj, &attr->attr);
}
EXPORT_SYMBOL_GPL(driver_remove_file);

int driver_add_groups(struct device_driver *drv, const struct attribute_group **groups)
{
	return sysfs_create_groups(&drv->p->kobj, groups);
}

void driver_remove_groups(struct device_driver *drv, const struct attribute_group **groups)
{
	sysfs_remove_groups(&drv->p->kobj, groups);
}

extern "C" int driver_register(struct device_driver *drv)
{
	if (!drv->bus->p) {
		pr_err("Driver '%s' was unable to register with bus_type '%s' because the bus was not initialized.\n",
		       drv->name, drv->bus->name);
		return -EINVAL;
	}
	if ((drv->bus->probe && drv->probe) || (drv->bus->remove && drv->remove) ||
	    (drv->bus->shutdown && drv->shutdown))
		pr_warn("Driver '%s' needs updating - please use bus_type methods\n", drv->name);

	if (driver_find(drv->name, drv->bus)) {
		pr_err("Error: Driver '%s' is already registered, aborting...\n", drv->name);
		return -EBUSY;
	}
	int ret = bus_add_driver(drv);
	if (ret)
		return ret;
	ret = driver_add_groups(drv, drv->groups);
	if (ret) {
		bus_remove_driver(drv);
		return ret;
	}
	kobject_uevent(&drv->p->kobj, KOBJ_ADD);
	return ret;
}
EXPORT_SYMBOL_GPL(driver_register);

extern "C" void driver_unregister(struct device_driver *drv)
{
	if (!drv || !drv->p) {
		WARN(1, "Unexpected driver unregister!\n");
		return;
	}
	driver_remove_groups(drv, drv->groups);
	bus_remove_driver(drv);
}
EXPORT_SYMBOL_GPL(driver_unregister);

extern "C" struct device_driver *driver_find(const char *name, struct bus_type *bus)
{
	struct kobject *k = kset_find_obj(bus->p->drivers_kset, name);
	if (k) {
		/* Drop the reference the search took: the caller knows the driver stays. */
		kobject_put(k);
		return to_driver(k)->driver;
	}
	return nullptr;
}
EXPORT_SYMBOL_GPL(driver_find);
