// SPDX-License-Identifier: GPL-2.0
/*
 * Binding drivers to devices: matching, probing, unbinding, and deferred
 * probing of devices whose probe asks to wait for a provider.
 */
#include <norva/atomic.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/printk.h>
#include <norva/wait.h>
#include <norva/workqueue.h>

#include "base.h"

static DEFINE_MUTEX(deferred_probe_mutex);
static LIST_HEAD(deferred_probe_pending_list);
static LIST_HEAD(deferred_probe_active_list);
static atomic_t deferred_trigger_count = ATOMIC_INIT(0);
static bool driver_deferred_probe_enable = false;
static bool initcalls_done;
static bool defer_all_probes;
int driver_deferred_probe_timeout = -1;

static atomic_t probe_count = ATOMIC_INIT(0);
static DECLARE_WAIT_QUEUE_HEAD(probe_waitqueue);
static struct work_struct deferred_probe_work;
static bool deferred_probe_work_ready;

static void deferred_probe_work_init(void)
{
	if (!deferred_probe_work_ready) {
		INIT_WORK(&deferred_probe_work, deferred_probe_work_func);
		deferred_probe_work_ready = true;
	}
}

/* Retries every device queued on the active list, one at a time. */
void deferred_probe_work_func(struct work_struct *work)
{
	mutex_lock(&deferred_probe_mutex);
	while (!list_empty(&deferred_probe_active_list)) {
		struct device_private *priv =
			list_first_entry(&deferred_probe_active_list, typeof(*priv), deferred_probe);
		struct device *dev = priv->device;
		list_del_init(&priv->deferred_probe);

		get_device(dev);
		/* The probe adds to and takes from the lists: not under the mutex. */
		mutex_unlock(&deferred_probe_mutex);
		dev_dbg(dev, "Retrying from deferred list\n");
		bus_probe_device(dev);
		mutex_lock(&deferred_probe_mutex);
		put_device(dev);
	}
	mutex_unlock(&deferred_probe_mutex);
}

void driver_deferred_probe_add(struct device *dev)
{
	nv::guard<struct mutex> g(&deferred_probe_mutex);
	if (list_empty(&dev->p->deferred_probe)) {
		dev_dbg(dev, "Added to deferred list\n");
		list_add_tail(&dev->p->deferred_probe, &deferred_probe_pending_list);
	}
}

void driver_deferred_probe_del(struct device *dev)
{
	nv::guard<struct mutex> g(&deferred_probe_mutex);
	if (!list_empty(&dev->p->deferred_probe)) {
		dev_dbg(dev, "Removed from deferred list\n");
		list_del_init(&dev->p->deferred_probe);
	}
}

void driver_deferred_probe_trigger(void)
{
	if (!driver_deferred_probe_enable)
		return;
	{
		nv::guard<struct mutex> g(&deferred_probe_mutex);
		atomic_inc(&deferred_trigger_count);
		list_splice_tail_init(&deferred_probe_pending_list, &deferred_probe_active_list);
	}
	deferred_probe_work_init();
	schedule_work(&deferred_probe_work);
}

/* Waits for the retry work: takes it off the queue and runs it here. */
static void deferred_probe_flush(void)
{
	deferred_probe_work_init();
	if (cancel_work_sync(&deferred_probe_work))
		deferred_probe_work_func(&deferred_probe_work);
}

extern "C" void device_block_probing(void)
{
	defer_all_probes = true;
	wait_for_device_probe();
}

extern "C" void device_unblock_probing(void)
{
	defer_all_probes = false;
	driver_deferred_probe_trigger();
}

extern "C" int driver_deferred_probe_check_state(struct device *dev)
{
	if (initcalls_done) {
		if (!driver_deferred_probe_timeout) {
			WARN(1, "%s %s: deferred probe timeout, ignoring dependency", dev_driver_string(dev),
			     dev_name(dev));
			return -ETIMEDOUT;
		}
		dev_warn(dev, "ignoring dependency for device, assuming no driver");
		return -ENODEV;
	}
	return -EPROBE_DEFER;
}

static int __init deferred_probe_timeout_setup(char *str)
{
	driver_deferred_probe_timeout = (int)simple_strtol(str, nullptr, 10);
	return 1;
}
__setup("deferred_probe_timeout=", deferred_probe_timeout_setup);

