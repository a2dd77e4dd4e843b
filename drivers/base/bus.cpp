// SPDX-License-Identifier: GPL-2.0
/*
 * Buses: registration and the bus/B tree in sysfs, devices and drivers on a
 * bus, the bus notifier, the bind/unbind/probe files, iterators, subsystem
 * interfaces and subsystems with a root device.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/string.h>

#include <asm/page.h>
#include <norva/sprintf.h>

#include "base.h"

struct kset *bus_kset;
struct kset *system_kset;

#define to_bus_attr(_attr) container_of(_attr, struct bus_attribute, attr)
#define to_drv_attr(_attr) container_of(_attr, struct driver_attribute, attr)

static struct bus_type *bus_get(struct bus_type *bus)
{
	if (bus) {
		kset_get(&bus->p->subsys);
		return bus;
	}
	return nullptr;
}

static void bus_put(struct bus_type *bus)
{
	if (bus)
		kset_put(&bus->p->subsys);
}

static ssize_t drv_attr_show(struct kobject *kobj, struct attribute *attr, char *buf)
{
	struct driver_attribute *drv_attr = to_drv_attr(attr);
	struct driver_private *drv_priv = to_driver(kobj);
	return drv_attr->show ? drv_attr->show(drv_priv->driver, buf) : -EIO;
}

static ssize_t drv_attr_store(struct kobject *kobj, struct attribute *attr, const char *buf, size_t count)
{
	struct driver_attribute *drv_attr = to_drv_attr(attr);
	struct driver_private *drv_priv = to_driver(kobj);
	return drv_attr->store ? drv_attr->store(drv_priv->driver, buf, count) : -EIO;
}

static const struct sysfs_ops driver_sysfs_ops = {
	.show = drv_attr_show,
	.store = drv_attr_store,
};

static void driver_release(struct kobject *kobj)
{
	struct driver_private *drv_priv = to_driver(kobj);
	pr_debug("driver: '%s': %s\n", kobject_name(kobj), __func__);
	kfree(drv_priv);
}

static struct kobj_type driver_ktype = {
	.release = driver_release,
	.sysfs_ops = &driver_sysfs_ops,
};

/*
 * A bus attribute without a handler reads and writes 0 bytes. A write that
 * consumes nothing makes write(2) callers retry forever, so a missing store
 * answers -EIO, as driver and class attributes do.
 */
static ssize_t bus_attr_show(struct kobject *kobj, struct attribute *attr, char *buf)
{
	struct bus_attribute *bus_attr = to_bus_attr(attr);
	struct subsys_private *subsys_priv = to_subsys_private(kobj);
	return bus_attr->show ? bus_attr->show(subsys_priv->bus, buf) : 0;
}

static ssize_t bus_attr_store(struct kobject *kobj, struct attribute *attr, const char *buf, size_t count)
{
	struct bus_attribute *bus_attr = to_bus_attr(attr);
	struct subsys_private *subsys_priv = to_subsys_private(kobj);
	return bus_attr->store ? bus_attr->store(subsys_priv->bus, buf, count) : -EIO;
}

static const struct sysfs_ops bus_sysfs_ops = {
	.show = bus_attr_show,
	.store = bus_attr_store,
};

extern "C" int bus_create_file(struct bus_type *bus, struct bus_attribute *attr)
{
	if (!bus_get(bus))
		return -EINVAL;
	int error = sysfs_create_file(&bus->p->subsys.kobj, &attr->attr);
	bus_put(bus);
	return error;
}
EXPORT_SYMBOL_GPL(bus_create_file);

extern "C" void bus_remove_file(struct bus_type *bus, struct bus_attribute *attr)
{
	if (bus_get(bus)) {
		sysfs_remove_file(&bus->p->subsys.kobj, &attr->attr);
		bus_put(bus);
	}
}
EXPORT_SYMBOL_GPL(bus_remove_file);

static void bus_release(struct kobject *kobj)
{
	struct subsys_private *priv = to_subsys_private(kobj);
	struct bus_type *bus = priv->bus;
	kfree(priv);
	bus->p = nullptr;
}

static struct kobj_type bus_ktype = {
	.release = bus_release,
	.sysfs_ops = &bus_sysfs_ops,
};

static int bus_uevent_filter(struct kset *kset, struct kobject *kobj)
{
	return get_ktype(kobj) == &bus_ktype;
}

static const struct kset_uevent_ops bus_uevent_ops = {
	.filter = bus_uevent_filter,
};

