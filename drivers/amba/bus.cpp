// SPDX-License-Identifier: GPL-2.0
/*
 * The AMBA bus: PrimeCell and CoreSight peripherals. Adding a device whose
 * peripheral ID is unknown clocks the block and reads the ID registers at
 * the end of its window; drivers match by masked comparison of that ID.
 */
#include <norva/amba/bus.h>
#include <norva/clk.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/io.h>
#include <norva/of.h>
#include <norva/platform_device.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

static const struct amba_id *amba_lookup(const struct amba_id *table, struct amba_device *dev)
{
	while (table->mask) {
		if ((dev->periphid & table->mask) == table->id)
			return table;
		table++;
	}
	return nullptr;
}

static int amba_match(struct device *dev, struct device_driver *drv)
{
	struct amba_device *pcdev = to_amba_device(dev);
	struct amba_driver *pcdrv = to_amba_driver(drv);

	/* When driver_override is set, only bind to the matching driver. */
	if (pcdev->driver_override)
		return !strcmp(pcdev->driver_override, drv->name);
	return amba_lookup(pcdrv->id_table, pcdev) != nullptr;
}

static int amba_uevent(struct device *dev, struct kobj_uevent_env *env)
{
	struct amba_device *pcdev = to_amba_device(dev);
	int retval = add_uevent_var(env, "AMBA_ID=%08x", pcdev->periphid);
	if (retval)
		return retval;
	return add_uevent_var(env, "MODALIAS=amba:d%08X", pcdev->periphid);
}

static ssize_t driver_override_show(struct device *_dev, struct device_attribute *attr, char *buf)
{
	struct amba_device *dev = to_amba_device(_dev);
	device_lock(_dev);
	ssize_t len = sprintf(buf, "%s\n", dev->driver_override);
	device_unlock(_dev);
	return len;
}

static ssize_t driver_override_store(struct device *_dev, struct device_attribute *attr, const char *buf,
				     size_t count)
{
	struct amba_device *dev = to_amba_device(_dev);
	if (count >= (PAGE_SIZE - 1))
		return -EINVAL;
	char *driver_override = kstrndup(buf, count, GFP_KERNEL);
	if (!driver_override)
		return -ENOMEM;
	char *cp = strchr(driver_override, '\n');
	if (cp)
		*cp = '\0';

	char *old;
	device_lock(_dev);
	old = dev->driver_override;
	if (strlen(driver_override)) {
		dev->driver_override = driver_override;
	} else {
		kfree(driver_override);
		dev->driver_override = nullptr;
	}
	device_unlock(_dev);
	kfree(old);
	return count;
}
static DEVICE_ATTR_RW(driver_override);

static ssize_t id_show(struct device *_dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%08x\n", to_amba_device(_dev)->periphid);
}
static DEVICE_ATTR_RO(id);

static ssize_t resource_show(struct device *_dev, struct device_attribute *attr, char *buf)
{
	struct amba_device *dev = to_amba_device(_dev);
	return sprintf(buf, "\t%016llx\t%016llx\t%016lx\n", (unsigned long long)dev->res.start,
		       (unsigned long long)dev->res.end, (unsigned long)dev->res.flags);
}
static DEVICE_ATTR_RO(resource);

static ssize_t irq0_show(struct device *_dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%u\n", to_amba_device(_dev)->irq[0]);
}
static DEVICE_ATTR_RO(irq0);

static ssize_t irq1_show(struct device *_dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%u\n", to_amba_device(_dev)->irq[1]);
}
static DEVICE_ATTR_RO(irq1);

static struct attribute *amba_dev_attrs[] = {
	&dev_attr_id.attr,
	&dev_attr_resource.attr,
	&dev_attr_driver_override.attr,
	nullptr,
};
ATTRIBUTE_GROUPS(amba_dev);

/* The APB clock of the device: its node's "apb_pclk", else the clock named for the device. */
static struct clk *amba_get_pclk(struct amba_device *pcdev)
{
	if (pcdev->dev.of_node)
		return of_clk_get_by_name(pcdev->dev.of_node, "apb_pclk");
	return clk_get_sys(dev_name(&pcdev->dev), "apb_pclk");
}