/* Late level: retry everything, then again once optional dependencies may be given up. */
int deferred_probe_initcall(void)
{
	driver_deferred_probe_enable = true;
	driver_deferred_probe_trigger();
	deferred_probe_flush();

	initcalls_done = true;
	driver_deferred_probe_trigger();
	deferred_probe_flush();

	if (driver_deferred_probe_timeout > 0)
		pr_warn("deferred_probe_timeout=%d: no delayed work to time out with yet\n",
			driver_deferred_probe_timeout);
	return 0;
}
late_initcall(deferred_probe_initcall);

extern "C" bool device_is_bound(struct device *dev)
{
	return dev->p && klist_node_attached(&dev->p->knode_driver);
}

static void driver_bound(struct device *dev)
{
	if (device_is_bound(dev)) {
		pr_warn("%s: device %s already bound\n", __func__, kobject_name(&dev->kobj));
		return;
	}
	pr_debug("driver: '%s': %s: bound to device '%s'\n", dev->driver->name, __func__, dev_name(dev));
	klist_add_tail(&dev->p->knode_driver, &dev->driver->p->klist_devices);
	dev->links.status = DL_DEV_DRIVER_BOUND;
	driver_deferred_probe_del(dev);
	driver_deferred_probe_trigger();

	if (dev->bus)
		blocking_notifier_call_chain(&dev->bus->p->bus_notifier, BUS_EVENT_BOUND_DRIVER, dev);
	kobject_uevent(&dev->kobj, KOBJ_BIND);
}

static ssize_t coredump_store(struct device *dev, struct device_attribute *attr, const char *buf, size_t count)
{
	device_lock(dev);
	dev->driver->coredump(dev);
	device_unlock(dev);
	return count;
}
static DEVICE_ATTR_WO(coredump);

static int driver_sysfs_add(struct device *dev)
{
	if (dev->bus)
		blocking_notifier_call_chain(&dev->bus->p->bus_notifier, BUS_EVENT_BIND_DRIVER, dev);

	int ret = sysfs_create_link(&dev->driver->p->kobj, &dev->kobj, kobject_name(&dev->kobj));
	if (ret)
		return ret;
	ret = sysfs_create_link(&dev->kobj, &dev->driver->p->kobj, "driver");
	if (ret)
		goto rm_dev;
	if (!dev->driver->coredump)
		return 0;
	ret = device_create_file(dev, &dev_attr_coredump);
	if (!ret)
		return 0;
	sysfs_remove_link(&dev->kobj, "driver");
rm_dev:
	sysfs_remove_link(&dev->driver->p->kobj, kobject_name(&dev->kobj));
	return ret;
}

void driver_sysfs_remove(struct device *dev)
{
	struct device_driver *drv = dev->driver;
	if (drv) {
		if (drv->coredump)
			device_remove_file(dev, &dev_attr_coredump);
		sysfs_remove_link(&drv->p->kobj, kobject_name(&dev->kobj));
		sysfs_remove_link(&dev->kobj, "driver");
	}
}

extern "C" int device_bind_driver(struct device *dev)
{
	int ret = driver_sysfs_add(dev);
	if (!ret)
		driver_bound(dev);
	else if (dev->bus)
		blocking_notifier_call_chain(&dev->bus->p->bus_notifier, BUS_EVENT_DRIVER_NOT_BOUND, dev);
	return ret;
}
EXPORT_SYMBOL_GPL(device_bind_driver);

static void driver_deferred_probe_add_trigger(struct device *dev, int local_trigger_count)
{
	driver_deferred_probe_add(dev);
	/* A device bound while this one probed: its provider may be there now. */
	if (local_trigger_count != atomic_read(&deferred_trigger_count))
		driver_deferred_probe_trigger();
}