/* Unbinds the named device from the driver; -ENODEV if it is not bound to it. */
static ssize_t unbind_store(struct device_driver *drv, const char *buf, size_t count)
{
	struct bus_type *bus = bus_get(drv->bus);
	int err = -ENODEV;
	struct device *dev = bus_find_device_by_name(bus, nullptr, buf);
	if (dev && dev->driver == drv) {
		device_release_driver_internal(dev, drv, dev->parent);
		err = count;
	}
	put_device(dev);
	bus_put(bus);
	return err;
}
static DRIVER_ATTR_WO(unbind);

/* Binds the named device to the driver, when the bus says they match. */
static ssize_t bind_store(struct device_driver *drv, const char *buf, size_t count)
	__no_thread_safety_analysis /* the parent is locked only on buses that ask for it */
{
	struct bus_type *bus = bus_get(drv->bus);
	int err = -ENODEV;
	struct device *dev = bus_find_device_by_name(bus, nullptr, buf);
	if (dev && dev->driver == nullptr && driver_match_device(drv, dev)) {
		if (dev->parent && bus->need_parent_lock)
			device_lock(dev->parent);
		device_lock(dev);
		err = driver_probe_device(drv, dev);
		device_unlock(dev);
		if (dev->parent && bus->need_parent_lock)
			device_unlock(dev->parent);
		if (err > 0)
			err = count; /* bound */
		else if (err == 0)
			err = -ENODEV; /* the driver did not take it */
	}
	put_device(dev);
	bus_put(bus);
	return err;
}
static DRIVER_ATTR_WO(bind);

static int bus_rescan_devices_helper_one(struct device *dev);

static ssize_t drivers_autoprobe_show(struct bus_type *bus, char *buf)
{
	return sprintf(buf, "%d\n", bus->p->drivers_autoprobe);
}

static ssize_t drivers_autoprobe_store(struct bus_type *bus, const char *buf, size_t count)
{
	bus->p->drivers_autoprobe = buf[0] != '0';
	return count;
}

static ssize_t drivers_probe_store(struct bus_type *bus, const char *buf, size_t count)
{
	struct device *dev = bus_find_device_by_name(bus, nullptr, buf);
	int err = -EINVAL;
	if (!dev)
		return -ENODEV;
	if (bus_rescan_devices_helper_one(dev) == 0)
		err = count;
	put_device(dev);
	return err;
}

static BUS_ATTR_RW(drivers_autoprobe);
static BUS_ATTR_WO(drivers_probe);

static ssize_t bus_uevent_store(struct bus_type *bus, const char *buf, size_t count)
{
	int rc = kobject_synth_uevent(&bus->p->subsys.kobj, buf, count);
	return rc ? rc : count;
}
static struct bus_attribute bus_attr_uevent = __ATTR(uevent, 0200, nullptr, bus_uevent_store);

static ssize_t driver_uevent_store(struct device_driver *drv, const char *buf, size_t count)
{
	int rc = kobject_synth_uevent(&drv->p->kobj, buf, count);
	return rc ? rc : count;
}

static struct driver_attribute driver_attr_uevent = __ATTR(uevent, 0200, nullptr, driver_uevent_store);

static struct device *next_device(struct klist_iter *i)
{
	struct klist_node *n = klist_next(i);
	return n ? to_device_private_bus(n)->device : nullptr;
}

extern "C" int bus_for_each_dev(struct bus_type *bus, struct device *start, void *data,
				int (*fn)(struct device *, void *))
{
	if (!bus || !bus->p)
		return -EINVAL;
	struct klist_iter i;
	struct device *dev;
	int error = 0;
	klist_iter_init_node(&bus->p->klist_devices, &i, (start ? &start->p->knode_bus : nullptr));
	while (!error && (dev = next_device(&i)))
		error = fn(dev, data);
	klist_iter_exit(&i);
	return error;
}
EXPORT_SYMBOL_GPL(bus_for_each_dev);

extern "C" struct device *bus_find_device(struct bus_type *bus, struct device *start, void *data,
					  int (*match)(struct device *dev, void *data))
{
	if (!bus || !bus->p)
		return nullptr;
	struct klist_iter i;
	struct device *dev;
	klist_iter_init_node(&bus->p->klist_devices, &i, (start ? &start->p->knode_bus : nullptr));
	while ((dev = next_device(&i)))
		if (match(dev, data) && get_device(dev))
			break;
	klist_iter_exit(&i);
	return dev;
}
EXPORT_SYMBOL_GPL(bus_find_device);

