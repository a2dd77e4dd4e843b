// SPDX-License-Identifier: GPL-2.0
/*
 * The platform bus: platform devices with their names and resources, the
 * bus's match, uevent and DMA set-up, platform drivers, and the resource
 * and interrupt lookups drivers use.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/bitops.h>
#include <norva/idr.h>
#include <norva/irq.h>
#include <norva/memblock.h>
#include <norva/of_irq.h>
#include <norva/of_platform.h>
#include <norva/platform_device.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include <asm/page.h>
#include <norva/sprintf.h>

#include "base.h"

static DEFINE_IDA(platform_devid_ida);

struct device platform_bus = {
	.init_name = "platform",
};
EXPORT_SYMBOL_GPL(platform_bus);

extern "C" struct resource *platform_get_resource(struct platform_device *dev, unsigned int type, unsigned int num)
{
	for (u32 i = 0; i < dev->num_resources; i++) {
		struct resource *r = &dev->resource[i];
		if (type == resource_type(r) && num-- == 0)
			return r;
	}
	return nullptr;
}
EXPORT_SYMBOL_GPL(platform_get_resource);

extern "C" int platform_get_irq(struct platform_device *dev, unsigned int num)
{
	if (dev->dev.of_node) {
		int ret = of_irq_get(dev->dev.of_node, num);
		if (ret > 0 || ret == -EPROBE_DEFER)
			return ret;
	}
	struct resource *r = platform_get_resource(dev, IORESOURCE_IRQ, num);
	/* Trigger bits in the resource set the interrupt's default trigger. */
	if (r && r->flags & IORESOURCE_BITS) {
		struct irq_data *irqd = irq_get_irq_data(r->start);
		if (!irqd)
			return -ENXIO;
		irqd_set_trigger_type(irqd, r->flags & IORESOURCE_BITS);
	}
	return r ? (int)r->start : -ENXIO;
}
EXPORT_SYMBOL_GPL(platform_get_irq);

extern "C" int platform_irq_count(struct platform_device *dev)
{
	int ret, nr = 0;
	while ((ret = platform_get_irq(dev, nr)) >= 0)
		nr++;
	if (ret == -EPROBE_DEFER)
		return ret;
	return nr;
}

extern "C" struct resource *platform_get_resource_byname(struct platform_device *dev, unsigned int type,
							 const char *name)
{
	for (u32 i = 0; i < dev->num_resources; i++) {
		struct resource *r = &dev->resource[i];
		if (unlikely(!r->name))
			continue;
		if (type == resource_type(r) && !strcmp(r->name, name))
			return r;
	}
	return nullptr;
}
EXPORT_SYMBOL_GPL(platform_get_resource_byname);

extern "C" int platform_get_irq_byname(struct platform_device *dev, const char *name)
{
	if (dev->dev.of_node) {
		int ret = of_irq_get_byname(dev->dev.of_node, name);
		if (ret > 0 || ret == -EPROBE_DEFER)
			return ret;
	}
	struct resource *r = platform_get_resource_byname(dev, IORESOURCE_IRQ, name);
	return r ? (int)r->start : -ENXIO;
}

extern "C" int platform_add_devices(struct platform_device **devs, int num)
{
	int ret = 0;
	for (int i = 0; i < num; i++) {
		ret = platform_device_register(devs[i]);
		if (ret) {
			while (--i >= 0)
				platform_device_unregister(devs[i]);
			break;
		}
	}
	return ret;
}

/* A device of platform_device_alloc: its DMA mask storage and base name live with it. */
struct platform_object {
	struct platform_device pdev;
	u64 dma_mask;
	char name[];
};

extern "C" void platform_device_put(struct platform_device *pdev)
{
	if (!IS_ERR_OR_NULL(pdev))
		put_device(&pdev->dev);
}
EXPORT_SYMBOL_GPL(platform_device_put);

