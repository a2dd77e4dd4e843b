// SPDX-License-Identifier: GPL-2.0
/*
 * CPU devices: the system subsystem "cpu" (/sys/devices/system/cpu) with
 * the CPU masks, the supported maximum, the module alias of the CPU's
 * features and the vulnerability files in its root, and one device per
 * registered CPU. A hotpluggable CPU's "online" file takes it offline (0)
 * and back (1) through the hotplug state machine.
 */
#include <asm/hwcap.h>
#include <asm/page.h>
#include <norva/cpu.h>
#include <norva/cpumask.h>
#include <norva/device.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kobject.h>
#include <norva/kernel.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched/isolation.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>

static DEFINE_PER_CPU(struct device *, cpu_sys_devices);

/* No driver ever binds a CPU device. */
static int cpu_subsys_match(struct device *dev, struct device_driver *drv)
{
	return 0;
}

/* The device core's online and offline operations, under the device-hotplug lock. */
static int cpu_subsys_online(struct device *dev)
{
	return cpu_up(dev->id);
}

static int cpu_subsys_offline(struct device *dev)
{
	return cpu_down(dev->id);
}

struct bus_type cpu_subsys = {
	.name = "cpu",
	.dev_name = "cpu",
	.match = cpu_subsys_match,
	.online = cpu_subsys_online,
	.offline = cpu_subsys_offline,
};
EXPORT_SYMBOL_GPL(cpu_subsys);

/* "cpu:type:PLATFORM:feature:" then ",%04X" per capability bit (hwcap 0-31, hwcap2 32-63). */
static ssize_t print_cpu_modalias(struct device *dev, struct device_attribute *attr, char *buf)
{
	ssize_t n = sprintf(buf, "cpu:type:%s:feature:", elf_platform);

	for (unsigned int bit = 0; bit < 64; bit++) {
		unsigned int word = bit < 32 ? elf_hwcap : elf_hwcap2;

		if (!(word & (1U << (bit % 32))))
			continue;
		if (PAGE_SIZE < (size_t)n + 7) {
			WARN(1, "CPU features overflow page\n");
			break;
		}
		n += sprintf(&buf[n], ",%04X", bit);
	}
	buf[n++] = '\n';
	return n;
}

static int cpu_uevent(struct device *dev, struct kobj_uevent_env *env)
{
	char *buf = (char *)kzalloc(PAGE_SIZE, GFP_KERNEL);

	if (buf) {
		print_cpu_modalias(nullptr, nullptr, buf);
		add_uevent_var(env, "MODALIAS=%s", buf);
		kfree(buf);
	}
	return 0;
}

static void cpu_device_release(struct device *dev)
{
	/* The cpu record belongs to the architecture: nothing to free. */
}

extern "C" {

int register_cpu(struct cpu *cpu, int num)
{
	int error;

	cpu->node_id = 0;
	memset(&cpu->dev, 0, sizeof(struct device));
	cpu->dev.id = (u32)num;
	cpu->dev.bus = &cpu_subsys;
	cpu->dev.release = cpu_device_release;
	cpu->dev.offline_disabled = !cpu->hotpluggable;
	cpu->dev.offline = !cpu_online(num);
	cpu_subsys.uevent = cpu_uevent;
	error = device_register(&cpu->dev);
	if (error) {
		put_device(&cpu->dev);
		return error;
	}
	per_cpu(cpu_sys_devices, num) = &cpu->dev;
	return 0;
}

void unregister_cpu(struct cpu *cpu)
{
	int logical_cpu = (int)cpu->dev.id;

	device_unregister(&cpu->dev);
	per_cpu(cpu_sys_devices, logical_cpu) = nullptr;
}

struct device *get_cpu_device(unsigned int cpu)
{
	if (cpu < nr_cpu_ids && cpu_possible(cpu))
		return per_cpu(cpu_sys_devices, cpu);
	return nullptr;
}
EXPORT_SYMBOL_GPL(get_cpu_device);

bool cpu_is_hotpluggable(unsigned int cpu)
{
	struct device *dev = get_cpu_device(cpu);

	return dev && container_of(dev, struct cpu, dev)->hotpluggable;
}
EXPORT_SYMBOL_GPL(cpu_is_hotpluggable);

} /* extern "C" */

/* "online", "possible", "present": a CPU mask as a range list. */
struct cpu_attr {
	struct device_attribute attr;
	const struct cpumask *const map;
};