static int match_name(struct device *dev, void *data)
{
	return sysfs_streq(dev_name(dev), (const char *)data);
}

extern "C" struct device *bus_find_device_by_name(struct bus_type *bus, struct device *start, const char *name)
{
	return bus_find_device(bus, start, (void *)name, match_name);
}
EXPORT_SYMBOL_GPL(bus_find_device_by_name);

extern "C" struct device *subsys_find_device_by_id(struct bus_type *subsys, unsigned int id, struct device *hint)
{
	if (!subsys)
		return nullptr;
	struct klist_iter i;
	struct device *dev;
	if (hint) {
		klist_iter_init_node(&subsys->p->klist_devices, &i, &hint->p->knode_bus);
		dev = next_device(&i);
		if (dev && dev->id == id && get_device(dev)) {
			klist_iter_exit(&i);
			return dev;
		}
		klist_iter_exit(&i);
	}
	klist_iter_init_node(&subsys->p->klist_devices, &i, nullptr);
	while ((dev = next_device(&i)))
		if (dev->id == id && get_device(dev))
			break;
	klist_iter_exit(&i);
	return dev;
}

static struct device_driver *next_driver(struct klist_iter *i)
{
	struct klist_node *n = klist_next(i);
	return n ? container_of(n, struct driver_private, knode_bus)->driver : nullptr;
}

extern "C" int bus_for_each_drv(struct bus_type *bus, struct device_driver *start, void *data,
				int (*fn)(struct device_driver *, void *))
{
	if (!bus)
		return -EINVAL;
	struct klist_iter i;
	struct device_driver *drv;
	int error = 0;
	klist_iter_init_node(&bus->p->klist_drivers, &i, start ? &start->p->knode_bus : nullptr);
	while ((drv = next_driver(&i)) && !error)
		error = fn(drv, data);
	klist_iter_exit(&i);
	return error;
}
EXPORT_SYMBOL_GPL(bus_for_each_drv);

int bus_add_device(struct device *dev)
{
	struct bus_type *bus = bus_get(dev->bus);
	int error = 0;
	if (!bus)
		return 0;
	pr_debug("bus: '%s': add device %s\n", bus->name, dev_name(dev));
	error = device_add_groups(dev, bus->dev_groups);
	if (error)
		goto out_put;
	error = sysfs_create_link(&bus->p->devices_kset->kobj, &dev->kobj, dev_name(dev));
	if (error)
		goto out_groups;
	error = sysfs_create_link(&dev->kobj, &dev->bus->p->subsys.kobj, "subsystem");
	if (error)
		goto out_subsys;
	klist_add_tail(&dev->p->knode_bus, &bus->p->klist_devices);
	return 0;

out_subsys:
	sysfs_remove_link(&bus->p->devices_kset->kobj, dev_name(dev));
out_groups:
	device_remove_groups(dev, bus->dev_groups);
out_put:
	bus_put(dev->bus);
	return error;
}

void bus_probe_device(struct device *dev)
{
	struct bus_type *bus = dev->bus;
	if (!bus)
		return;
	if (bus->p->drivers_autoprobe)
		device_initial_probe(dev);

	nv::guard<struct mutex> g(&bus->p->mutex);
	struct subsys_interface *sif;
	list_for_each_entry(sif, &bus->p->interfaces, node)
		if (sif->add_dev)
			sif->add_dev(dev, sif);
}

void bus_remove_device(struct device *dev)
{
	struct bus_type *bus = dev->bus;
	if (!bus)
		return;
	{
		nv::guard<struct mutex> g(&bus->p->mutex);
		struct subsys_interface *sif;
		list_for_each_entry(sif, &bus->p->interfaces, node)
			if (sif->remove_dev)
				sif->remove_dev(dev, sif);
	}
	sysfs_remove_link(&dev->kobj, "subsystem");
	sysfs_remove_link(&dev->bus->p->devices_kset->kobj, dev_name(dev));
	device_remove_groups(dev, dev->bus->dev_groups);
	if (klist_node_attached(&dev->p->knode_bus))
		klist_del(&dev->p->knode_bus);

	pr_debug("bus: '%s': remove device %s\n", dev->bus->name, dev_name(dev));
	device_release_driver(dev);
	bus_put(dev->bus);
}

static int add_bind_files(struct device_driver *drv)
{
	int ret = driver_create_file(drv, &driver_attr_unbind);
	if (ret == 0) {
		ret = driver_create_file(drv, &driver_attr_bind);
		if (ret)
			driver_remove_file(drv, &driver_attr_unbind);
	}
	return ret;
}

