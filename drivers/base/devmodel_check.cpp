// SPDX-License-Identifier: GPL-2.0
/*
 * The start-up test of the boot option "devmodel_check": after the late
 * initcalls, lists the AMBA devices the device tree made, with the
 * peripheral IDs read from their ID registers, and the platform devices,
 * and checks the sysfs nodes of one of each.
 */
#include <norva/amba/bus.h>
#include <norva/init.h>
#include <norva/kernfs.h>
#include <norva/platform_device.h>
#include <norva/printk.h>

static bool devmodel_check_on __initdata;

static int __init devmodel_check_setup(char *str)
{
	devmodel_check_on = true;
	return 1;
}
__setup("devmodel_check", devmodel_check_setup);

static int __init devmodel_show_amba(struct device *dev, void *data)
{
	struct amba_device *adev = to_amba_device(dev);
	pr_info("devmodel_check: amba %s periphid 0x%08x window %#llx-%#llx%s\n", dev_name(dev), adev->periphid,
		(unsigned long long)adev->res.start, (unsigned long long)adev->res.end,
		adev->res.parent ? " claimed" : "");
	(*(int *)data)++;
	return 0;
}

static int __init devmodel_show_platform(struct device *dev, void *data)
{
	pr_info("devmodel_check: platform %s\n", dev_name(dev));
	(*(int *)data)++;
	return 0;
}

/* True when path names a node below the sysfs root. */
static bool __init devmodel_sysfs_has(const char *path)
{
	struct kernfs_node *kn = kernfs_walk_and_get_ns(sysfs_root_kn, path, nullptr);
	kernfs_put(kn);
	return kn != nullptr;
}

static int __init devmodel_check_run(void)
{
	if (!devmodel_check_on)
		return 0;
	int amba = 0, platform = 0;
	bus_for_each_dev(&amba_bustype, nullptr, &amba, devmodel_show_amba);
	bus_for_each_dev(&platform_bus_type, nullptr, &platform, devmodel_show_platform);
	pr_info("devmodel_check: %d amba devices, %d platform devices\n", amba, platform);

	static const char *const paths[] = {
		"bus/amba/devices/9000000.pl011",
		"devices/platform/9000000.pl011/subsystem",
		"bus/platform/drivers_autoprobe",
		"devices/system/container",
	};
	for (const char *p : paths)
		pr_info("devmodel_check: sysfs %s: %s\n", p, devmodel_sysfs_has(p) ? "present" : "MISSING");
	return 0;
}
late_initcall_sync(devmodel_check_run);