static int really_probe(struct device *dev, struct device_driver *drv)
{
	int ret = -EPROBE_DEFER;
	int local_trigger_count = atomic_read(&deferred_trigger_count);

	if (defer_all_probes) {
		dev_dbg(dev, "Driver %s force probe deferral\n", drv->name);
		driver_deferred_probe_add(dev);
		return ret;
	}

	atomic_inc(&probe_count);
	pr_debug("bus: '%s': %s: probing driver %s with device %s\n", drv->bus->name, __func__, drv->name,
		 dev_name(dev));
	{
		nv::guard<spinlock_t> g(&dev->devres_lock);
		if (!list_empty(&dev->devres_head)) {
			g.unlock();
			dev_crit(dev, "Resources present before probing\n");
			ret = -EBUSY;
			goto done;
		}
	}

	dev->driver = drv;
	dev->links.status = DL_DEV_PROBING;

	if (dev->bus->dma_configure) {
		ret = dev->bus->dma_configure(dev);
		if (ret)
			goto probe_failed;
	}

	ret = driver_sysfs_add(dev);
	if (ret) {
		pr_err("%s: driver_sysfs_add(%s) failed\n", __func__, dev_name(dev));
		goto probe_failed;
	}

	if (dev->bus->probe)
		ret = dev->bus->probe(dev);
	else if (drv->probe)
		ret = drv->probe(dev);
	if (ret)
		goto probe_failed;

	driver_bound(dev);
	ret = 1;
	pr_debug("bus: '%s': %s: bound device %s to driver %s\n", drv->bus->name, __func__, dev_name(dev),
		 drv->name);
	goto done;

probe_failed:
	if (dev->bus)
		blocking_notifier_call_chain(&dev->bus->p->bus_notifier, BUS_EVENT_DRIVER_NOT_BOUND, dev);
	dev->links.status = DL_DEV_NO_DRIVER;
	devres_release_all(dev);
	driver_sysfs_remove(dev);
	dev->driver = nullptr;
	dev_set_drvdata(dev, nullptr);

	switch (ret) {
	case -EPROBE_DEFER:
		dev_dbg(dev, "Driver %s requests probe deferral\n", drv->name);
		driver_deferred_probe_add_trigger(dev, local_trigger_count);
		break;
	case -ENODEV:
	case -ENXIO:
		pr_debug("%s: probe of %s rejects match %d\n", drv->name, dev_name(dev), ret);
		break;
	default:
		pr_warn("%s: probe of %s failed with error %d\n", drv->name, dev_name(dev), ret);
	}
	/* The attach pass goes on to the next driver. */
	ret = 0;
done:
	atomic_dec(&probe_count);
	wake_up_all(&probe_waitqueue);
	return ret;
}

extern "C" int driver_probe_done(void)
{
	int local_probe_count = atomic_read(&probe_count);
	pr_debug("%s: probe_count = %d\n", __func__, local_probe_count);
	return local_probe_count ? -EBUSY : 0;
}

extern "C" void wait_for_device_probe(void)
{
	deferred_probe_flush();
	wait_event(probe_waitqueue, atomic_read(&probe_count) == 0);
}
EXPORT_SYMBOL_GPL(wait_for_device_probe);

int driver_probe_device(struct device_driver *drv, struct device *dev)
{
	if (!device_is_registered(dev))
		return -ENODEV;
	pr_debug("bus: '%s': %s: matched device %s with driver %s\n", drv->bus->name, __func__, dev_name(dev),
		 drv->name);
	return really_probe(dev, drv);
}

static bool driver_allows_async_probing(struct device_driver *drv)
{
	switch (drv->probe_type) {
	case PROBE_PREFER_ASYNCHRONOUS:
		return true;
	case PROBE_FORCE_SYNCHRONOUS:
		return false;
	default:
		/* No module asks for asynchronous probing yet. */
		return false;
	}
}

struct device_attach_data {
	struct device *dev;
	bool check_async;
	bool want_async;
	bool have_async;
};

static int __device_attach_driver(struct device_driver *drv, void *_data)
{
	struct device_attach_data *data = (struct device_attach_data *)_data;
	struct device *dev = data->dev;

	int ret = driver_match_device(drv, dev);
	if (ret == 0) {
		return 0;
	} else if (ret == -EPROBE_DEFER) {
		dev_dbg(dev, "Device match requests probe deferral\n");
		driver_deferred_probe_add(dev);
	} else if (ret < 0) {
		dev_dbg(dev, "Bus failed to match device: %d", ret);
		return ret;
	}

	bool async_allowed = driver_allows_async_probing(drv);
	if (async_allowed)
		data->have_async = true;
	if (data->check_async && async_allowed != data->want_async)
		return 0;
	return driver_probe_device(drv, dev);
}

static void __device_attach_async_helper(struct device *dev)
{
	struct device_attach_data data = {
		.dev = dev,
		.check_async = true,
		.want_async = true,
		.have_async = false,
	};
	device_lock(dev);
	if (!dev->p->dead && !dev->driver) {
		bus_for_each_drv(dev->bus, nullptr, &data, __device_attach_driver);
		dev_dbg(dev, "async probe completed\n");
	}
	device_unlock(dev);
	put_device(dev);
}

