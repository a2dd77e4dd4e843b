// SPDX-License-Identifier: GPL-2.0
/*
 * The hotplug control files: /sys/devices/system/cpu/hotplug/states lists
 * every named step; each CPU's hotplug/state, target and fail show where
 * it stands, move it to offline or online, and make one step fail once.
 */
#include <norva/cpu.h>
#include <norva/cpuhotplug.h>
#include <norva/cpumask.h>
#include <norva/device.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/mutex.h>
#include <norva/sprintf.h>
#include <norva/sysfs.h>

#include "cpuhp_internal.h"

namespace {

ssize_t state_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%d\n", per_cpu(cpuhp_state, dev->id).state);
}

ssize_t target_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%d\n", per_cpu(cpuhp_state, dev->id).target);
}

ssize_t target_store(struct device *dev, struct device_attribute *attr, const char *buf,
		     size_t count)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, dev->id);
	int target, ret;

	ret = kstrtoint(buf, 10, &target);
	if (ret)
		return ret;
	/* Only the two ends are stopping points here. */
	if (target != CPUHP_OFFLINE && target != CPUHP_ONLINE)
		return -EINVAL;
	ret = lock_device_hotplug_sysfs();
	if (ret)
		return ret;
	{
		nv::guard<struct mutex> g(&cpuhp_state_mutex);
		struct cpuhp_step *sp = cpuhp_get_step((enum cpuhp_state)target);

		ret = !sp->name || sp->cant_stop ? -EINVAL : 0;
	}
	if (!ret) {
		if (st->state < target)
			ret = do_cpu_up(dev->id, (enum cpuhp_state)target);
		else
			ret = do_cpu_down(dev->id, (enum cpuhp_state)target);
	}
	unlock_device_hotplug();
	return ret ? ret : (ssize_t)count;
}

ssize_t fail_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sprintf(buf, "%d\n", per_cpu(cpuhp_state, dev->id).fail);
}

ssize_t fail_store(struct device *dev, struct device_attribute *attr, const char *buf,
		   size_t count)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, dev->id);
	int fail, ret;

	ret = kstrtoint(buf, 10, &fail);
	if (ret)
		return ret;
	if (fail < CPUHP_OFFLINE || fail > CPUHP_ONLINE)
		return -EINVAL;
	/* Starting and dying steps cannot fail. */
	if (cpuhp_is_atomic_state((enum cpuhp_state)fail))
		return -EINVAL;
	{
		nv::guard<struct mutex> g(&cpuhp_state_mutex);
		struct cpuhp_step *sp = cpuhp_get_step((enum cpuhp_state)fail);

		if (!sp->startup.single && !sp->teardown.single)
			return -EINVAL;
	}
	st->fail = (enum cpuhp_state)fail;
	return (ssize_t)count;
}

ssize_t states_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	ssize_t cur, res = 0;

	nv::guard<struct mutex> g(&cpuhp_state_mutex);
	for (int i = CPUHP_OFFLINE; i <= CPUHP_ONLINE; i++) {
		struct cpuhp_step *sp = cpuhp_get_step((enum cpuhp_state)i);

		if (sp->name) {
			cur = sprintf(buf, "%3d: %s\n", i, sp->name);
			buf += cur;
			res += cur;
		}
	}
	return res;
}

DEVICE_ATTR_RO(state);
DEVICE_ATTR_RW(target);
DEVICE_ATTR_RW(fail);
DEVICE_ATTR_RO(states);

struct attribute *cpuhp_cpu_attrs[] = {
	&dev_attr_state.attr,
	&dev_attr_target.attr,
	&dev_attr_fail.attr,
	nullptr,
};

const struct attribute_group cpuhp_cpu_attr_group = {
	.name = "hotplug",
	.attrs = cpuhp_cpu_attrs,
};

struct attribute *cpuhp_cpu_root_attrs[] = {
	&dev_attr_states.attr,
	nullptr,
};

const struct attribute_group cpuhp_cpu_root_attr_group = {
	.name = "hotplug",
	.attrs = cpuhp_cpu_root_attrs,
};

int __init cpuhp_sysfs_init(void)
{
	unsigned int cpu;
	int ret;

	ret = sysfs_create_group(&cpu_subsys.dev_root->kobj, &cpuhp_cpu_root_attr_group);
	if (ret)
		return ret;
	for_each_possible_cpu(cpu) {
		struct device *dev = get_cpu_device(cpu);

		if (!dev)
			continue;
		ret = sysfs_create_group(&dev->kobj, &cpuhp_cpu_attr_group);
		if (ret)
			return ret;
	}
	return 0;
}
device_initcall(cpuhp_sysfs_init);

} /* namespace */
