/* SPDX-License-Identifier: GPL-2.0 */
/* The driver core's private parts of buses, classes, drivers and devices. */
#ifndef _DRIVERS_BASE_BASE_H
#define _DRIVERS_BASE_BASE_H

#include <norva/device.h>
#include <norva/notifier.h>
#include <norva/rwsem.h>

struct subsys_private {
	struct kset subsys;
	struct kset *devices_kset;
	struct list_head interfaces __guarded_by(mutex);
	struct mutex mutex;

	struct kset *drivers_kset;
	struct klist klist_devices;
	struct klist klist_drivers;
	struct blocking_notifier_head bus_notifier;
	unsigned int drivers_autoprobe : 1;
	struct bus_type *bus;

	struct kset glue_dirs;
	struct class_ *class_;
};
#define to_subsys_private(obj) container_of(obj, struct subsys_private, subsys.kobj)

struct driver_private {
	struct kobject kobj;
	struct klist klist_devices;
	struct klist_node knode_bus;
	struct module_kobject *mkobj;
	struct device_driver *driver;
};
#define to_driver(obj) container_of(obj, struct driver_private, kobj)

struct device_private {
	struct klist klist_children;
	struct klist_node knode_parent;
	struct klist_node knode_driver;
	struct klist_node knode_bus;
	struct list_head deferred_probe;
	struct device *device;
	u8 dead : 1;
};
#define to_device_private_parent(obj) container_of(obj, struct device_private, knode_parent)
#define to_device_private_driver(obj) container_of(obj, struct device_private, knode_driver)
#define to_device_private_bus(obj) container_of(obj, struct device_private, knode_bus)

__BEGIN_DECLS
int devices_init(void);
int buses_init(void);
int classes_init(void);
int firmware_init(void);
int platform_bus_init(void);

int bus_add_device(struct device *dev);
void bus_probe_device(struct device *dev);
void bus_remove_device(struct device *dev);
int bus_add_driver(struct device_driver *drv);
void bus_remove_driver(struct device_driver *drv);
void device_release_driver_internal(struct device *dev, struct device_driver *drv, struct device *parent);
void driver_detach(struct device_driver *drv);
int driver_probe_device(struct device_driver *drv, struct device *dev);
void driver_deferred_probe_add(struct device *dev);
void driver_deferred_probe_del(struct device *dev);
void driver_deferred_probe_trigger(void);
void deferred_probe_work_func(struct work_struct *work);
int deferred_probe_initcall(void);
void driver_sysfs_remove(struct device *dev);
int driver_add_groups(struct device_driver *drv, const struct attribute_group **groups);
void driver_remove_groups(struct device_driver *drv, const struct attribute_group **groups);
void module_add_driver(struct module *mod, struct device_driver *drv);
void module_remove_driver(struct device_driver *drv);
struct kobject *get_glue_dir_for_class(struct device *dev);

__END_DECLS

static inline int driver_match_device(struct device_driver *drv, struct device *dev)
{
	return drv->bus->match ? drv->bus->match(dev, drv) : 1;
}

extern struct kset *devices_kset;
extern int driver_deferred_probe_timeout;

#endif
