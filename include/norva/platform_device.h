/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The platform bus: devices not found by probing a hardware bus (SoC blocks
 * from the device tree, board devices registered by name, children of
 * multi-function drivers), their resources and their drivers.
 */
#ifndef _NORVA_PLATFORM_DEVICE_H
#define _NORVA_PLATFORM_DEVICE_H

#include <norva/device.h>
#include <norva/init.h>
#include <norva/mod_devicetable.h>

#define PLATFORM_DEVID_NONE (-1)
#define PLATFORM_DEVID_AUTO (-2)

struct mfd_cell;
struct omap_device;

struct pdev_archdata {
	struct omap_device *od;
};

struct platform_device {
	const char *name;
	int id;
	bool id_auto; /* id came from platform_devid_ida and is given back on delete */
	struct device dev;
	u32 num_resources;
	struct resource *resource;

	const struct platform_device_id *id_entry;
	char *driver_override; /* only the driver of this name may bind */

	struct mfd_cell *mfd_cell;
	struct pdev_archdata archdata;
};

#define platform_get_device_id(pdev) ((pdev)->id_entry)
#define dev_is_platform(dev) ((dev)->bus == &platform_bus_type)
#define to_platform_device(x) container_of((x), struct platform_device, dev)

struct platform_device_info {
	struct device *parent;
	struct fwnode_handle *fwnode;

	const char *name;
	int id;

	const struct resource *res;
	unsigned int num_res;

	const void *data;
	size_t size_data;
	u64 dma_mask;

	const struct property_entry *properties;
};

struct platform_driver {
	int (*probe)(struct platform_device *);
	int (*remove)(struct platform_device *);
	void (*shutdown)(struct platform_device *);
	int (*suspend)(struct platform_device *, pm_message_t state);
	int (*resume)(struct platform_device *);
	struct device_driver driver;
	const struct platform_device_id *id_table;
	bool prevent_deferred_probe;
};

#define to_platform_driver(drv) (container_of((drv), struct platform_driver, driver))

extern struct device platform_bus;
extern struct bus_type platform_bus_type;

__BEGIN_DECLS

int platform_bus_init(void);

int platform_device_register(struct platform_device *pdev);
void platform_device_unregister(struct platform_device *pdev);
int platform_add_devices(struct platform_device **devs, int num);

struct resource *platform_get_resource(struct platform_device *dev, unsigned int type, unsigned int num);
struct resource *platform_get_resource_byname(struct platform_device *dev, unsigned int type,
					      const char *name);
int platform_get_irq(struct platform_device *dev, unsigned int num);
int platform_irq_count(struct platform_device *dev);
int platform_get_irq_byname(struct platform_device *dev, const char *name);
u64 dma_get_required_mask(struct device *dev);

struct platform_device *platform_device_register_full(const struct platform_device_info *pdevinfo);
struct platform_device *platform_device_alloc(const char *name, int id);
int platform_device_add_resources(struct platform_device *pdev, const struct resource *res, unsigned int num);
int platform_device_add_data(struct platform_device *pdev, const void *data, size_t size);
int platform_device_add_properties(struct platform_device *pdev, const struct property_entry *properties);
int platform_device_add(struct platform_device *pdev);
void platform_device_del(struct platform_device *pdev);
void platform_device_put(struct platform_device *pdev);

int __platform_driver_register(struct platform_driver *drv, struct module *owner);
void platform_driver_unregister(struct platform_driver *drv);
int __platform_driver_probe(struct platform_driver *driver, int (*probe)(struct platform_device *),
			    struct module *module);
struct platform_device *__platform_create_bundle(struct platform_driver *driver,
						 int (*probe)(struct platform_device *),
						 struct resource *res, unsigned int n_res, const void *data,
						 size_t size, struct module *module);
int __platform_register_drivers(struct platform_driver *const *drivers, unsigned int count,
				struct module *owner);
void platform_unregister_drivers(struct platform_driver *const *drivers, unsigned int count);

int platform_dma_configure(struct device *dev);

__END_DECLS

static inline void *platform_get_drvdata(const struct platform_device *pdev)
{
	return dev_get_drvdata(&pdev->dev);
}

static inline void platform_set_drvdata(struct platform_device *pdev, void *data)
{
	dev_set_drvdata(&pdev->dev, data);
}

static inline struct platform_device *platform_device_register_resndata(
	struct device *parent, const char *name, int id, const struct resource *res, unsigned int num,
	const void *data, size_t size)
{
	struct platform_device_info pdevinfo = {
		.parent = parent,
		.name = name,
		.id = id,
		.res = res,
		.num_res = num,
		.data = data,
		.size_data = size,
		.dma_mask = 0,
	};
	return platform_device_register_full(&pdevinfo);
}

static inline struct platform_device *platform_device_register_simple(const char *name, int id,
								      const struct resource *res,
								      unsigned int num)
{
	return platform_device_register_resndata(nullptr, name, id, res, num, nullptr, 0);
}

#define platform_driver_register(drv) __platform_driver_register(drv, THIS_MODULE)
#define platform_driver_probe(drv, probe) __platform_driver_probe(drv, probe, THIS_MODULE)
#define platform_register_drivers(drivers, count) __platform_register_drivers(drivers, count, THIS_MODULE)
#define platform_create_bundle(driver, probe, res, n_res, data, size) \
	__platform_create_bundle(driver, probe, res, n_res, data, size, THIS_MODULE)

/* Registers the driver from an initcall of the device level. */
#define builtin_platform_driver(__platform_driver)                        \
	static int __init __platform_driver##_init(void)                  \
	{                                                                 \
		return platform_driver_register(&(__platform_driver));    \
	}                                                                 \
	device_initcall(__platform_driver##_init)

#endif /* _NORVA_PLATFORM_DEVICE_H */