static int __device_attach(struct device *dev, bool allow_async)
{
	int ret = 0;
	bool async = false;

	device_lock(dev);
	if (dev->p->dead) {
		goto out_unlock;
	} else if (dev->driver) {
		if (device_is_bound(dev)) {
			ret = 1;
			goto out_unlock;
		}
		ret = device_bind_driver(dev);
		if (ret == 0)
			ret = 1;
		else {
			dev->driver = nullptr;
			ret = 0;
		}
	} else {
		struct device_attach_data data = {
			.dev = dev,
			.check_async = allow_async,
			.want_async = false,
			.have_async = false,
		};
		ret = bus_for_each_drv(dev->bus, nullptr, &data, __device_attach_driver);
		if (!ret && allow_async && data.have_async) {
			dev_dbg(dev, "scheduling asynchronous probe\n");
			get_device(dev);
			async = true;
		}
	}
out_unlock:
	device_unlock(dev);
	/*
	 * There is no asynchronous-call pool yet: the pass for drivers that
	 * prefer asynchronous probing runs now, after the synchronous pass.
	 */
	if (async)
		__device_attach_async_helper(dev);
	return ret;
}

extern "C" int device_attach(struct device *dev)
{
	return __device_attach(dev, false);
}
EXPORT_SYMBOL_GPL(device_attach);

extern "C" void device_initial_probe(struct device *dev)
{
	__device_attach(dev, true);
}

static int __driver_attach(struct device *dev, void *data)
	__no_thread_safety_analysis /* the parent is locked only on buses that ask for it */
{
	struct device_driver *drv = (struct device_driver *)data;
	int ret = driver_match_device(drv, dev);
	if (ret == 0) {
		return 0;
	} else if (ret == -EPROBE_DEFER) {
		dev_dbg(dev, "Device match requests probe deferral\n");
		driver_deferred_probe_add(dev);
	} else if (ret < 0) {
		dev_dbg(dev, "Bus failed to match device: %d", ret);
		return ret;
	}

	if (dev->parent && dev->bus->need_parent_lock)
		device_lock(dev->parent);
	device_lock(dev);
	if (!dev->p->dead && !dev->driver)
		driver_probe_device(drv, dev);
	device_unlock(dev);
	if (dev->parent && dev->bus->need_parent_lock)
		device_unlock(dev->parent);
	return 0;
}

extern "C" int driver_attach(struct device_driver *drv)
{
	return bus_for_each_dev(drv->bus, nullptr, drv, __driver_attach);
}
EXPORT_SYMBOL_GPL(driver_attach);

static void __device_release_driver(struct device *dev, struct device *parent) __requires(dev->mutex)
{
	struct device_driver *drv = dev->driver;
	if (!drv)
		return;

	driver_sysfs_remove(dev);
	if (dev->bus)
		blocking_notifier_call_chain(&dev->bus->p->bus_notifier, BUS_EVENT_UNBIND_DRIVER, dev);

	if (dev->bus && dev->bus->remove)
		dev->bus->remove(dev);
	else if (drv->remove)
		drv->remove(dev);

	dev->links.status = DL_DEV_NO_DRIVER;
	devres_release_all(dev);
	dev->driver = nullptr;
	dev_set_drvdata(dev, nullptr);
	klist_remove(&dev->p->knode_driver);
	if (dev->bus)
		blocking_notifier_call_chain(&dev->bus->p->bus_notifier, BUS_EVENT_UNBOUND_DRIVER, dev);
	kobject_uevent(&dev->kobj, KOBJ_UNBIND);
}

void device_release_driver_internal(struct device *dev, struct device_driver *drv, struct device *parent)
	__no_thread_safety_analysis /* the parent is locked only on buses that ask for it */
{
	if (parent && dev->bus->need_parent_lock)
		device_lock(parent);
	device_lock(dev);
	if (!drv || drv == dev->driver)
		__device_release_driver(dev, parent);
	device_unlock(dev);
	if (parent && dev->bus->need_parent_lock)
		device_unlock(parent);
}

extern "C" void device_release_driver(struct device *dev)
{
	device_release_driver_internal(dev, nullptr, nullptr);
}
EXPORT_SYMBOL_GPL(device_release_driver);

void driver_detach(struct device_driver *drv)
{
	for (;;) {
		struct device_private *dev_prv;
		struct device *dev;
		{
			nv::guard<spinlock_t> g(&drv->p->klist_devices.k_lock);
			if (list_empty(&drv->p->klist_devices.k_list))
				break;
			/* Newest bound first. */
			dev_prv = list_last_entry(&drv->p->klist_devices.k_list, struct device_private,
						  knode_driver.n_node);
			dev = dev_prv->device;
			get_device(dev);
		}
		device_release_driver_internal(dev, drv, dev->parent);
		put_device(dev);
	}
}
