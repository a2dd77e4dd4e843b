// SPDX-License-Identifier: GPL-2.0
/*
 * The serial-device bus core: controllers (UART ports used as a bus) and
 * their one device each, enumerated from the controller's device-tree
 * children; matching by device tree; the calls a device's driver makes,
 * forwarded to the controller's operations. This system has no runtime
 * power management or power domains, so a controller is always powered
 * and a device's probe attaches to no domain.
 */
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/idr.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/of.h>
#include <norva/of_platform.h>
#include <asm/page.h>
#include <norva/sched.h>
#include <norva/serdev.h>
#include <norva/slab.h>
#include <norva/sysfs.h>

static bool is_registered;
static DEFINE_IDA(ctrl_ida);

static ssize_t modalias_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return of_device_modalias(dev, buf, PAGE_SIZE);
}
static DEVICE_ATTR_RO(modalias);

static struct attribute *serdev_device_attrs[] = {
	&dev_attr_modalias.attr,
	nullptr,
};
ATTRIBUTE_GROUPS(serdev_device);

static int serdev_device_uevent(struct device *dev, struct kobj_uevent_env *env)
{
	return of_device_uevent_modalias(dev, env);
}

static void serdev_device_release(struct device *dev)
{
	kfree(to_serdev_device(dev));
}

static const struct device_type serdev_device_type = {
	.name = nullptr,
	.groups = serdev_device_groups,
	.uevent = serdev_device_uevent,
	.devnode = nullptr,
	.release = serdev_device_release,
	.pm = nullptr,
};

static bool is_serdev_device(const struct device *dev)
{
	return dev->type == &serdev_device_type;
}

static void serdev_ctrl_release(struct device *dev)
{
	struct serdev_controller *ctrl = to_serdev_controller(dev);

	ida_free(&ctrl_ida, ctrl->nr);
	kfree(ctrl);
}

static const struct device_type serdev_ctrl_type = {
	.name = nullptr,
	.groups = nullptr,
	.uevent = nullptr,
	.devnode = nullptr,
	.release = serdev_ctrl_release,
	.pm = nullptr,
};

static int serdev_device_match(struct device *dev, struct device_driver *drv)
{
	if (!is_serdev_device(dev))
		return 0;
	return of_driver_match_device(dev, drv);
}

static int serdev_drv_probe(struct device *dev)
{
	const struct serdev_device_driver *sdrv = to_serdev_device_driver(dev->driver);

	return sdrv->probe(to_serdev_device(dev));
}

static int serdev_drv_remove(struct device *dev)
{
	const struct serdev_device_driver *sdrv = to_serdev_device_driver(dev->driver);

	if (sdrv->remove)
		sdrv->remove(to_serdev_device(dev));
	return 0;
}

struct bus_type serdev_bus_type = {
	.name = "serial",
	.match = serdev_device_match,
	.probe = serdev_drv_probe,
	.remove = serdev_drv_remove,
};

extern "C" {

int serdev_device_add(struct serdev_device *serdev)
{
	struct serdev_controller *ctrl = serdev->ctrl;
	struct device *parent = serdev->dev.parent;

	dev_set_name(&serdev->dev, "%s-%d", dev_name(parent), serdev->nr);

	/* One device per controller: later children are refused. */
	if (ctrl->serdev) {
		dev_err(&serdev->dev, "controller busy\n");
		return -EBUSY;
	}
	ctrl->serdev = serdev;

	int err = device_add(&serdev->dev);
	if (err < 0) {
		dev_err(&serdev->dev, "Can't add %s, status %d\n", dev_name(&serdev->dev), err);
		ctrl->serdev = nullptr;
		return err;
	}
	dev_dbg(&serdev->dev, "device %s registered\n", dev_name(&serdev->dev));
	return 0;
}
EXPORT_SYMBOL_GPL(serdev_device_add);

void serdev_device_remove(struct serdev_device *serdev)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	device_unregister(&serdev->dev);
	ctrl->serdev = nullptr;
}
EXPORT_SYMBOL_GPL(serdev_device_remove);

int serdev_device_open(struct serdev_device *serdev)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (!ctrl || !ctrl->ops->open)
		return -EINVAL;
	return ctrl->ops->open(ctrl);
}
EXPORT_SYMBOL_GPL(serdev_device_open);

void serdev_device_close(struct serdev_device *serdev)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (!ctrl || !ctrl->ops->close)
		return;
	ctrl->ops->close(ctrl);
}
EXPORT_SYMBOL_GPL(serdev_device_close);

static void devm_serdev_device_release(struct device *dev, void *dr)
{
	serdev_device_close(*static_cast<struct serdev_device **>(dr));
}