static int amba_get_enable_pclk(struct amba_device *pcdev)
{
	pcdev->pclk = amba_get_pclk(pcdev);
	if (IS_ERR(pcdev->pclk))
		return PTR_ERR(pcdev->pclk);
	int ret = clk_prepare(pcdev->pclk);
	if (!ret) {
		ret = clk_enable(pcdev->pclk);
		if (ret)
			clk_unprepare(pcdev->pclk);
	}
	if (ret)
		clk_put(pcdev->pclk);
	return ret;
}

static void amba_put_disable_pclk(struct amba_device *pcdev)
{
	clk_disable(pcdev->pclk);
	clk_unprepare(pcdev->pclk);
	clk_put(pcdev->pclk);
}

static int amba_probe(struct device *dev)
{
	struct amba_device *pcdev = to_amba_device(dev);
	struct amba_driver *pcdrv = to_amba_driver(dev->driver);
	const struct amba_id *id = amba_lookup(pcdrv->id_table, pcdev);

	/* Power domains and runtime power management come with their subsystem. */
	int ret = amba_get_enable_pclk(pcdev);
	if (ret)
		return ret;
	ret = pcdrv->probe(pcdev, id);
	if (ret)
		amba_put_disable_pclk(pcdev);
	return ret;
}

static int amba_remove(struct device *dev)
{
	struct amba_device *pcdev = to_amba_device(dev);
	struct amba_driver *drv = to_amba_driver(dev->driver);
	int ret = drv->remove ? drv->remove(pcdev) : 0;
	amba_put_disable_pclk(pcdev);
	return ret;
}

static void amba_shutdown(struct device *dev)
{
	struct amba_driver *drv = to_amba_driver(dev->driver);
	if (drv->shutdown)
		drv->shutdown(to_amba_device(dev));
}

struct bus_type amba_bustype = {
	.name = "amba",
	.dev_groups = amba_dev_groups,
	.match = amba_match,
	.uevent = amba_uevent,
	.dma_configure = platform_dma_configure,
};
EXPORT_SYMBOL_GPL(amba_bustype);

static int __init amba_init(void)
{
	return bus_register(&amba_bustype);
}
postcore_initcall(amba_init);

extern "C" int amba_driver_register(struct amba_driver *drv)
{
	if (!drv->probe)
		return -EINVAL;
	drv->drv.bus = &amba_bustype;
	drv->drv.probe = amba_probe;
	drv->drv.remove = amba_remove;
	drv->drv.shutdown = amba_shutdown;
	return driver_register(&drv->drv);
}
EXPORT_SYMBOL_GPL(amba_driver_register);

extern "C" void amba_driver_unregister(struct amba_driver *drv)
{
	driver_unregister(&drv->drv);
}
EXPORT_SYMBOL_GPL(amba_driver_unregister);

static void amba_device_release(struct device *dev)
{
	struct amba_device *d = to_amba_device(dev);
	if (d->res.parent)
		release_resource(&d->res);
	kfree(d->driver_override);
	kfree(d);
}

/* Reads the peripheral ID from the last 32 bytes of the window; 0 when they are no PrimeCell's. */
static int amba_read_periphid(struct amba_device *dev, u32 size)
{
	void __iomem *tmp = ioremap(dev->res.start, size);
	if (!tmp)
		return -ENOMEM;

	int ret = amba_get_enable_pclk(dev);
	if (ret == 0) {
		u32 pid = 0, cid = 0;
		for (int i = 0; i < 4; i++)
			pid |= (readl((u8 __iomem *)tmp + size - 0x20 + 4 * i) & 255) << (i * 8);
		for (int i = 0; i < 4; i++)
			cid |= (readl((u8 __iomem *)tmp + size - 0x10 + 4 * i) & 255) << (i * 8);
		amba_put_disable_pclk(dev);
		if (cid == AMBA_CID || cid == CORESIGHT_CID)
			dev->periphid = pid;
		if (!dev->periphid)
			ret = -ENODEV;
	}
	iounmap(tmp);
	return ret;
}

