// SPDX-License-Identifier: GPL-2.0
/*
 * Workqueues in sysfs: the bus "workqueue" (under the virtual devices) with
 * the root file "cpumask" for the unbound CPU mask, and one device per queue
 * created with WQ_SYSFS: "per_cpu" and "max_active" for every queue, and
 * "pool_ids", "nice", "cpumask" and "numa" for unbound ones.
 */
#include <norva/bitmap.h>
#include <norva/device.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kobject.h>
#include <norva/kstrtox.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sysfs.h>
#include <asm/page.h>

#include "workqueue_internal.h"

extern "C" {

struct wq_device {
	struct workqueue_struct *wq;
	struct device dev;
};

static struct workqueue_struct *dev_to_wq(struct device *dev)
{
	return container_of(dev, struct wq_device, dev)->wq;
}

static ssize_t per_cpu_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return scnprintf(buf, PAGE_SIZE, "%d\n", !(dev_to_wq(dev)->flags & WQ_UNBOUND));
}
static DEVICE_ATTR_RO(per_cpu);

static ssize_t max_active_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return scnprintf(buf, PAGE_SIZE, "%d\n", dev_to_wq(dev)->saved_max_active);
}

static ssize_t max_active_store(struct device *dev, struct device_attribute *attr, const char *buf,
				size_t count)
{
	int val;

	if (sscanf(buf, "%d", &val) != 1 || val <= 0)
		return -EINVAL;
	workqueue_set_max_active(dev_to_wq(dev), val);
	return (ssize_t)count;
}
static DEVICE_ATTR_RW(max_active);

static struct attribute *wq_sysfs_attrs[] = {
	&dev_attr_per_cpu.attr,
	&dev_attr_max_active.attr,
	NULL,
};
ATTRIBUTE_GROUPS(wq_sysfs);

static ssize_t wq_pool_ids_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct workqueue_struct *wq = dev_to_wq(dev);
	struct pool_workqueue *pwq;

	/* One memory node: node 0 and its pool. */
	rcu_read_lock_sched();
	pwq = rcu_dereference_sched(wq->numa_pwq_tbl[0]);
	ssize_t written = scnprintf(buf, PAGE_SIZE, "%s%d:%d\n", "", 0, pwq ? pwq->pool->id : -1);
	rcu_read_unlock_sched();
	return written;
}

static ssize_t wq_nice_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct workqueue_struct *wq = dev_to_wq(dev);
	nv::guard<struct mutex> g(&wq->mutex);

	return scnprintf(buf, PAGE_SIZE, "%d\n", wq->unbound_attrs->nice);
}

/* A copy of the queue's attributes to change; wq_pool_mutex held. */
static struct workqueue_attrs *wq_sysfs_prep_attrs(struct workqueue_struct *wq)
{
	struct workqueue_attrs *attrs = alloc_workqueue_attrs(GFP_KERNEL);

	if (attrs)
		copy_workqueue_attrs(attrs, wq->unbound_attrs);
	return attrs;
}

/* Applies change(attrs, arg) to a copy of the queue's attributes. */
static ssize_t wq_sysfs_apply(struct workqueue_struct *wq, size_t count, int (*change)(struct workqueue_attrs *, const char *),
			      const char *buf)
{
	struct workqueue_attrs *attrs;
	int ret;

	cpus_read_lock();
	mutex_lock(&wq_pool_mutex);
	attrs = wq_sysfs_prep_attrs(wq);
	ret = attrs ? change(attrs, buf) : -ENOMEM;
	if (!ret)
		ret = apply_workqueue_attrs_locked(wq, attrs);
	mutex_unlock(&wq_pool_mutex);
	cpus_read_unlock();
	free_workqueue_attrs(attrs);
	return ret ?: (ssize_t)count;
}

static int wq_change_nice(struct workqueue_attrs *attrs, const char *buf)
{
	if (sscanf(buf, "%d", &attrs->nice) != 1 || attrs->nice < -20 || attrs->nice > 19)
		return -EINVAL;
	return 0;
}

static ssize_t wq_nice_store(struct device *dev, struct device_attribute *attr, const char *buf, size_t count)
{
	return wq_sysfs_apply(dev_to_wq(dev), count, wq_change_nice, buf);
}

static ssize_t wq_cpumask_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct workqueue_struct *wq = dev_to_wq(dev);
	nv::guard<struct mutex> g(&wq->mutex);

	return scnprintf(buf, PAGE_SIZE, "%*pb\n", cpumask_pr_args(&wq->unbound_attrs->cpumask));
}

/* A hexadecimal mask up to the first newline. */
static int parse_cpumask(const char *buf, struct cpumask *mask)
{
	const char *nl = strchr(buf, '\n');
	unsigned int len = nl ? (unsigned int)(nl - buf) : (unsigned int)strlen(buf);

	return bitmap_parse(buf, len, cpumask_bits(mask), nr_cpumask_bits);
}

