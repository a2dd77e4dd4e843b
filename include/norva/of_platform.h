/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Platform and AMBA devices from the device tree: populating a subtree,
 * creating one device per node, and tearing the devices down again.
 */
#ifndef _NORVA_OF_PLATFORM_H
#define _NORVA_OF_PLATFORM_H

#include <norva/device.h>
#include <norva/mod_devicetable.h>
#include <norva/of.h>
#include <norva/platform_device.h>

/* A caller's lookup row: name and platform data for the node at phys_addr. */
struct of_dev_auxdata {
	const char *compatible;
	resource_size_t phys_addr;
	const char *name;
	void *platform_data;
};

#define OF_DEV_AUXDATA(_compat, _phys, _name, _pdata) \
	{ .compatible = _compat, .phys_addr = _phys, .name = _name, .platform_data = _pdata }

extern const struct of_device_id of_default_bus_match_table[];

__BEGIN_DECLS

struct platform_device *of_device_alloc(struct device_node *np, const char *bus_id, struct device *parent);
struct platform_device *of_find_device_by_node(struct device_node *np);
struct platform_device *of_platform_device_create(struct device_node *np, const char *bus_id,
						  struct device *parent);
struct platform_device *of_platform_device_create_pdata(struct device_node *np, const char *bus_id,
							void *platform_data, struct device *parent);
int of_platform_device_destroy(struct device *dev, void *data);
int of_platform_bus_probe(struct device_node *root, const struct of_device_id *matches, struct device *parent);
int of_platform_populate(struct device_node *root, const struct of_device_id *matches,
			 const struct of_dev_auxdata *lookup, struct device *parent);
int of_platform_default_populate(struct device_node *root, const struct of_dev_auxdata *lookup,
				 struct device *parent);
void of_platform_depopulate(struct device *parent);
int devm_of_platform_populate(struct device *dev);
void devm_of_platform_depopulate(struct device *dev);

/* Device-tree matching of devices. */
const struct of_device_id *of_match_device(const struct of_device_id *matches, const struct device *dev);
void of_device_make_bus_id(struct device *dev);
int of_device_uevent_modalias(struct device *dev, struct kobj_uevent_env *env);
ssize_t of_device_modalias(struct device *dev, char *str, ssize_t len);
void of_device_uevent(struct device *dev, struct kobj_uevent_env *env);
int of_dma_configure(struct device *dev, struct device_node *np, bool force_dma);

__END_DECLS

static inline int of_driver_match_device(struct device *dev, const struct device_driver *drv)
{
	return of_match_device(drv->of_match_table, dev) != nullptr;
}

#endif /* _NORVA_OF_PLATFORM_H */
