// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for services of other subsystems that are not in the tree yet
 * (see pending_serial.h); each answers as the absent service does.
 */
#include <norva/amba/bus.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/platform_device.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>

#include "pending_serial.h"

int device_property_read_u32_array(struct device *dev, const char *propname, u32 *val,
				   size_t nval)
{
	return -ENOSYS;
}

bool device_property_present(struct device *dev, const char *propname)
{
	return false;
}

int device_set_wakeup_capable(struct device *dev, bool capable)
{
	return -ENOSYS;
}

bool device_may_wakeup(struct device *dev)
{
	return false;
}

int enable_irq_wake(unsigned int irq)
{
	return -ENOSYS;
}

int disable_irq_wake(unsigned int irq)
{
	return -ENOSYS;
}

bool irqd_is_wakeup_set(struct irq_data *d)
{
	return false;
}

bool of_console_check(struct device_node *dn, char *name, int index)
{
	return false;
}

int of_alias_get_id(struct device_node *np, const char *stem)
{
	return -ENODEV;
}

int pinctrl_pm_select_default_state(struct device *dev)
{
	return -ENODEV;
}

int pinctrl_pm_select_sleep_state(struct device *dev)
{
	return -ENODEV;
}