static int wq_change_cpumask(struct workqueue_attrs *attrs, const char *buf)
{
	return parse_cpumask(buf, &attrs->cpumask);
}

static ssize_t wq_cpumask_store(struct device *dev, struct device_attribute *attr, const char *buf,
				size_t count)
{
	return wq_sysfs_apply(dev_to_wq(dev), count, wq_change_cpumask, buf);
}

static ssize_t wq_numa_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct workqueue_struct *wq = dev_to_wq(dev);
	nv::guard<struct mutex> g(&wq->mutex);

	return scnprintf(buf, PAGE_SIZE, "%d\n", !wq->unbound_attrs->no_numa);
}

static int wq_change_numa(struct workqueue_attrs *attrs, const char *buf)
{
	int v;

	if (sscanf(buf, "%d", &v) != 1)
		return -EINVAL;
	attrs->no_numa = !v;
	return 0;
}

static ssize_t wq_numa_store(struct device *dev, struct device_attribute *attr, const char *buf, size_t count)
{
	return wq_sysfs_apply(dev_to_wq(dev), count, wq_change_numa, buf);
}

static struct device_attribute wq_sysfs_unbound_attrs[] = {
	__ATTR(pool_ids, 0444, wq_pool_ids_show, NULL),
	__ATTR(nice, 0644, wq_nice_show, wq_nice_store),
	__ATTR(cpumask, 0644, wq_cpumask_show, wq_cpumask_store),
	__ATTR(numa, 0644, wq_numa_show, wq_numa_store),
};

static struct bus_type wq_subsys = {
	.name = "workqueue",
	.dev_groups = wq_sysfs_groups,
};

static ssize_t wq_unbound_cpumask_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	nv::guard<struct mutex> g(&wq_pool_mutex);

	return scnprintf(buf, PAGE_SIZE, "%*pb\n", cpumask_pr_args(&wq_unbound_cpumask));
}

static ssize_t wq_unbound_cpumask_store(struct device *dev, struct device_attribute *attr, const char *buf,
					size_t count)
{
	struct cpumask mask;
	int ret;

	cpumask_clear(&mask);
	ret = parse_cpumask(buf, &mask);
	if (!ret)
		ret = workqueue_set_unbound_cpumask(&mask);
	return ret ?: (ssize_t)count;
}

static struct device_attribute wq_sysfs_cpumask_attr =
	__ATTR(cpumask, 0644, wq_unbound_cpumask_show, wq_unbound_cpumask_store);

static int __init wq_sysfs_init(void)
{
	int err = subsys_virtual_register(&wq_subsys, NULL);

	if (err)
		return err;
	return device_create_file(wq_subsys.dev_root, &wq_sysfs_cpumask_attr);
}
core_initcall(wq_sysfs_init);

static void wq_device_release(struct device *dev)
{
	kfree(container_of(dev, struct wq_device, dev));
}

int workqueue_sysfs_register(struct workqueue_struct *wq)
{
	struct wq_device *wq_dev;
	int ret;

	/* An explicitly ordered queue keeps its limit and attributes: not exposed. */
	if (WARN_ON(wq->flags & __WQ_ORDERED_EXPLICIT))
		return -EINVAL;

	wq->wq_dev = wq_dev = (struct wq_device *)kzalloc(sizeof(*wq_dev), GFP_KERNEL);
	if (!wq_dev)
		return -ENOMEM;
	wq_dev->wq = wq;
	wq_dev->dev.bus = &wq_subsys;
	wq_dev->dev.release = wq_device_release;
	dev_set_name(&wq_dev->dev, "%s", wq->name);

	/* No "add" event until every file exists. */
	device_initialize(&wq_dev->dev);
	wq_dev->dev.kobj.uevent_suppress = 1;
	ret = device_add(&wq_dev->dev);
	if (ret) {
		put_device(&wq_dev->dev);
		wq->wq_dev = NULL;
		return ret;
	}

	if (wq->flags & WQ_UNBOUND) {
		for (unsigned int i = 0; i < ARRAY_SIZE(wq_sysfs_unbound_attrs); i++) {
			ret = device_create_file(&wq_dev->dev, &wq_sysfs_unbound_attrs[i]);
			if (ret) {
				device_unregister(&wq_dev->dev);
				wq->wq_dev = NULL;
				return ret;
			}
		}
	}

	wq_dev->dev.kobj.uevent_suppress = 0;
	kobject_uevent(&wq_dev->dev.kobj, KOBJ_ADD);
	return 0;
}

void workqueue_sysfs_unregister(struct workqueue_struct *wq)
{
	struct wq_device *wq_dev = wq->wq_dev;

	if (!wq->wq_dev)
		return;
	wq->wq_dev = NULL;
	device_unregister(&wq_dev->dev);
}

} /* extern "C" */