static ssize_t show_cpus_attr(struct device *dev, struct device_attribute *attr, char *buf)
{
	struct cpu_attr *ca = container_of(attr, struct cpu_attr, attr);

	return bitmap_print_to_pagebuf(true, buf, cpumask_bits(ca->map), (int)nr_cpu_ids);
}

#define _CPU_ATTR(name, map) {__ATTR(name, 0444, show_cpus_attr, nullptr), map}

static struct cpu_attr cpu_attrs[] = {
	_CPU_ATTR(online, &__cpu_online_mask),
	_CPU_ATTR(possible, &__cpu_possible_mask),
	_CPU_ATTR(present, &__cpu_present_mask),
};

static ssize_t print_cpus_kernel_max(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%d\n", NR_CPUS - 1);
}
static DEVICE_ATTR(kernel_max, 0444, print_cpus_kernel_max, nullptr);

/* The possible CPUs that are not online (every possible CPU ID lies below nr_cpu_ids here). */
static ssize_t print_cpus_offline(struct device *dev, struct device_attribute *attr, char *buf)
{
	cpumask_t offline;

	cpumask_andnot(&offline, cpu_possible_mask, cpu_online_mask);
	return snprintf(buf, PAGE_SIZE - 2, "%*pbl\n", cpumask_pr_args(&offline));
}
static DEVICE_ATTR(offline, 0444, print_cpus_offline, nullptr);

static ssize_t print_cpus_isolated(struct device *dev, struct device_attribute *attr, char *buf)
{
	cpumask_t isolated;

	cpumask_andnot(&isolated, cpu_possible_mask, housekeeping_cpumask(HK_FLAG_DOMAIN));
	return sprintf(buf, "%*pbl\n", cpumask_pr_args(&isolated));
}
static DEVICE_ATTR(isolated, 0444, print_cpus_isolated, nullptr);

static DEVICE_ATTR(modalias, 0444, print_cpu_modalias, nullptr);

static struct attribute *cpu_root_attrs[] = {
	&cpu_attrs[0].attr.attr,
	&cpu_attrs[1].attr.attr,
	&cpu_attrs[2].attr.attr,
	&dev_attr_kernel_max.attr,
	&dev_attr_offline.attr,
	&dev_attr_isolated.attr,
	&dev_attr_modalias.attr,
	nullptr,
};

static const struct attribute_group cpu_root_attr_group = {
	.attrs = cpu_root_attrs,
};

static const struct attribute_group *cpu_root_attr_groups[] = {
	&cpu_root_attr_group,
	nullptr,
};

/*
 * The vulnerability files. The two Spectre files are the architecture's
 * to answer and it does not yet: they are left out rather than guessed.
 */
static ssize_t cpu_not_affected(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "Not affected\n");
}

static DEVICE_ATTR(meltdown, 0444, cpu_not_affected, nullptr);
static DEVICE_ATTR(spec_store_bypass, 0444, cpu_not_affected, nullptr);
static DEVICE_ATTR(l1tf, 0444, cpu_not_affected, nullptr);
static DEVICE_ATTR(mds, 0444, cpu_not_affected, nullptr);
static DEVICE_ATTR(tsx_async_abort, 0444, cpu_not_affected, nullptr);
static DEVICE_ATTR(itlb_multihit, 0444, cpu_not_affected, nullptr);
static DEVICE_ATTR(srbds, 0444, cpu_not_affected, nullptr);
static DEVICE_ATTR(mmio_stale_data, 0444, cpu_not_affected, nullptr);

static struct attribute *cpu_root_vulnerabilities_attrs[] = {
	&dev_attr_meltdown.attr,
	&dev_attr_spec_store_bypass.attr,
	&dev_attr_l1tf.attr,
	&dev_attr_mds.attr,
	&dev_attr_tsx_async_abort.attr,
	&dev_attr_itlb_multihit.attr,
	&dev_attr_srbds.attr,
	&dev_attr_mmio_stale_data.attr,
	nullptr,
};

static const struct attribute_group cpu_root_vulnerabilities_group = {
	.name = "vulnerabilities",
	.attrs = cpu_root_vulnerabilities_attrs,
};

extern "C" void __init cpu_dev_init(void)
{
	if (subsys_system_register(&cpu_subsys, cpu_root_attr_groups))
		panic("Failed to register CPU subsystem");
	if (sysfs_create_group(&cpu_subsys.dev_root->kobj, &cpu_root_vulnerabilities_group))
		pr_err("Unable to register CPU vulnerabilities\n");
}