static void remove_bind_files(struct device_driver *drv)
{
	driver_remove_file(drv, &driver_attr_bind);
	driver_remove_file(drv, &driver_attr_unbind);
}

/* A driver's list of bound devices holds a reference on each. */
static void klist_driver_devices_get(struct klist_node *n)
{
	get_device(to_device_private_driver(n)->device);
}

static void klist_driver_devices_put(struct klist_node *n)
{
	put_device(to_device_private_driver(n)->device);
}

int bus_add_driver(struct device_driver *drv)
{
	struct bus_type *bus = bus_get(drv->bus);
	if (!bus)
		return -EINVAL;
	pr_debug("bus: '%s': add driver %s\n", bus->name, drv->name);

	struct driver_private *priv = (struct driver_private *)kzalloc(sizeof(*priv), GFP_KERNEL);
	int error;
	if (!priv) {
		error = -ENOMEM;
		goto out_put_bus;
	}
	klist_init(&priv->klist_devices, klist_driver_devices_get, klist_driver_devices_put);
	priv->driver = drv;
	drv->p = priv;
	priv->kobj.kset = bus->p->drivers_kset;
	error = kobject_init_and_add(&priv->kobj, &driver_ktype, nullptr, "%s", drv->name);
	if (error)
		goto out_unregister;

	klist_add_tail(&priv->knode_bus, &bus->p->klist_drivers);
	if (drv->bus->p->drivers_autoprobe) {
		error = driver_attach(drv);
		if (error)
			goto out_unregister;
	}
	module_add_driver(drv->owner, drv);

	error = driver_create_file(drv, &driver_attr_uevent);
	if (error)
		pr_err("%s: uevent attr (%s) failed\n", __func__, drv->name);
	error = driver_add_groups(drv, bus->drv_groups);
	if (error)
		pr_err("%s: driver_create_groups(%s) failed\n", __func__, drv->name);
	if (!drv->suppress_bind_attrs) {
		error = add_bind_files(drv);
		if (error)
			pr_err("%s: add_bind_files(%s) failed\n", __func__, drv->name);
	}
	return 0;

out_unregister:
	if (klist_node_attached(&priv->knode_bus))
		klist_remove(&priv->knode_bus);
	kobject_put(&priv->kobj);
	drv->p = nullptr;
out_put_bus:
	bus_put(bus);
	return error;
}

void bus_remove_driver(struct device_driver *drv)
{
	if (!drv->bus)
		return;
	if (!drv->suppress_bind_attrs)
		remove_bind_files(drv);
	driver_remove_groups(drv, drv->bus->drv_groups);
	driver_remove_file(drv, &driver_attr_uevent);
	klist_remove(&drv->p->knode_bus);
	pr_debug("bus: '%s': remove driver %s\n", drv->bus->name, drv->name);
	driver_detach(drv);
	module_remove_driver(drv);
	kobject_put(&drv->p->kobj);
	bus_put(drv->bus);
}

static int bus_rescan_devices_helper_one(struct device *dev)
	__no_thread_safety_analysis /* the parent is locked only on buses that ask for it */
{
	if (dev->driver)
		return 0;
	if (dev->parent && dev->bus->need_parent_lock)
		device_lock(dev->parent);
	int ret = device_attach(dev);
	if (dev->parent && dev->bus->need_parent_lock)
		device_unlock(dev->parent);
	return ret < 0 ? ret : 0;
}

static int bus_rescan_devices_helper(struct device *dev, void *data)
{
	return bus_rescan_devices_helper_one(dev);
}

extern "C" int bus_rescan_devices(struct bus_type *bus)
{
	return bus_for_each_dev(bus, nullptr, nullptr, bus_rescan_devices_helper);
}

extern "C" int device_reprobe(struct device *dev)
{
	if (dev->driver)
		device_release_driver_internal(dev, nullptr, dev->parent);
	return bus_rescan_devices_helper_one(dev);
}

static void klist_devices_get(struct klist_node *n)
{
	get_device(to_device_private_bus(n)->device);
}

static void klist_devices_put(struct klist_node *n)
{
	put_device(to_device_private_bus(n)->device);
}