static int amba_device_try_add(struct amba_device *dev, struct resource *parent)
{
	int ret = request_resource(parent, &dev->res);
	if (ret)
		return ret;

	if (!dev->periphid) {
		u32 size = resource_size(&dev->res);
		ret = amba_read_periphid(dev, size);
		if (ret)
			goto err_release;
	}

	ret = device_add(&dev->dev);
	if (ret)
		goto err_release;

	if (dev->irq[0])
		ret = device_create_file(&dev->dev, &dev_attr_irq0);
	if (ret == 0 && dev->irq[1])
		ret = device_create_file(&dev->dev, &dev_attr_irq1);
	if (ret == 0)
		return 0;
	device_unregister(&dev->dev);

err_release:
	release_resource(&dev->res);
	return ret;
}

/* Devices whose clock was not there yet, tried again when the late initcalls run. */
struct deferred_device {
	struct amba_device *dev;
	struct resource *parent;
	struct list_head node;
};

static DEFINE_MUTEX(deferred_devices_lock);
static LIST_HEAD(deferred_devices);

static int amba_deferred_retry(void)
{
	nv::guard<struct mutex> g(&deferred_devices_lock);
	struct deferred_device *ddev, *tmp;
	list_for_each_entry_safe(ddev, tmp, &deferred_devices, node) {
		int ret = amba_device_try_add(ddev->dev, ddev->parent);
		if (ret == -EPROBE_DEFER)
			continue;
		list_del_init(&ddev->node);
		kfree(ddev);
	}
	return 0;
}
late_initcall(amba_deferred_retry);

extern "C" int amba_device_add(struct amba_device *dev, struct resource *parent)
{
	int ret = amba_device_try_add(dev, parent);
	if (ret == -EPROBE_DEFER) {
		struct deferred_device *ddev = (struct deferred_device *)kmalloc(sizeof(*ddev), GFP_KERNEL);
		if (!ddev)
			return -ENOMEM;
		ddev->dev = dev;
		ddev->parent = parent;
		ret = 0;
		nv::guard<struct mutex> g(&deferred_devices_lock);
		list_add_tail(&ddev->node, &deferred_devices);
	}
	return ret;
}
EXPORT_SYMBOL_GPL(amba_device_add);

static void amba_device_initialize(struct amba_device *dev, const char *name)
{
	device_initialize(&dev->dev);
	if (name)
		dev_set_name(&dev->dev, "%s", name);
	dev->dev.release = amba_device_release;
	dev->dev.bus = &amba_bustype;
	dev->dev.dma_mask = &dev->dev.coherent_dma_mask;
	dev->res.name = dev_name(&dev->dev);
}

extern "C" struct amba_device *amba_device_alloc(const char *name, resource_size_t base, size_t size)
{
	struct amba_device *dev = (struct amba_device *)kzalloc(sizeof(*dev), GFP_KERNEL);
	if (dev) {
		amba_device_initialize(dev, name);
		dev->res.start = base;
		dev->res.end = base + size - 1;
		dev->res.flags = IORESOURCE_MEM;
	}
	return dev;
}
EXPORT_SYMBOL_GPL(amba_device_alloc);

extern "C" int amba_device_register(struct amba_device *dev, struct resource *parent)
{
	amba_device_initialize(dev, dev->dev.init_name);
	dev->dev.init_name = nullptr;
	return amba_device_add(dev, parent);
}

extern "C" void amba_device_put(struct amba_device *dev)
{
	put_device(&dev->dev);
}
EXPORT_SYMBOL_GPL(amba_device_put);

extern "C" void amba_device_unregister(struct amba_device *dev)
{
	device_unregister(&dev->dev);
}
EXPORT_SYMBOL_GPL(amba_device_unregister);

