// SPDX-License-Identifier: GPL-2.0
/* Device attribute files and groups, their generic handlers, and device messages. */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kdev_t.h>
#include <norva/kstrtox.h>
#include <norva/printk.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include <asm/page.h>
#include <norva/sprintf.h>

#include "base.h"

extern "C" int device_create_file(struct device *dev, const struct device_attribute *attr)
{
	if (!dev)
		return 0;
	WARN((attr->attr.mode & 0222) && !attr->store, "Attribute %s: write permission without 'store'\n",
	     attr->attr.name);
	WARN((attr->attr.mode & 0444) && !attr->show, "Attribute %s: read permission without 'show'\n",
	     attr->attr.name);
	return sysfs_create_file(&dev->kobj, &attr->attr);
}
EXPORT_SYMBOL_GPL(device_create_file);

extern "C" void device_remove_file(struct device *dev, const struct device_attribute *attr)
{
	if (dev)
		sysfs_remove_file(&dev->kobj, &attr->attr);
}
EXPORT_SYMBOL_GPL(device_remove_file);

extern "C" bool device_remove_file_self(struct device *dev, const struct device_attribute *attr)
{
	return dev ? sysfs_remove_file_self(&dev->kobj, &attr->attr) : false;
}

extern "C" int device_create_bin_file(struct device *dev, const struct bin_attribute *attr)
{
	return dev ? sysfs_create_bin_file(&dev->kobj, attr) : -EINVAL;
}

extern "C" void device_remove_bin_file(struct device *dev, const struct bin_attribute *attr)
{
	if (dev)
		sysfs_remove_bin_file(&dev->kobj, attr);
}

extern "C" int device_add_groups(struct device *dev, const struct attribute_group **groups)
{
	return sysfs_create_groups(&dev->kobj, groups);
}

extern "C" void device_remove_groups(struct device *dev, const struct attribute_group **groups)
{
	sysfs_remove_groups(&dev->kobj, groups);
}

ssize_t device_show_ulong(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct dev_ext_attribute *ea = container_of(attr, struct dev_ext_attribute, attr);
	return snprintf(buf, PAGE_SIZE, "%lx\n", *(unsigned long *)(ea->var));
}

ssize_t device_store_ulong(struct device *dev, struct device_attribute *attr, const char *buf, size_t size)
{
	struct dev_ext_attribute *ea = container_of(attr, struct dev_ext_attribute, attr);
	char *end;
	unsigned long new_val = simple_strtoul(buf, &end, 0);
	if (end == buf)
		return -EINVAL;
	*(unsigned long *)(ea->var) = new_val;
	return size;
}

ssize_t device_show_int(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct dev_ext_attribute *ea = container_of(attr, struct dev_ext_attribute, attr);
	return snprintf(buf, PAGE_SIZE, "%d\n", *(int *)(ea->var));
}

ssize_t device_store_int(struct device *dev, struct device_attribute *attr, const char *buf, size_t size)
{
	struct dev_ext_attribute *ea = container_of(attr, struct dev_ext_attribute, attr);
	char *end;
	long new_val = simple_strtol(buf, &end, 0);
	if (end == buf)
		return -EINVAL;
	*(int *)(ea->var) = (int)new_val;
	return size;
}

ssize_t device_show_bool(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct dev_ext_attribute *ea = container_of(attr, struct dev_ext_attribute, attr);
	return snprintf(buf, PAGE_SIZE, "%d\n", *(bool *)(ea->var));
}

ssize_t device_store_bool(struct device *dev, struct device_attribute *attr, const char *buf, size_t size)
{
	struct dev_ext_attribute *ea = container_of(attr, struct dev_ext_attribute, attr);
	if (kstrtobool(buf, (bool *)ea->var) < 0)
		return -EINVAL;
	return size;
}

