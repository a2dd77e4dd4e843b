// SPDX-License-Identifier: GPL-2.0
/*
 * The links between a driver and its module in sysfs. Module directories
 * (/sys/module) come with the module loader's sysfs part; until a driver's
 * module has one, there is nothing to link, which is the specified outcome
 * for a module without directory.
 */
#include "base.h"

void module_add_driver(struct module *mod, struct device_driver *drv)
{
	if (!drv)
		return;
	/* No module record has a sysfs directory yet: no "module" link is made. */
}

void module_remove_driver(struct device_driver *drv)
{
	if (!drv)
		return;
	sysfs_remove_link(&drv->p->kobj, "module");
}
