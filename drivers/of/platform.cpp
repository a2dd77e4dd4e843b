// SPDX-License-Identifier: GPL-2.0
/*
 * Platform and AMBA devices from the device tree: one device per node that
 * the bus tables reach, named after its translated address, each node
 * populated at most once.
 */
#include <norva/amba/bus.h>
#include <norva/bitops.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/of.h>
#include <norva/of_address.h>
#include <norva/of_irq.h>
#include <norva/of_platform.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/string.h>

const struct of_device_id of_default_bus_match_table[] = {
	{.compatible = "simple-bus"},
	{.compatible = "simple-mfd"},
	{.compatible = "isa"},
	{.compatible = "arm,amba-bus"},
	{} /* end */
};

static const struct of_device_id of_skipped_node_table[] = {
	{.compatible = "operating-points-v2"},
	{} /* end */
};

static const struct of_device_id reserved_mem_matches[] = {
	{.compatible = "qcom,rmtfs-mem"},
	{.compatible = "qcom,cmd-db"},
	{.compatible = "ramoops"},
	{}
};

static bool of_node_test_and_set_flag(struct device_node *n, unsigned long flag)
{
	return test_and_set_bit(flag, &n->_flags);
}

static void of_node_clear_flag(struct device_node *n, unsigned long flag)
{
	clear_bit(flag, &n->_flags);
}

static int of_match_bus_device(struct device *dev, void *data)
{
	return dev->of_node == data;
}

extern "C" struct platform_device *of_find_device_by_node(struct device_node *np)
{
	struct device *dev = bus_find_device(&platform_bus_type, nullptr, np, of_match_bus_device);
	return dev ? to_platform_device(dev) : nullptr;
}
EXPORT_SYMBOL(of_find_device_by_node);

/* Interrupt i of the node as a resource; 0 when it cannot be mapped. */
static int of_irq_to_resource(struct device_node *dev, int index, struct resource *r)
{
	int irq = of_irq_get(dev, index);
	if (irq < 0)
		return irq;
	if (r && irq) {
		memset(r, 0, sizeof(*r));
		r->start = r->end = irq;
		r->flags = IORESOURCE_IRQ;
		r->name = dev->full_name;
	}
	return irq;
}

static int of_irq_count(struct device_node *dev)
{
	struct of_phandle_args irq;
	int nr = 0;
	while (of_irq_parse_one(dev, nr, &irq) == 0)
		nr++;
	return nr;
}

extern "C" struct platform_device *of_device_alloc(struct device_node *np, const char *bus_id,
						   struct device *parent)
{
	struct platform_device *dev = platform_device_alloc("", PLATFORM_DEVID_NONE);
	if (!dev)
		return nullptr;

	int rc, i, num_reg = 0, num_irq;
	struct resource temp_res;
	while (of_address_to_resource(np, num_reg, &temp_res) == 0)
		num_reg++;
	num_irq = of_irq_count(np);

	if (num_irq || num_reg) {
		struct resource *res = (struct resource *)kcalloc(num_irq + num_reg, sizeof(*res), GFP_KERNEL);
		if (!res) {
			platform_device_put(dev);
			return nullptr;
		}
		dev->num_resources = num_reg + num_irq;
		dev->resource = res;
		for (i = 0; i < num_reg; i++, res++) {
			rc = of_address_to_resource(np, i, res);
			WARN_ON(rc);
		}
		int mapped = 0;
		for (i = 0; i < num_irq; i++, res++)
			if (of_irq_to_resource(np, i, res) > 0)
				mapped++;
		if (mapped != num_irq)
			pr_debug("OF: not all legacy IRQ resources mapped for %pOFn\n", np);
	}

	dev->dev.of_node = of_node_get(np);
	dev->dev.fwnode = &np->fwnode;
	dev->dev.parent = parent ? parent : &platform_bus;

	if (bus_id)
		dev_set_name(&dev->dev, "%s", bus_id);
	else
		of_device_make_bus_id(&dev->dev);
	return dev;
}
EXPORT_SYMBOL(of_device_alloc);

static struct platform_device *of_platform_device_create_pdata_internal(struct device_node *np,
									const char *bus_id,
									void *platform_data,
									struct device *parent)
{
	if (!of_device_is_available(np) || of_node_test_and_set_flag(np, OF_POPULATED))
		return nullptr;

	struct platform_device *dev = of_device_alloc(np, bus_id, parent);
	if (!dev)
		goto err_clear_flag;

	dev->dev.coherent_dma_mask = 0xffffffffULL;
	if (!dev->dev.dma_mask)
		dev->dev.dma_mask = &dev->dev.coherent_dma_mask;
	dev->dev.bus = &platform_bus_type;
	dev->dev.platform_data = platform_data;

	/* The device name is the platform name; its ranges are not claimed. */
	dev->name = dev_name(&dev->dev);
	dev->id = PLATFORM_DEVID_NONE;
	if (device_add(&dev->dev) != 0) {
		platform_device_put(dev);
		goto err_clear_flag;
	}
	return dev;

err_clear_flag:
	of_node_clear_flag(np, OF_POPULATED);
	return nullptr;
}