static struct amba_device *amba_aphb_device_add(struct device *parent, const char *name, resource_size_t base,
						size_t size, int irq1, int irq2, void *pdata, unsigned int periphid,
						u64 dma_mask, struct resource *resbase)
{
	struct amba_device *dev = amba_device_alloc(name, base, size);
	if (!dev)
		return (struct amba_device *)ERR_PTR(-ENOMEM);
	dev->dev.coherent_dma_mask = dma_mask;
	dev->irq[0] = irq1;
	dev->irq[1] = irq2;
	dev->periphid = periphid;
	dev->dev.platform_data = pdata;
	dev->dev.parent = parent;
	int ret = amba_device_add(dev, resbase);
	if (ret) {
		amba_device_put(dev);
		return (struct amba_device *)ERR_PTR(ret);
	}
	return dev;
}

extern "C" struct amba_device *amba_apb_device_add(struct device *parent, const char *name, resource_size_t base,
						   size_t size, int irq1, int irq2, void *pdata, unsigned int periphid)
{
	return amba_aphb_device_add(parent, name, base, size, irq1, irq2, pdata, periphid, 0, &iomem_resource);
}

extern "C" struct amba_device *amba_ahb_device_add(struct device *parent, const char *name, resource_size_t base,
						   size_t size, int irq1, int irq2, void *pdata, unsigned int periphid)
{
	return amba_aphb_device_add(parent, name, base, size, irq1, irq2, pdata, periphid, ~0ULL, &iomem_resource);
}

extern "C" struct amba_device *amba_apb_device_add_res(struct device *parent, const char *name,
						       resource_size_t base, size_t size, int irq1, int irq2,
						       void *pdata, unsigned int periphid, struct resource *resbase)
{
	return amba_aphb_device_add(parent, name, base, size, irq1, irq2, pdata, periphid, 0, resbase);
}

extern "C" struct amba_device *amba_ahb_device_add_res(struct device *parent, const char *name,
						       resource_size_t base, size_t size, int irq1, int irq2,
						       void *pdata, unsigned int periphid, struct resource *resbase)
{
	return amba_aphb_device_add(parent, name, base, size, irq1, irq2, pdata, periphid, ~0ULL, resbase);
}

struct find_data {
	struct amba_device *dev;
	struct device *parent;
	const char *busid;
	unsigned int id;
	unsigned int mask;
};

static int amba_find_match(struct device *dev, void *data)
{
	struct find_data *d = (struct find_data *)data;
	struct amba_device *pcdev = to_amba_device(dev);
	int r = (pcdev->periphid & d->mask) == d->id;
	if (d->parent)
		r &= d->parent == dev->parent;
	if (d->busid)
		r &= strcmp(dev_name(dev), d->busid) == 0;
	if (r) {
		get_device(dev);
		d->dev = pcdev;
	}
	return r;
}

extern "C" struct amba_device *amba_find_device(const char *busid, struct device *parent, unsigned int id,
						unsigned int mask)
{
	struct find_data data = {.dev = nullptr, .parent = parent, .busid = busid, .id = id, .mask = mask};
	bus_for_each_dev(&amba_bustype, nullptr, &data, amba_find_match);
	return data.dev;
}

extern "C" int amba_request_regions(struct amba_device *dev, const char *name)
{
	if (!name)
		name = dev->dev.driver->name;
	struct resource *r = (struct resource *)kzalloc(sizeof(*r), GFP_KERNEL);
	if (!r)
		return -ENOMEM;
	r->start = dev->res.start;
	r->end = dev->res.end;
	r->name = name;
	r->flags = IORESOURCE_MEM | IORESOURCE_BUSY;
	/* The region is the window's busy child: a second request finds it taken. */
	if (request_resource(&dev->res, r)) {
		kfree(r);
		return -EBUSY;
	}
	return 0;
}
EXPORT_SYMBOL(amba_request_regions);

extern "C" void amba_release_regions(struct amba_device *dev)
{
	struct resource *r = dev->res.child;
	if (r && (r->flags & IORESOURCE_BUSY)) {
		release_resource(r);
		kfree(r);
	}
}
EXPORT_SYMBOL(amba_release_regions);
