// SPDX-License-Identifier: GPL-2.0
/*
 * The "topology" directory of each CPU device: socket and core numbers and
 * the thread and core sibling masks, as the architecture records them.
 */
#include <asm/topology.h>
#include <norva/cpu.h>
#include <norva/cpumask.h>
#include <norva/device.h>
#include <norva/init.h>
#include <norva/sprintf.h>

static ssize_t physical_package_id_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%d\n", topology_physical_package_id(dev->id));
}
static DEVICE_ATTR_RO(physical_package_id);

static ssize_t core_id_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%d\n", topology_core_id(dev->id));
}
static DEVICE_ATTR_RO(core_id);

/* A sibling mask as hexadecimal words or as a range list. */
#define define_siblings_show(name, mask)                                                               \
	static ssize_t name##_show(struct device *dev, struct device_attribute *attr, char *buf)      \
	{                                                                                              \
		return bitmap_print_to_pagebuf(false, buf, cpumask_bits(mask(dev->id)), (int)nr_cpu_ids); \
	}                                                                                              \
	static DEVICE_ATTR_RO(name);                                                                   \
	static ssize_t name##_list_show(struct device *dev, struct device_attribute *attr, char *buf) \
	{                                                                                              \
		return bitmap_print_to_pagebuf(true, buf, cpumask_bits(mask(dev->id)), (int)nr_cpu_ids);  \
	}                                                                                              \
	static DEVICE_ATTR_RO(name##_list)

define_siblings_show(thread_siblings, topology_sibling_cpumask);
define_siblings_show(core_siblings, topology_core_cpumask);

static struct attribute *default_attrs[] = {
	&dev_attr_physical_package_id.attr,
	&dev_attr_core_id.attr,
	&dev_attr_thread_siblings.attr,
	&dev_attr_thread_siblings_list.attr,
	&dev_attr_core_siblings.attr,
	&dev_attr_core_siblings_list.attr,
	nullptr,
};

static const struct attribute_group topology_attr_group = {
	.name = "topology",
	.attrs = default_attrs,
};

static int topology_add_dev(unsigned int cpu)
{
	struct device *dev = get_cpu_device(cpu);

	return dev ? sysfs_create_group(&dev->kobj, &topology_attr_group) : 0;
}

/* Every CPU is present from the start: no CPU comes or goes later. */
static int __init topology_sysfs_init(void)
{
	unsigned int cpu;

	for_each_present_cpu(cpu) {
		int ret = topology_add_dev(cpu);

		if (ret)
			return ret;
	}
	return 0;
}
device_initcall(topology_sysfs_init);