static void platform_device_release(struct device *dev)
{
	struct platform_object *pa = container_of(dev, struct platform_object, pdev.dev);
	kfree(pa->pdev.dev.platform_data);
	kfree(pa->pdev.mfd_cell);
	kfree(pa->pdev.resource);
	kfree(pa->pdev.driver_override);
	kfree(pa);
}

extern "C" struct platform_device *platform_device_alloc(const char *name, int id)
{
	struct platform_object *pa = (struct platform_object *)kzalloc(sizeof(*pa) + strlen(name) + 1, GFP_KERNEL);
	if (pa) {
		strcpy(pa->name, name);
		pa->pdev.name = pa->name;
		pa->pdev.id = id;
		device_initialize(&pa->pdev.dev);
		pa->pdev.dev.release = platform_device_release;
	}
	return pa ? &pa->pdev : nullptr;
}
EXPORT_SYMBOL_GPL(platform_device_alloc);

extern "C" int platform_device_add_resources(struct platform_device *pdev, const struct resource *res,
					     unsigned int num)
{
	struct resource *r = nullptr;
	if (res) {
		r = (struct resource *)kmemdup(res, sizeof(struct resource) * num, GFP_KERNEL);
		if (!r)
			return -ENOMEM;
	}
	kfree(pdev->resource);
	pdev->resource = r;
	pdev->num_resources = num;
	return 0;
}
EXPORT_SYMBOL_GPL(platform_device_add_resources);

extern "C" int platform_device_add_data(struct platform_device *pdev, const void *data, size_t size)
{
	void *d = nullptr;
	if (data) {
		d = kmemdup(data, size, GFP_KERNEL);
		if (!d)
			return -ENOMEM;
	}
	kfree(pdev->dev.platform_data);
	pdev->dev.platform_data = d;
	return 0;
}
EXPORT_SYMBOL_GPL(platform_device_add_data);

extern "C" int platform_device_add_properties(struct platform_device *pdev,
					      const struct property_entry *properties)
{
	/* Built-in property sets come with the unified device properties. */
	return properties ? -EOPNOTSUPP : 0;
}

extern "C" int platform_device_add(struct platform_device *pdev)
{
	u32 i;
	int ret;

	if (!pdev)
		return -EINVAL;
	if (!pdev->dev.parent)
		pdev->dev.parent = &platform_bus;
	pdev->dev.bus = &platform_bus_type;

	switch (pdev->id) {
	default:
		dev_set_name(&pdev->dev, "%s.%d", pdev->name, pdev->id);
		break;
	case PLATFORM_DEVID_NONE:
		dev_set_name(&pdev->dev, "%s", pdev->name);
		break;
	case PLATFORM_DEVID_AUTO:
		ret = ida_alloc(&platform_devid_ida, GFP_KERNEL);
		if (ret < 0)
			goto err_out;
		pdev->id = ret;
		pdev->id_auto = true;
		dev_set_name(&pdev->dev, "%s.%d.auto", pdev->name, pdev->id);
		break;
	}

	for (i = 0; i < pdev->num_resources; i++) {
		struct resource *p, *r = &pdev->resource[i];
		if (r->name == nullptr)
			r->name = dev_name(&pdev->dev);
		p = r->parent;
		if (!p) {
			if (resource_type(r) == IORESOURCE_MEM)
				p = &iomem_resource;
			else if (resource_type(r) == IORESOURCE_IO)
				p = &ioport_resource;
		}
		if (p && insert_resource(p, r)) {
			dev_err(&pdev->dev, "failed to claim resource %d: %pR\n", i, r);
			ret = -EBUSY;
			goto failed;
		}
	}

	pr_debug("Registering platform device '%s'. Parent at %s\n", dev_name(&pdev->dev),
		 dev_name(pdev->dev.parent));
	ret = device_add(&pdev->dev);
	if (ret == 0)
		return ret;

failed:
	if (pdev->id_auto) {
		ida_free(&platform_devid_ida, pdev->id);
		pdev->id = PLATFORM_DEVID_AUTO;
	}
	while (i--) {
		struct resource *r = &pdev->resource[i];
		if (r->parent)
			release_resource(r);
	}
err_out:
	return ret;
}
EXPORT_SYMBOL_GPL(platform_device_add);