int devm_serdev_device_open(struct device *dev, struct serdev_device *serdev)
{
	auto **dr = static_cast<struct serdev_device **>(
		devres_alloc(devm_serdev_device_release, sizeof(struct serdev_device *), GFP_KERNEL));
	if (!dr)
		return -ENOMEM;

	int ret = serdev_device_open(serdev);
	if (ret) {
		devres_free(dr);
		return ret;
	}
	*dr = serdev;
	devres_add(dev, dr);
	return 0;
}
EXPORT_SYMBOL_GPL(devm_serdev_device_open);

void serdev_device_write_wakeup(struct serdev_device *serdev)
{
	complete(&serdev->write_comp);
}
EXPORT_SYMBOL_GPL(serdev_device_write_wakeup);

int serdev_device_write_buf(struct serdev_device *serdev, const unsigned char *buf, size_t count)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (!ctrl || !ctrl->ops->write_buf)
		return -EINVAL;
	return ctrl->ops->write_buf(ctrl, buf, count);
}
EXPORT_SYMBOL_GPL(serdev_device_write_buf);

int serdev_device_write(struct serdev_device *serdev, const unsigned char *buf, size_t count,
			long timeout)
{
	struct serdev_controller *ctrl = serdev->ctrl;
	int ret = 0;

	/* The wake-up that ends a wait comes through the driver's write_wakeup. */
	if (!ctrl || !ctrl->ops->write_buf || (timeout && !serdev->ops->write_wakeup))
		return -EINVAL;

	nv::guard<struct mutex> g(&serdev->write_lock);
	do {
		reinit_completion(&serdev->write_comp);
		ret = ctrl->ops->write_buf(ctrl, buf, count);
		if (ret < 0)
			break;
		buf += ret;
		count -= (size_t)ret;
		if (!count)
			break;
		if (!timeout)
			break;
		timeout = (long)wait_for_completion_timeout(&serdev->write_comp, (unsigned long)timeout);
	} while (timeout > 0);

	if (ret < 0)
		return ret;
	return count ? -ETIMEDOUT : 0;
}
EXPORT_SYMBOL_GPL(serdev_device_write);

void serdev_device_write_flush(struct serdev_device *serdev)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (ctrl && ctrl->ops->write_flush)
		ctrl->ops->write_flush(ctrl);
}
EXPORT_SYMBOL_GPL(serdev_device_write_flush);

int serdev_device_write_room(struct serdev_device *serdev)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (!ctrl || !ctrl->ops->write_room)
		return 0;
	return ctrl->ops->write_room(ctrl);
}
EXPORT_SYMBOL_GPL(serdev_device_write_room);

unsigned int serdev_device_set_baudrate(struct serdev_device *serdev, unsigned int speed)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (!ctrl || !ctrl->ops->set_baudrate)
		return 0;
	return ctrl->ops->set_baudrate(ctrl, speed);
}
EXPORT_SYMBOL_GPL(serdev_device_set_baudrate);

void serdev_device_set_flow_control(struct serdev_device *serdev, bool enable)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (ctrl && ctrl->ops->set_flow_control)
		ctrl->ops->set_flow_control(ctrl, enable);
}
EXPORT_SYMBOL_GPL(serdev_device_set_flow_control);

int serdev_device_set_parity(struct serdev_device *serdev, enum serdev_parity parity)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (!ctrl || !ctrl->ops->set_parity)
		return -ENOTSUPP;
	return ctrl->ops->set_parity(ctrl, parity);
}
EXPORT_SYMBOL_GPL(serdev_device_set_parity);

void serdev_device_wait_until_sent(struct serdev_device *serdev, long timeout)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (ctrl && ctrl->ops->wait_until_sent)
		ctrl->ops->wait_until_sent(ctrl, timeout);
}
EXPORT_SYMBOL_GPL(serdev_device_wait_until_sent);

int serdev_device_get_tiocm(struct serdev_device *serdev)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (!ctrl || !ctrl->ops->get_tiocm)
		return -ENOTSUPP;
	return ctrl->ops->get_tiocm(ctrl);
}
EXPORT_SYMBOL_GPL(serdev_device_get_tiocm);

int serdev_device_set_tiocm(struct serdev_device *serdev, int set, int clear)
{
	struct serdev_controller *ctrl = serdev->ctrl;

	if (!ctrl || !ctrl->ops->set_tiocm)
		return -ENOTSUPP;
	return ctrl->ops->set_tiocm(ctrl, (unsigned int)set, (unsigned int)clear);
}
EXPORT_SYMBOL_GPL(serdev_device_set_tiocm);

struct serdev_device *serdev_device_alloc(struct serdev_controller *ctrl)
{
	auto *serdev = static_cast<struct serdev_device *>(kzalloc(sizeof(struct serdev_device), GFP_KERNEL));

