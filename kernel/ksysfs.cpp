// SPDX-License-Identifier: GPL-2.0
/*
 * /sys/kernel: the directory other subsystems hang their own directories
 * in (debugfs's mount point among them), with the attributes whose data
 * this kernel has: file capabilities and the uevent sequence number.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kobject.h>
#include <norva/sprintf.h>
#include <norva/sysfs.h>

#define KERNEL_ATTR_RO(_name) static struct kobj_attribute _name##_attr = __ATTR_RO(_name)

struct kobject *kernel_kobj;
EXPORT_SYMBOL_GPL(kernel_kobj);

static ssize_t uevent_seqnum_show(struct kobject *kobj, struct kobj_attribute *attr, char *buf)
	__no_thread_safety_analysis /* a snapshot for display, as any later event may change it */
{
	return sprintf(buf, "%llu\n", (unsigned long long)READ_ONCE(uevent_seqnum));
}
KERNEL_ATTR_RO(uevent_seqnum);

static ssize_t fscaps_show(struct kobject *kobj, struct kobj_attribute *attr, char *buf)
{
	return sprintf(buf, "%d\n", file_caps_enabled);
}
KERNEL_ATTR_RO(fscaps);

static struct attribute *kernel_attrs[] = {
	&fscaps_attr.attr,
	&uevent_seqnum_attr.attr,
	nullptr,
};

static const struct attribute_group kernel_attr_group = {
	.attrs = kernel_attrs,
};

static int __init ksysfs_init(void)
{
	kernel_kobj = kobject_create_and_add("kernel", nullptr);
	if (!kernel_kobj)
		return -ENOMEM;
	int error = sysfs_create_group(kernel_kobj, &kernel_attr_group);
	if (error) {
		kobject_put(kernel_kobj);
		kernel_kobj = nullptr;
		return error;
	}
	return 0;
}
core_initcall(ksysfs_init);