extern "C" void platform_device_del(struct platform_device *pdev)
{
	if (IS_ERR_OR_NULL(pdev))
		return;
	device_del(&pdev->dev);
	if (pdev->id_auto) {
		ida_free(&platform_devid_ida, pdev->id);
		pdev->id = PLATFORM_DEVID_AUTO;
	}
	for (u32 i = 0; i < pdev->num_resources; i++) {
		struct resource *r = &pdev->resource[i];
		if (r->parent)
			release_resource(r);
	}
}
EXPORT_SYMBOL_GPL(platform_device_del);

extern "C" int platform_device_register(struct platform_device *pdev)
{
	device_initialize(&pdev->dev);
	return platform_device_add(pdev);
}
EXPORT_SYMBOL_GPL(platform_device_register);

extern "C" void platform_device_unregister(struct platform_device *pdev)
{
	platform_device_del(pdev);
	platform_device_put(pdev);
}
EXPORT_SYMBOL_GPL(platform_device_unregister);

/* The DMA mask is stored in the device's own allocation, so it goes with the device. */
extern "C" struct platform_device *platform_device_register_full(const struct platform_device_info *pdevinfo)
{
	int ret = -ENOMEM;
	struct platform_device *pdev = platform_device_alloc(pdevinfo->name, pdevinfo->id);
	if (!pdev)
		return (struct platform_device *)ERR_PTR(-ENOMEM);

	pdev->dev.parent = pdevinfo->parent;
	pdev->dev.fwnode = pdevinfo->fwnode;

	if (pdevinfo->dma_mask) {
		struct platform_object *pa = container_of(pdev, struct platform_object, pdev);
		pa->dma_mask = pdevinfo->dma_mask;
		pdev->dev.dma_mask = &pa->dma_mask;
		pdev->dev.coherent_dma_mask = pdevinfo->dma_mask;
	}

	ret = platform_device_add_resources(pdev, pdevinfo->res, pdevinfo->num_res);
	if (ret)
		goto err;
	ret = platform_device_add_data(pdev, pdevinfo->data, pdevinfo->size_data);
	if (ret)
		goto err;
	if (pdevinfo->properties) {
		ret = platform_device_add_properties(pdev, pdevinfo->properties);
		if (ret)
			goto err;
	}
	ret = platform_device_add(pdev);
	if (ret) {
err:
		platform_device_put(pdev);
		return (struct platform_device *)ERR_PTR(ret);
	}
	return pdev;
}
EXPORT_SYMBOL_GPL(platform_device_register_full);

static int platform_drv_probe(struct device *_dev)
{
	struct platform_driver *drv = to_platform_driver(_dev->driver);
	struct platform_device *dev = to_platform_device(_dev);
	int ret = 0;

	/* Clock defaults and power domains come with their subsystems. */
	if (drv->probe)
		ret = drv->probe(dev);
	if (drv->prevent_deferred_probe && ret == -EPROBE_DEFER) {
		dev_warn(_dev, "probe deferral not supported\n");
		ret = -ENXIO;
	}
	return ret;
}

static int platform_drv_probe_fail(struct device *_dev)
{
	return -ENXIO;
}

static int platform_drv_remove(struct device *_dev)
{
	struct platform_driver *drv = to_platform_driver(_dev->driver);
	struct platform_device *dev = to_platform_device(_dev);
	return drv->remove ? drv->remove(dev) : 0;
}

static void platform_drv_shutdown(struct device *_dev)
{
	struct platform_driver *drv = to_platform_driver(_dev->driver);
	struct platform_device *dev = to_platform_device(_dev);
	if (drv->shutdown)
		drv->shutdown(dev);
}

extern "C" int __platform_driver_register(struct platform_driver *drv, struct module *owner)
{
	drv->driver.owner = owner;
	drv->driver.bus = &platform_bus_type;
	drv->driver.probe = platform_drv_probe;
	drv->driver.remove = platform_drv_remove;
	drv->driver.shutdown = platform_drv_shutdown;
	return driver_register(&drv->driver);
}
EXPORT_SYMBOL_GPL(__platform_driver_register);