extern "C" struct platform_device *of_platform_device_create_pdata(struct device_node *np, const char *bus_id,
								   void *platform_data, struct device *parent)
{
	return of_platform_device_create_pdata_internal(np, bus_id, platform_data, parent);
}

extern "C" struct platform_device *of_platform_device_create(struct device_node *np, const char *bus_id,
							     struct device *parent)
{
	return of_platform_device_create_pdata_internal(np, bus_id, nullptr, parent);
}
EXPORT_SYMBOL(of_platform_device_create);

static void of_amba_device_create(struct device_node *node, const char *bus_id, void *platform_data,
				  struct device *parent)
{
	pr_debug("OF: Creating amba device %pOF\n", node);
	if (!of_device_is_available(node) || of_node_test_and_set_flag(node, OF_POPULATED))
		return;

	struct amba_device *dev = amba_device_alloc(nullptr, 0, 0);
	if (!dev)
		goto err_clear_flag;

	dev->dev.coherent_dma_mask = 0xffffffffULL;
	dev->dev.dma_mask = &dev->dev.coherent_dma_mask;
	dev->dev.of_node = of_node_get(node);
	dev->dev.fwnode = &node->fwnode;
	dev->dev.parent = parent ? parent : &platform_bus;
	dev->dev.platform_data = platform_data;
	if (bus_id)
		dev_set_name(&dev->dev, "%s", bus_id);
	else
		of_device_make_bus_id(&dev->dev);
	dev->res.name = dev_name(&dev->dev);

	u32 periphid;
	if (!of_property_read_u32(node, "arm,primecell-periphid", &periphid))
		dev->periphid = periphid;

	for (int i = 0; i < AMBA_NR_IRQS; i++)
		dev->irq[i] = irq_of_parse_and_map(node, i);

	int ret;
	ret = of_address_to_resource(node, 0, &dev->res);
	if (ret) {
		pr_err("OF: amba: of_address_to_resource() failed (%d) for %pOF\n", ret, node);
		goto err_free;
	}
	ret = amba_device_add(dev, &iomem_resource);
	if (ret) {
		pr_err("OF: amba_device_add() failed (%d) for %pOF\n", ret, node);
		goto err_free;
	}
	return;

err_free:
	amba_device_put(dev);
err_clear_flag:
	of_node_clear_flag(node, OF_POPULATED);
}

static const struct of_dev_auxdata *of_dev_lookup(const struct of_dev_auxdata *lookup, struct device_node *np)
{
	const struct of_dev_auxdata *auxdata;
	struct resource res;
	int compatible = 0;

	if (!lookup)
		return nullptr;
	auxdata = lookup;
	for (; auxdata->compatible; auxdata++) {
		if (!of_device_is_compatible(np, auxdata->compatible))
			continue;
		compatible++;
		if (!of_address_to_resource(np, 0, &res))
			if (res.start != auxdata->phys_addr)
				continue;
		pr_debug("OF: %pOF: devname=%s\n", np, auxdata->name);
		return auxdata;
	}
	if (!compatible)
		return nullptr;
	/* Try compatible match if no phys_addr and name are specified. */
	for (auxdata = lookup; auxdata->compatible; auxdata++) {
		if (!of_device_is_compatible(np, auxdata->compatible))
			continue;
		if (!auxdata->phys_addr && !auxdata->name) {
			pr_debug("OF: %pOF: compatible match\n", np);
			return auxdata;
		}
	}
	return nullptr;
}

static int of_platform_bus_create(struct device_node *bus, const struct of_device_id *matches,
				  const struct of_dev_auxdata *lookup, struct device *parent, bool strict)
{
	const char *bus_id = nullptr;
	void *platform_data = nullptr;
	int rc = 0;

	if (strict && !of_get_property(bus, "compatible", nullptr)) {
		pr_debug("OF: %s() - skipping %pOF, no compatible prop\n", __func__, bus);
		return 0;
	}
	if (of_match_node(of_skipped_node_table, bus)) {
		pr_debug("OF: %s() - skipping %pOF node\n", __func__, bus);
		return 0;
	}
	if (of_node_check_flag(bus, OF_POPULATED_BUS)) {
		pr_debug("OF: %s() - skipping %pOF, already populated\n", __func__, bus);
		return 0;
	}

	const struct of_dev_auxdata *auxdata = of_dev_lookup(lookup, bus);
	if (auxdata) {
		bus_id = auxdata->name;
		platform_data = auxdata->platform_data;
	}

	if (of_device_is_compatible(bus, "arm,primecell")) {
		/* AMBA devices have no children to populate. */
		of_amba_device_create(bus, bus_id, platform_data, parent);
		return 0;
	}

	struct platform_device *dev = of_platform_device_create_pdata_internal(bus, bus_id, platform_data, parent);
	if (!dev || !of_match_node(matches, bus))
		return 0;

	for (struct device_node *child = of_get_next_child(bus, nullptr); child;
	     child = of_get_next_child(bus, child)) {
		pr_debug("OF:    create child: %pOF\n", child);
		rc = of_platform_bus_create(child, matches, lookup, &dev->dev, strict);
		if (rc)
			break;
	}
	of_node_set_flag(bus, OF_POPULATED_BUS);
	return rc;
}

