// SPDX-License-Identifier: GPL-2.0
/*
 * Backing devices as devices of the "bdi" class: registration and its
 * undoing, the last reference's release, and the sysfs files of the
 * read-ahead window and the dirty-limit shares.
 */
#include <norva/backing-dev.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/kstrtox.h>
#include <norva/rculist.h>
#include <norva/rcupdate.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include "internal.h"

static struct class_ *bdi_class;

static ssize_t read_ahead_kb_store(struct device *dev, struct device_attribute *attr,
				   const char *buf, size_t count)
{
	struct backing_dev_info *bdi = (struct backing_dev_info *)dev_get_drvdata(dev);
	unsigned long read_ahead_kb;
	int ret = kstrtoul(buf, 10, &read_ahead_kb);

	if (ret < 0)
		return ret;
	bdi->ra_pages = read_ahead_kb >> (PAGE_SHIFT - 10);
	return (ssize_t)count;
}

static ssize_t read_ahead_kb_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct backing_dev_info *bdi = (struct backing_dev_info *)dev_get_drvdata(dev);

	return snprintf(buf, PAGE_SIZE - 1, "%lld\n",
			(long long)(bdi->ra_pages << (PAGE_SHIFT - 10)));
}
static DEVICE_ATTR_RW(read_ahead_kb);

/* A share of the dirty limit written in percent, through its setter. */
static ssize_t ratio_store(struct device *dev, const char *buf, size_t count,
			   int (*set)(struct backing_dev_info *, unsigned int))
{
	struct backing_dev_info *bdi = (struct backing_dev_info *)dev_get_drvdata(dev);
	unsigned int ratio;
	int ret = kstrtouint(buf, 10, &ratio);

	if (ret < 0)
		return ret;
	ret = set(bdi, ratio);
	return ret ? ret : (ssize_t)count;
}

static ssize_t min_ratio_store(struct device *dev, struct device_attribute *attr, const char *buf,
			       size_t count)
{
	return ratio_store(dev, buf, count, bdi_set_min_ratio);
}

static ssize_t min_ratio_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct backing_dev_info *bdi = (struct backing_dev_info *)dev_get_drvdata(dev);

	return snprintf(buf, PAGE_SIZE - 1, "%lld\n", (long long)bdi->min_ratio);
}
static DEVICE_ATTR_RW(min_ratio);

static ssize_t max_ratio_store(struct device *dev, struct device_attribute *attr, const char *buf,
			       size_t count)
{
	return ratio_store(dev, buf, count, bdi_set_max_ratio);
}

static ssize_t max_ratio_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct backing_dev_info *bdi = (struct backing_dev_info *)dev_get_drvdata(dev);

	return snprintf(buf, PAGE_SIZE - 1, "%lld\n", (long long)bdi->max_ratio);
}
static DEVICE_ATTR_RW(max_ratio);

static ssize_t stable_pages_required_show(struct device *dev, struct device_attribute *attr,
					  char *buf)
{
	struct backing_dev_info *bdi = (struct backing_dev_info *)dev_get_drvdata(dev);

	return snprintf(buf, PAGE_SIZE - 1, "%d\n", bdi_cap_stable_pages_required(bdi) ? 1 : 0);
}
static DEVICE_ATTR_RO(stable_pages_required);

static struct attribute *bdi_dev_attrs[] = {
	&dev_attr_read_ahead_kb.attr,
	&dev_attr_min_ratio.attr,
	&dev_attr_max_ratio.attr,
	&dev_attr_stable_pages_required.attr,
	nullptr,
};
ATTRIBUTE_GROUPS(bdi_dev);

static int __init bdi_class_init(void)
{
	bdi_class = class_create(THIS_MODULE, "bdi");
	if (IS_ERR(bdi_class))
		return (int)PTR_ERR(bdi_class);
	bdi_class->dev_groups = bdi_dev_groups;
	return 0;
}
postcore_initcall(bdi_class_init);

static void release_bdi(struct kref *ref)
{
	struct backing_dev_info *bdi = container_of(ref, struct backing_dev_info, refcnt);

	if (test_bit(WB_registered, &bdi->wb.state))
		bdi_unregister(bdi);
	WARN_ON_ONCE(bdi->dev);
	bdi_release_wb(bdi);
	kfree(bdi);
}

extern "C" {

int bdi_register_va(struct backing_dev_info *bdi, const char *fmt, va_list args)
{
	struct device *dev;

	if (bdi->dev) /* already registered */
		return 0;
	vsnprintf(bdi->dev_name, sizeof(bdi->dev_name), fmt, args);
	dev = device_create(bdi_class, NULL, 0, bdi, "%s", bdi->dev_name);
	if (IS_ERR(dev))
		return (int)PTR_ERR(dev);
	{
		nv::guard<spinlock_t, nv::irq> g(&bdi_lock);

		list_add_tail_rcu(&bdi->wb.bdi_node, &bdi->wb_list);
	}
	bdi->dev = dev;
	set_bit(WB_registered, &bdi->wb.state);
	{
		nv::guard<spinlock_t, nv::bh> g(&bdi_lock);

		list_add_tail_rcu(&bdi->bdi_list, &bdi_list);
	}
	return 0;
}
EXPORT_SYMBOL(bdi_register_va);

int bdi_register(struct backing_dev_info *bdi, const char *fmt, ...)
{
	va_list args;
	int ret;

	va_start(args, fmt);
	ret = bdi_register_va(bdi, fmt, args);
	va_end(args);
	return ret;
}
EXPORT_SYMBOL(bdi_register);

int bdi_register_owner(struct backing_dev_info *bdi, struct device *owner)
{
	int rc = bdi_register(bdi, "%u:%u", MAJOR(owner->devt), MINOR(owner->devt));

	if (rc)
		return rc;
	/* A second owner replaces the first. */
	WARN_ON(bdi->owner);
	bdi->owner = owner;
	get_device(owner);
	return 0;
}
EXPORT_SYMBOL(bdi_register_owner);

void bdi_unregister(struct backing_dev_info *bdi)
{
	{
		nv::guard<spinlock_t, nv::bh> g(&bdi_lock);

		list_del_rcu(&bdi->bdi_list);
	}
	synchronize_sched();
	wb_shutdown(&bdi->wb);
	WARN_ON(test_bit(WB_registered, &bdi->wb.state));
	if (bdi->min_ratio)
		bdi_set_min_ratio(bdi, 0);
	if (bdi->dev) {
		device_unregister(bdi->dev);
		bdi->dev = NULL;
	}
	if (bdi->owner) {
		put_device(bdi->owner);
		bdi->owner = NULL;
	}
}

void bdi_put(struct backing_dev_info *bdi)
{
	kref_put(&bdi->refcnt, release_bdi);
}
EXPORT_SYMBOL(bdi_put);

} /* extern "C" */