extern "C" void platform_driver_unregister(struct platform_driver *drv)
{
	driver_unregister(&drv->driver);
}
EXPORT_SYMBOL_GPL(platform_driver_unregister);

extern "C" int __platform_driver_probe(struct platform_driver *drv, int (*probe)(struct platform_device *),
				       struct module *module)
{
	if (drv->driver.probe_type == PROBE_PREFER_ASYNCHRONOUS) {
		pr_err("%s: drivers registered with %s can not be probed asynchronously\n", drv->driver.name,
		       __func__);
		return -EINVAL;
	}
	/* Bind only to devices that exist now; no later device may bind. */
	drv->driver.probe_type = PROBE_FORCE_SYNCHRONOUS;
	drv->prevent_deferred_probe = true;
	drv->driver.suppress_bind_attrs = true;
	drv->probe = probe;
	int retval = __platform_driver_register(drv, module);
	if (retval)
		return retval;

	/* Checked and closed together, so no device added meanwhile can bind. */
	bool none_bound;
	{
		nv::guard<spinlock_t> g(&drv->driver.bus->p->klist_drivers.k_lock);
		drv->probe = nullptr;
		none_bound = list_empty(&drv->driver.p->klist_devices.k_list);
		drv->driver.probe = platform_drv_probe_fail;
	}
	if (none_bound) {
		platform_driver_unregister(drv);
		return -ENODEV;
	}
	return 0;
}

extern "C" struct platform_device *__platform_create_bundle(struct platform_driver *driver,
							    int (*probe)(struct platform_device *),
							    struct resource *res, unsigned int n_res,
							    const void *data, size_t size, struct module *module)
{
	int error;
	struct platform_device *pdev = platform_device_alloc(driver->driver.name, -1);
	if (!pdev) {
		error = -ENOMEM;
		goto err_out;
	}
	error = platform_device_add_resources(pdev, res, n_res);
	if (error)
		goto err_pdev_put;
	error = platform_device_add_data(pdev, data, size);
	if (error)
		goto err_pdev_put;
	error = platform_device_add(pdev);
	if (error)
		goto err_pdev_put;
	error = __platform_driver_probe(driver, probe, module);
	if (error)
		goto err_pdev_del;
	return pdev;

err_pdev_del:
	platform_device_del(pdev);
err_pdev_put:
	platform_device_put(pdev);
err_out:
	return (struct platform_device *)ERR_PTR(error);
}

extern "C" int __platform_register_drivers(struct platform_driver *const *drivers, unsigned int count,
					   struct module *owner)
{
	unsigned int i;
	int err;
	for (i = 0; i < count; i++) {
		pr_debug("registering platform driver %ps\n", drivers[i]);
		err = __platform_driver_register(drivers[i], owner);
		if (err < 0) {
			pr_err("failed to register platform driver %ps: %d\n", drivers[i], err);
			goto error;
		}
	}
	return 0;
error:
	while (i--) {
		pr_debug("unregistering platform driver %ps\n", drivers[i]);
		platform_driver_unregister(drivers[i]);
	}
	return err;
}

extern "C" void platform_unregister_drivers(struct platform_driver *const *drivers, unsigned int count)
{
	while (count--) {
		pr_debug("unregistering platform driver %ps\n", drivers[count]);
		platform_driver_unregister(drivers[count]);
	}
}

static ssize_t modalias_show(struct device *dev, struct device_attribute *a, char *buf)
{
	struct platform_device *pdev = to_platform_device(dev);
	int len = of_device_modalias(dev, buf, PAGE_SIZE);
	if (len != -ENODEV)
		return len;
	len = snprintf(buf, PAGE_SIZE, "platform:%s\n", pdev->name);
	return (len >= (int)PAGE_SIZE) ? (PAGE_SIZE - 1) : len;
}
static DEVICE_ATTR_RO(modalias);