extern "C" const char *dev_driver_string(const struct device *dev)
{
	struct device_driver *drv = READ_ONCE(dev->driver);
	return drv ? drv->name : (dev->bus ? dev->bus->name : (dev->class_ ? dev->class_->name : ""));
}
EXPORT_SYMBOL(dev_driver_string);

/* SUBSYSTEM= and DEVICE= for the log record; 0 when the device has neither bus nor class. */
static size_t create_syslog_header(const struct device *dev, char *hdr, size_t hdrlen)
{
	const char *subsys;
	size_t pos = 0;

	if (dev->class_)
		subsys = dev->class_->name;
	else if (dev->bus)
		subsys = dev->bus->name;
	else
		return 0;

	pos += snprintf(hdr + pos, hdrlen - pos, "SUBSYSTEM=%s", subsys);
	if (pos >= hdrlen)
		goto overflow;
	pos++; /* the NUL between the keys */
	if (MAJOR(dev->devt))
		pos += snprintf(hdr + pos, hdrlen - pos, "DEVICE=%c%u:%u", strcmp(subsys, "block") == 0 ? 'b' : 'c',
				MAJOR(dev->devt), MINOR(dev->devt));
	else
		pos += snprintf(hdr + pos, hdrlen - pos, "DEVICE=+%s:%s", subsys, dev_name(dev));
	if (pos >= hdrlen)
		goto overflow;
	return pos;

overflow:
	WARN(1, "%s %s: device/subsystem name too long", dev_driver_string(dev), dev_name(dev));
	return 0;
}

extern "C" int dev_vprintk_emit(int level, const struct device *dev, const char *fmt, va_list args)
{
	char hdr[128];
	size_t hdrlen = create_syslog_header(dev, hdr, sizeof(hdr));
	return vprintk_emit(0, level, hdrlen ? hdr : nullptr, hdrlen, fmt, args);
}

extern "C" int dev_printk_emit(int level, const struct device *dev, const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	int r = dev_vprintk_emit(level, dev, fmt, args);
	va_end(args);
	return r;
}

static void __dev_printk(const char *level, const struct device *dev, struct va_format *vaf)
{
	if (dev)
		dev_printk_emit(level[1] - '0', dev, "%s %s: %pV", dev_driver_string(dev), dev_name(dev), vaf);
	else
		printk("%s(NULL device *): %pV", level, vaf);
}

extern "C" void dev_printk(const char *level, const struct device *dev, const char *fmt, ...)
{
	struct va_format vaf;
	va_list args;
	va_start(args, fmt);
	vaf.fmt = fmt;
	vaf.va = &args;
	__dev_printk(level, dev, &vaf);
	va_end(args);
}
EXPORT_SYMBOL(dev_printk);

#define define_dev_printk_level(func, kern_level)                             \
	extern "C" void func(const struct device *dev, const char *fmt, ...) \
	{                                                                     \
		struct va_format vaf;                                         \
		va_list args;                                                 \
		va_start(args, fmt);                                          \
		vaf.fmt = fmt;                                                \
		vaf.va = &args;                                               \
		__dev_printk(kern_level, dev, &vaf);                          \
		va_end(args);                                                 \
	}                                                                     \
	EXPORT_SYMBOL(func);

define_dev_printk_level(_dev_emerg, KERN_EMERG);
define_dev_printk_level(_dev_alert, KERN_ALERT);
define_dev_printk_level(_dev_crit, KERN_CRIT);
define_dev_printk_level(_dev_err, KERN_ERR);
define_dev_printk_level(_dev_warn, KERN_WARNING);
define_dev_printk_level(_dev_notice, KERN_NOTICE);
define_dev_printk_level(_dev_info, KERN_INFO);

extern "C" void __dynamic_dev_dbg(struct _ddebug *descriptor, const struct device *dev, const char *fmt, ...)
{
	struct va_format vaf;
	va_list args;
	va_start(args, fmt);
	vaf.fmt = fmt;
	vaf.va = &args;
	__dev_printk(KERN_DEBUG, dev, &vaf);
	va_end(args);
}