extern "C" int bus_register(struct bus_type *bus)
{
	int retval;
	struct subsys_private *priv = (struct subsys_private *)kzalloc(sizeof(*priv), GFP_KERNEL);
	if (!priv)
		return -ENOMEM;

	priv->bus = bus;
	bus->p = priv;
	BLOCKING_INIT_NOTIFIER_HEAD(&priv->bus_notifier);

	retval = kobject_set_name(&priv->subsys.kobj, "%s", bus->name);
	if (retval)
		goto out;
	priv->subsys.kobj.kset = bus_kset;
	priv->subsys.kobj.ktype = &bus_ktype;
	priv->drivers_autoprobe = 1;

	retval = kset_register(&priv->subsys);
	if (retval)
		goto out;
	retval = bus_create_file(bus, &bus_attr_uevent);
	if (retval)
		goto bus_uevent_fail;

	priv->devices_kset = kset_create_and_add("devices", nullptr, &priv->subsys.kobj);
	if (!priv->devices_kset) {
		retval = -ENOMEM;
		goto bus_devices_fail;
	}
	priv->drivers_kset = kset_create_and_add("drivers", nullptr, &priv->subsys.kobj);
	if (!priv->drivers_kset) {
		retval = -ENOMEM;
		goto bus_drivers_fail;
	}

	{
		nv::guard<struct mutex> g(&priv->mutex);
		INIT_LIST_HEAD(&priv->interfaces);
	}
	klist_init(&priv->klist_devices, klist_devices_get, klist_devices_put);
	klist_init(&priv->klist_drivers, nullptr, nullptr);

	retval = bus_create_file(bus, &bus_attr_drivers_probe);
	if (retval)
		goto bus_probe_files_fail;
	retval = bus_create_file(bus, &bus_attr_drivers_autoprobe);
	if (retval) {
		bus_remove_file(bus, &bus_attr_drivers_probe);
		goto bus_probe_files_fail;
	}
	retval = sysfs_create_groups(&bus->p->subsys.kobj, bus->bus_groups);
	if (retval)
		goto bus_groups_fail;

	pr_debug("bus: '%s': registered\n", bus->name);
	return 0;

bus_groups_fail:
	bus_remove_file(bus, &bus_attr_drivers_autoprobe);
	bus_remove_file(bus, &bus_attr_drivers_probe);
bus_probe_files_fail:
	kset_unregister(bus->p->drivers_kset);
bus_drivers_fail:
	kset_unregister(bus->p->devices_kset);
bus_devices_fail:
	bus_remove_file(bus, &bus_attr_uevent);
bus_uevent_fail:
	kset_unregister(&bus->p->subsys);
	return retval;
out:
	kfree_const(priv->subsys.kobj.name);
	kfree(bus->p);
	bus->p = nullptr;
	return retval;
}
EXPORT_SYMBOL_GPL(bus_register);

extern "C" void bus_unregister(struct bus_type *bus)
{
	pr_debug("bus: '%s': unregistering\n", bus->name);
	if (bus->dev_root)
		device_unregister(bus->dev_root);
	sysfs_remove_groups(&bus->p->subsys.kobj, bus->bus_groups);
	bus_remove_file(bus, &bus_attr_drivers_autoprobe);
	bus_remove_file(bus, &bus_attr_drivers_probe);
	kset_unregister(bus->p->drivers_kset);
	kset_unregister(bus->p->devices_kset);
	bus_remove_file(bus, &bus_attr_uevent);
	kset_unregister(&bus->p->subsys);
}
EXPORT_SYMBOL_GPL(bus_unregister);

extern "C" int bus_register_notifier(struct bus_type *bus, struct notifier_block *nb)
{
	return blocking_notifier_chain_register(&bus->p->bus_notifier, nb);
}

extern "C" int bus_unregister_notifier(struct bus_type *bus, struct notifier_block *nb)
{
	return blocking_notifier_chain_unregister(&bus->p->bus_notifier, nb);
}

extern "C" struct kset *bus_get_kset(struct bus_type *bus)
{
	return &bus->p->subsys;
}

extern "C" struct klist *bus_get_device_klist(struct bus_type *bus)
{
	return &bus->p->klist_devices;
}

extern "C" void subsys_dev_iter_init(struct subsys_dev_iter *iter, struct bus_type *subsys, struct device *start,
				     const struct device_type *type)
{
	klist_iter_init_node(&subsys->p->klist_devices, &iter->ki, start ? &start->p->knode_bus : nullptr);
	iter->type = type;
}