static ssize_t driver_override_store(struct device *dev, struct device_attribute *attr, const char *buf,
				     size_t count)
{
	struct platform_device *pdev = to_platform_device(dev);

	if (count >= (PAGE_SIZE - 1))
		return -EINVAL;
	char *driver_override = kstrndup(buf, count, GFP_KERNEL);
	if (!driver_override)
		return -ENOMEM;
	char *cp = strchr(driver_override, '\n');
	if (cp)
		*cp = '\0';

	char *old;
	device_lock(dev);
	old = pdev->driver_override;
	if (strlen(driver_override)) {
		pdev->driver_override = driver_override;
	} else {
		kfree(driver_override);
		pdev->driver_override = nullptr;
	}
	device_unlock(dev);
	kfree(old);
	return count;
}

static ssize_t driver_override_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct platform_device *pdev = to_platform_device(dev);
	device_lock(dev);
	ssize_t len = sprintf(buf, "%s\n", pdev->driver_override);
	device_unlock(dev);
	return len;
}
static DEVICE_ATTR_RW(driver_override);

static struct attribute *platform_dev_attrs[] = {
	&dev_attr_modalias.attr,
	&dev_attr_driver_override.attr,
	nullptr,
};
ATTRIBUTE_GROUPS(platform_dev);

static int platform_uevent(struct device *dev, struct kobj_uevent_env *env)
{
	struct platform_device *pdev = to_platform_device(dev);
	int rc = of_device_uevent_modalias(dev, env);
	if (rc != -ENODEV)
		return rc;
	add_uevent_var(env, "MODALIAS=%s%s", PLATFORM_MODULE_PREFIX, pdev->name);
	return 0;
}

static const struct platform_device_id *platform_match_id(const struct platform_device_id *id,
							  struct platform_device *pdev)
{
	while (id->name[0]) {
		if (strcmp(pdev->name, id->name) == 0) {
			pdev->id_entry = id;
			return id;
		}
		id++;
	}
	return nullptr;
}

static int platform_match(struct device *dev, struct device_driver *drv)
{
	struct platform_device *pdev = to_platform_device(dev);
	struct platform_driver *pdrv = to_platform_driver(drv);

	if (pdev->driver_override)
		return !strcmp(pdev->driver_override, drv->name);
	if (of_driver_match_device(dev, drv))
		return 1;
	if (pdrv->id_table)
		return platform_match_id(pdrv->id_table, pdev) != nullptr;
	return (strcmp(pdev->name, drv->name) == 0);
}

extern "C" int platform_dma_configure(struct device *dev)
{
	if (dev->of_node)
		return of_dma_configure(dev, dev->of_node, true);
	return 0;
}

extern "C" u64 dma_get_required_mask(struct device *dev)
{
	u32 low_totalram = ((max_pfn - 1) << PAGE_SHIFT);
	u32 high_totalram = ((max_pfn - 1) >> (32 - PAGE_SHIFT));
	u64 mask;

	if (!high_totalram) {
		/* The smallest all-ones mask covering the highest RAM address. */
		low_totalram = (1 << (fls(low_totalram) - 1));
		low_totalram += low_totalram - 1;
		mask = low_totalram;
	} else {
		high_totalram = (1 << (fls(high_totalram) - 1));
		high_totalram += high_totalram - 1;
		mask = (((u64)high_totalram) << 32) + 0xffffffff;
	}
	return mask;
}

struct bus_type platform_bus_type = {
	.name = "platform",
	.dev_groups = platform_dev_groups,
	.match = platform_match,
	.uevent = platform_uevent,
	.dma_configure = platform_dma_configure,
};
EXPORT_SYMBOL_GPL(platform_bus_type);

extern "C" int platform_bus_init(void)
{
	int error = device_register(&platform_bus);
	if (error) {
		put_device(&platform_bus);
		return error;
	}
	error = bus_register(&platform_bus_type);
	if (error)
		device_unregister(&platform_bus);
	return error;
}