	if (!serdev)
		return nullptr;
	serdev->ctrl = ctrl;
	device_initialize(&serdev->dev);
	serdev->dev.parent = &ctrl->dev;
	serdev->dev.bus = &serdev_bus_type;
	serdev->dev.type = &serdev_device_type;
	init_completion(&serdev->write_comp);
	mutex_init(&serdev->write_lock);
	return serdev;
}
EXPORT_SYMBOL_GPL(serdev_device_alloc);

struct serdev_controller *serdev_controller_alloc(struct device *parent, size_t size)
{
	if (WARN_ON(!parent))
		return nullptr;

	auto *ctrl = static_cast<struct serdev_controller *>(
		kzalloc(sizeof(struct serdev_controller) + size, GFP_KERNEL));
	if (!ctrl)
		return nullptr;

	int id = ida_alloc(&ctrl_ida, GFP_KERNEL);
	if (id < 0) {
		dev_err(parent, "unable to allocate serdev controller identifier.\n");
		kfree(ctrl);
		return nullptr;
	}
	ctrl->nr = (unsigned int)id;

	device_initialize(&ctrl->dev);
	ctrl->dev.type = &serdev_ctrl_type;
	ctrl->dev.bus = &serdev_bus_type;
	ctrl->dev.parent = parent;
	ctrl->dev.of_node = parent->of_node;
	dev_set_drvdata(&ctrl->dev, &ctrl[1]);
	dev_set_name(&ctrl->dev, "serial%d", id);
	dev_dbg(&ctrl->dev, "allocated controller 0x%p id %d\n", ctrl, id);
	return ctrl;
}
EXPORT_SYMBOL_GPL(serdev_controller_alloc);

} /* extern "C" */

/* Every available child with a "compatible" becomes a device; only the first is accepted. */
static int of_serdev_register_devices(struct serdev_controller *ctrl)
{
	struct device_node *node;
	bool found = false;

	for_each_child_of_node(ctrl->dev.of_node, node) {
		if (!of_device_is_available(node))
			continue;
		if (!of_get_property(node, "compatible", nullptr))
			continue;

		dev_dbg(&ctrl->dev, "adding child %pOF\n", node);

		struct serdev_device *serdev = serdev_device_alloc(ctrl);
		if (!serdev)
			continue;
		serdev->dev.of_node = node;

		int err = serdev_device_add(serdev);
		if (err) {
			dev_err(&serdev->dev, "failure adding device. status %d\n", err);
			serdev_device_put(serdev);
		} else {
			found = true;
		}
	}
	return found ? 0 : -ENODEV;
}

extern "C" {

int serdev_controller_add(struct serdev_controller *ctrl)
{
	/* Before the bus exists nothing can be registered on it. */
	if (WARN_ON(!is_registered))
		return -EAGAIN;

	int ret = device_add(&ctrl->dev);
	if (ret)
		return ret;

	if (of_serdev_register_devices(ctrl)) {
		dev_dbg(&ctrl->dev, "no devices registered: of:%d acpi:%d\n", -ENODEV, -ENODEV);
		device_del(&ctrl->dev);
		return -ENODEV;
	}
	dev_dbg(&ctrl->dev, "serdev%d registered: dev:%p\n", ctrl->nr, &ctrl->dev);
	return 0;
}
EXPORT_SYMBOL_GPL(serdev_controller_add);

} /* extern "C" */

static int serdev_remove_device(struct device *dev, void *data)
{
	if (is_serdev_device(dev))
		serdev_device_remove(to_serdev_device(dev));
	return 0;
}

extern "C" {

void serdev_controller_remove(struct serdev_controller *ctrl)
{
	if (!ctrl)
		return;
	device_for_each_child(&ctrl->dev, nullptr, serdev_remove_device);
	device_del(&ctrl->dev);
}
EXPORT_SYMBOL_GPL(serdev_controller_remove);

int __serdev_device_driver_register(struct serdev_device_driver *sdrv, struct module *owner)
{
	sdrv->driver.bus = &serdev_bus_type;
	sdrv->driver.owner = owner;
	sdrv->driver.probe_type = PROBE_PREFER_ASYNCHRONOUS;
	return driver_register(&sdrv->driver);
}
EXPORT_SYMBOL_GPL(__serdev_device_driver_register);

void serdev_device_driver_unregister(struct serdev_device_driver *sdrv)
{
	driver_unregister(&sdrv->driver);
}
EXPORT_SYMBOL_GPL(serdev_device_driver_unregister);

} /* extern "C" */

static int __init serdev_init(void)
{
	int ret = bus_register(&serdev_bus_type);

	if (ret)
		return ret;
	is_registered = true;
	return 0;
}
postcore_initcall(serdev_init);