extern "C" struct device *subsys_dev_iter_next(struct subsys_dev_iter *iter)
{
	for (;;) {
		struct klist_node *knode = klist_next(&iter->ki);
		if (!knode)
			return nullptr;
		struct device *dev = to_device_private_bus(knode)->device;
		if (!iter->type || iter->type == dev->type)
			return dev;
	}
}

extern "C" void subsys_dev_iter_exit(struct subsys_dev_iter *iter)
{
	klist_iter_exit(&iter->ki);
}

extern "C" int subsys_interface_register(struct subsys_interface *sif)
{
	if (!sif || !sif->subsys)
		return -ENODEV;
	struct bus_type *subsys = bus_get(sif->subsys);
	if (!subsys)
		return -EINVAL;
	nv::guard<struct mutex> g(&subsys->p->mutex);
	list_add_tail(&sif->node, &subsys->p->interfaces);
	if (sif->add_dev) {
		struct subsys_dev_iter iter;
		struct device *dev;
		subsys_dev_iter_init(&iter, subsys, nullptr, nullptr);
		while ((dev = subsys_dev_iter_next(&iter)))
			sif->add_dev(dev, sif);
		subsys_dev_iter_exit(&iter);
	}
	return 0;
}

extern "C" void subsys_interface_unregister(struct subsys_interface *sif)
{
	if (!sif || !sif->subsys)
		return;
	struct bus_type *subsys = sif->subsys;
	{
		nv::guard<struct mutex> g(&subsys->p->mutex);
		list_del_init(&sif->node);
		if (sif->remove_dev) {
			struct subsys_dev_iter iter;
			struct device *dev;
			subsys_dev_iter_init(&iter, subsys, nullptr, nullptr);
			while ((dev = subsys_dev_iter_next(&iter)))
				sif->remove_dev(dev, sif);
			subsys_dev_iter_exit(&iter);
		}
	}
	bus_put(subsys);
}

static void system_root_device_release(struct device *dev)
{
	kfree(dev);
}

static int subsys_register(struct bus_type *subsys, const struct attribute_group **groups,
			   struct kobject *parent_of_root)
{
	int err = bus_register(subsys);
	if (err < 0)
		return err;
	struct device *dev = (struct device *)kzalloc(sizeof(struct device), GFP_KERNEL);
	if (!dev) {
		err = -ENOMEM;
		goto err_dev;
	}
	err = dev_set_name(dev, "%s", subsys->name);
	if (err < 0)
		goto err_name;
	dev->kobj.parent = parent_of_root;
	dev->groups = groups;
	dev->release = system_root_device_release;
	err = device_register(dev);
	if (err < 0)
		goto err_dev_reg;
	subsys->dev_root = dev;
	return 0;

err_dev_reg:
	put_device(dev);
	dev = nullptr;
err_name:
	kfree(dev);
err_dev:
	bus_unregister(subsys);
	return err;
}

extern "C" int subsys_system_register(struct bus_type *subsys, const struct attribute_group **groups)
{
	return subsys_register(subsys, groups, &system_kset->kobj);
}

extern "C" int subsys_virtual_register(struct bus_type *subsys, const struct attribute_group **groups)
{
	struct kobject *virtual_dir = virtual_device_parent(nullptr);
	if (!virtual_dir)
		return -ENOMEM;
	return subsys_register(subsys, groups, virtual_dir);
}

extern "C" void bus_sort_breadthfirst(struct bus_type *bus,
				      int (*compare)(const struct device *a, const struct device *b))
{
	LIST_HEAD(sorted_devices);
	struct klist *device_klist = bus_get_device_klist(bus);
	struct klist_node *n, *tmp;

	nv::guard<spinlock_t> g(&device_klist->k_lock);
	list_for_each_entry_safe(n, tmp, &device_klist->k_list, n_node) {
		struct device *a = to_device_private_bus(n)->device;
		struct list_head *pos = &sorted_devices;
		struct klist_node *m;
		list_del(&n->n_node);
		list_for_each_entry(m, &sorted_devices, n_node) {
			struct device *b = to_device_private_bus(m)->device;
			if (compare(a, b) <= 0) {
				pos = &m->n_node;
				break;
			}
		}
		list_add_tail(&n->n_node, pos);
	}
	list_splice(&sorted_devices, &device_klist->k_list);
}

int buses_init(void)
{
	bus_kset = kset_create_and_add("bus", &bus_uevent_ops, nullptr);
	if (!bus_kset)
		return -ENOMEM;
	system_kset = kset_create_and_add("system", nullptr, &devices_kset->kobj);
	if (!system_kset)
		return -ENOMEM;
	return 0;
}