extern "C" int of_platform_bus_probe(struct device_node *root, const struct of_device_id *matches,
				     struct device *parent)
{
	int rc = 0;
	root = root ? of_node_get(root) : of_find_node_by_path("/");
	if (!root)
		return -EINVAL;
	if (of_match_node(matches, root)) {
		rc = of_platform_bus_create(root, matches, nullptr, parent, false);
	} else {
		for (struct device_node *child = of_get_next_child(root, nullptr); child;
		     child = of_get_next_child(root, child)) {
			if (!of_match_node(matches, child))
				continue;
			rc = of_platform_bus_create(child, matches, nullptr, parent, false);
			if (rc)
				break;
		}
	}
	return rc;
}

extern "C" int of_platform_populate(struct device_node *root, const struct of_device_id *matches,
				    const struct of_dev_auxdata *lookup, struct device *parent)
{
	int rc = 0;
	root = root ? of_node_get(root) : of_find_node_by_path("/");
	if (!root)
		return -EINVAL;
	pr_debug("OF: %s()\n", __func__);
	for (struct device_node *child = of_get_next_child(root, nullptr); child;
	     child = of_get_next_child(root, child)) {
		rc = of_platform_bus_create(child, matches, lookup, parent, true);
		if (rc)
			break;
	}
	of_node_set_flag(root, OF_POPULATED_BUS);
	return rc;
}
EXPORT_SYMBOL_GPL(of_platform_populate);

extern "C" int of_platform_default_populate(struct device_node *root, const struct of_dev_auxdata *lookup,
					    struct device *parent)
{
	return of_platform_populate(root, of_default_bus_match_table, lookup, parent);
}

extern "C" int of_platform_device_destroy(struct device *dev, void *data)
{
	/* Do not touch devices not populated from the device tree. */
	if (!dev->of_node || !of_node_check_flag(dev->of_node, OF_POPULATED))
		return 0;
	/* Recurse for any nodes that were treated as busses. */
	if (of_node_check_flag(dev->of_node, OF_POPULATED_BUS))
		device_for_each_child(dev, nullptr, of_platform_device_destroy);

	of_node_clear_flag(dev->of_node, OF_POPULATED);
	of_node_clear_flag(dev->of_node, OF_POPULATED_BUS);

	if (dev->bus == &platform_bus_type)
		platform_device_unregister(to_platform_device(dev));
	else if (dev->bus == &amba_bustype)
		amba_device_unregister(to_amba_device(dev));
	return 0;
}
EXPORT_SYMBOL_GPL(of_platform_device_destroy);

extern "C" void of_platform_depopulate(struct device *parent)
{
	if (parent->of_node && of_node_check_flag(parent->of_node, OF_POPULATED_BUS)) {
		device_for_each_child_reverse(parent, nullptr, of_platform_device_destroy);
		of_node_clear_flag(parent->of_node, OF_POPULATED_BUS);
	}
}
EXPORT_SYMBOL_GPL(of_platform_depopulate);

static void devm_of_platform_populate_release(struct device *dev, void *res)
{
	of_platform_depopulate(*(struct device **)res);
}

extern "C" int devm_of_platform_populate(struct device *dev)
{
	if (!dev)
		return -EINVAL;
	struct device **ptr = (struct device **)devres_alloc(devm_of_platform_populate_release, sizeof(*ptr),
							     GFP_KERNEL);
	if (!ptr)
		return -ENOMEM;
	int ret = of_platform_populate(dev->of_node, nullptr, nullptr, dev);
	if (ret) {
		devres_free(ptr);
	} else {
		*ptr = dev;
		devres_add(dev, ptr);
	}
	return ret;
}

static int devm_of_platform_match(struct device *dev, void *res, void *data)
{
	struct device **ptr = (struct device **)res;
	if (!ptr) {
		WARN_ON(!ptr);
		return 0;
	}
	return *ptr == data;
}

extern "C" void devm_of_platform_depopulate(struct device *dev)
{
	int ret = devres_release(dev, devm_of_platform_populate_release, devm_of_platform_match, dev);
	WARN_ON(ret);
}

static int __init of_platform_default_populate_init(void)
{
	if (!of_root)
		return -ENODEV;

	/* Reserved-memory regions that get a device at boot. */
	for (struct device_node *node = of_find_matching_node_and_match(nullptr, reserved_mem_matches, nullptr);
	     node; node = of_find_matching_node_and_match(node, reserved_mem_matches, nullptr))
		of_platform_device_create(node, nullptr, nullptr);

	struct device_node *node = of_find_node_by_path("/firmware");
	if (node)
		of_platform_populate(node, nullptr, nullptr, nullptr);

	of_platform_default_populate(nullptr, nullptr, nullptr);
	return 0;
}
arch_initcall_sync(of_platform_default_populate_init);
