// SPDX-License-Identifier: GPL-2.0
/*
 * The Versatile Express configuration bus: bridges register as devices of
 * the "vexpress-config" class; each "arm,vexpress,config-bus" node names its
 * bridge, and the function devices of its children are created under that
 * bridge's device, which hands each of them a register map.
 */
#define pr_fmt(fmt) "vexpress-config: " fmt

#include <norva/bug.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/of.h>
#include <norva/of_platform.h>
#include <norva/printk.h>
#include <norva/regmap.h>
#include <norva/vexpress.h>

struct vexpress_config_bridge {
	const struct vexpress_config_bridge_ops *ops;
	void *context;
};

extern "C" {

DEFINE_MUTEX(vexpress_config_mutex);
EXPORT_SYMBOL(vexpress_config_mutex);

static struct class_ *vexpress_config_class;
static u32 vexpress_config_site_master = VEXPRESS_SITE_MASTER;

void vexpress_config_set_master(u32 site)
{
	vexpress_config_site_master = site;
}

u32 vexpress_config_get_master(void)
{
	return vexpress_config_site_master;
}

void vexpress_config_lock(void *arg)
{
	mutex_lock(&vexpress_config_mutex);
}
EXPORT_SYMBOL(vexpress_config_lock);

void vexpress_config_unlock(void *arg)
{
	mutex_unlock(&vexpress_config_mutex);
}
EXPORT_SYMBOL(vexpress_config_unlock);

/* The property on node or, when absent there, on its nearest ancestor that has it; 0 if none. */
static void vexpress_config_find_prop(struct device_node *node, const char *name, u32 *val)
{
	*val = 0;
	for (; node; node = node->parent)
		if (of_property_read_u32(node, name, val) == 0)
			return;
}

int vexpress_config_get_topo(struct device_node *node, u32 *site, u32 *position, u32 *dcc)
{
	vexpress_config_find_prop(node, "arm,vexpress,site", site);
	if (*site == VEXPRESS_SITE_MASTER)
		*site = vexpress_config_site_master;
	if (WARN_ON(vexpress_config_site_master == VEXPRESS_SITE_MASTER))
		return -EINVAL;
	vexpress_config_find_prop(node, "arm,vexpress,position", position);
	vexpress_config_find_prop(node, "arm,vexpress,dcc", dcc);
	return 0;
}
EXPORT_SYMBOL(vexpress_config_get_topo);

static void vexpress_config_devres_release(struct device *dev, void *res)
{
	struct vexpress_config_bridge *bridge = (struct vexpress_config_bridge *)dev_get_drvdata(dev->parent);
	struct regmap **map = (struct regmap **)res;

	bridge->ops->regmap_exit(*map, bridge->context);
}

struct regmap *devm_regmap_init_vexpress_config(struct device *dev)
{
	if (WARN_ON(!vexpress_config_class || !dev->parent || dev->parent->class_ != vexpress_config_class))
		return (struct regmap *)ERR_PTR(-ENODEV);
	struct vexpress_config_bridge *bridge = (struct vexpress_config_bridge *)dev_get_drvdata(dev->parent);
	if (WARN_ON(!bridge))
		return (struct regmap *)ERR_PTR(-EINVAL);

	struct regmap **res =
		(struct regmap **)devres_alloc(vexpress_config_devres_release, sizeof(*res), GFP_KERNEL);
	if (!res)
		return (struct regmap *)ERR_PTR(-ENOMEM);
	struct regmap *regmap = bridge->ops->regmap_init(dev, bridge->context);
	if (IS_ERR(regmap)) {
		devres_free(res);
		return regmap;
	}
	*res = regmap;
	devres_add(dev, res);
	return regmap;
}
EXPORT_SYMBOL(devm_regmap_init_vexpress_config);

struct device *vexpress_config_bridge_register(struct device *parent,
					       const struct vexpress_config_bridge_ops *ops,
					       void *context)
{
	if (!vexpress_config_class) {
		struct class_ *cls = class_create(THIS_MODULE, "vexpress-config");
		if (IS_ERR(cls))
			return (struct device *)cls;
		vexpress_config_class = cls;
	}

	struct device *dev = device_create(vexpress_config_class, parent, 0, nullptr, "%s.bridge",
					   dev_name(parent));
	if (IS_ERR(dev))
		return dev;
	struct vexpress_config_bridge *bridge =
		(struct vexpress_config_bridge *)devm_kzalloc(dev, sizeof(*bridge), GFP_KERNEL);
	if (!bridge) {
		device_unregister(dev);
		return (struct device *)ERR_PTR(-ENOMEM);
	}
	bridge->ops = ops;
	bridge->context = context;
	dev_set_drvdata(dev, bridge);
	dev_dbg(parent, "Registered bridge '%s', parent node %p\n", dev_name(dev), parent->of_node);
	return dev;
}
EXPORT_SYMBOL(vexpress_config_bridge_register);

static int vexpress_config_node_match(struct device *dev, const void *data)
{
	const struct device_node *node = (const struct device_node *)data;

	return dev->parent && dev->parent->of_node == node;
}

static const struct of_device_id vexpress_config_bus_match[] = {
	{.compatible = "arm,vexpress,config-bus"},
	{},
};

static int __init vexpress_config_init(void)
{
	struct device_node *node;
	const struct of_device_id *match;

	/* Bridges registered at the core level; their function devices go under them. */
	for_each_matching_node_and_match(node, vexpress_config_bus_match, &match) {
		u32 handle;
		if (of_property_read_u32(node, "arm,vexpress,config-bridge", &handle))
			return -EINVAL;
		struct device_node *bridge_node = of_find_node_by_phandle(handle);
		if (!bridge_node)
			return -EINVAL;

		struct device *bridge = nullptr;
		if (vexpress_config_class)
			bridge = class_find_device(vexpress_config_class, nullptr, bridge_node,
						   vexpress_config_node_match);
		if (WARN_ON(!bridge))
			return -ENODEV;
		int err = of_platform_populate(node, nullptr, nullptr, bridge);
		put_device(bridge);
		if (err)
			return err;
	}
	return 0;
}
postcore_initcall(vexpress_config_init);

} /* extern "C" */
