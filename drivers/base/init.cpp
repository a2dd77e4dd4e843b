// SPDX-License-Identifier: GPL-2.0
/*
 * Driver-core start-up: the top-level sysfs directories and ksets, the
 * platform bus and the container subsystem; root devices; the shutdown of
 * all devices.
 */
#include <norva/cpu.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/of.h>
#include <norva/platform_device.h>
#include <norva/printk.h>
#include <norva/slab.h>

#include "base.h"

struct kobject *firmware_kobj;
struct kobject *hypervisor_kobj;

int firmware_init(void)
{
	firmware_kobj = kobject_create_and_add("firmware", nullptr);
	return firmware_kobj ? 0 : -ENOMEM;
}

static int hypervisor_init(void)
{
	hypervisor_kobj = kobject_create_and_add("hypervisor", nullptr);
	return hypervisor_kobj ? 0 : -ENOMEM;
}

struct container_dev {
	struct device dev;
	int (*offline)(struct container_dev *cdev);
};

static int trivial_online(struct device *dev)
{
	return 0;
}

static int container_offline(struct device *dev)
{
	struct container_dev *cdev = container_of(dev, struct container_dev, dev);
	return cdev->offline ? cdev->offline(cdev) : 0;
}

static struct bus_type container_subsys = {
	.name = "container",
	.dev_name = "container",
	.online = trivial_online,
	.offline = container_offline,
};

static void container_dev_init(void)
{
	int ret = subsys_system_register(&container_subsys, nullptr);
	if (ret)
		pr_err("%s() failed: %d\n", __func__, ret);
}

/*
 * Called once, before the initcalls. The sysfs tree is made here when the
 * VFS has not made it earlier; the device-tree and CPU directories come
 * with their own subsystems.
 */
extern "C" void __init driver_init(void)
{
	sysfs_init();
	devtmpfs_init();
	devices_init();
	buses_init();
	classes_init();
	firmware_init();
	hypervisor_init();
	of_core_init();
	platform_bus_init();
	cpu_dev_init();
	container_dev_init();
}

static void root_device_release(struct device *dev)
{
	kfree(container_of(dev, struct root_device, dev));
}

extern "C" struct device *__root_device_register(const char *name, struct module *owner)
{
	struct root_device *root = (struct root_device *)kzalloc(sizeof(struct root_device), GFP_KERNEL);
	if (!root)
		return (struct device *)ERR_PTR(-ENOMEM);
	int err = dev_set_name(&root->dev, "%s", name);
	if (err) {
		kfree(root);
		return (struct device *)ERR_PTR(err);
	}
	root->dev.release = root_device_release;
	err = device_register(&root->dev);
	if (err) {
		put_device(&root->dev);
		return (struct device *)ERR_PTR(err);
	}
	/* Modules have no sysfs directory yet: no "module" link, no owner recorded. */
	return &root->dev;
}
EXPORT_SYMBOL_GPL(__root_device_register);

extern "C" void root_device_unregister(struct device *dev)
{
	struct root_device *root = container_of(dev, struct root_device, dev);
	if (root->owner)
		sysfs_remove_link(&root->dev.kobj, "module");
	device_unregister(dev);
}
EXPORT_SYMBOL_GPL(root_device_unregister);

extern "C" void device_shutdown(void)
	__no_thread_safety_analysis /* the parent is locked only when there is one */
{
	wait_for_device_probe();
	device_block_probing();

	spin_lock(&devices_kset->list_lock);
	/* Last added first: children and consumers before their parents. */
	while (!list_empty(&devices_kset->list)) {
		struct device *dev = list_entry(devices_kset->list.prev, struct device, kobj.entry);
		get_device(dev);
		struct device *parent = get_device(dev->parent);
		/* Off the list, so the walk ends even if shutdown leaves the device. */
		list_del_init(&dev->kobj.entry);
		spin_unlock(&devices_kset->list_lock);

		if (parent)
			device_lock(parent);
		device_lock(dev);

		if (dev->class_ && dev->class_->shutdown_pre)
			dev->class_->shutdown_pre(dev);
		if (dev->bus && dev->bus->shutdown)
			dev->bus->shutdown(dev);
		else if (dev->driver && dev->driver->shutdown)
			dev->driver->shutdown(dev);

		device_unlock(dev);
		if (parent)
			device_unlock(parent);
		put_device(dev);
		put_device(parent);

		spin_lock(&devices_kset->list_lock);
	}
	spin_unlock(&devices_kset->list_lock);
}
