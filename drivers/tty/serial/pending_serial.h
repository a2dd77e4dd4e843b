/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Services of other subsystems that the serial drivers call but that are
 * not in the tree yet; pending_serial.cpp answers each with the error of
 * an absent service. Each goes when its subsystem's header declares it.
 */
#ifndef _DRIVERS_TTY_SERIAL_PENDING_H
#define _DRIVERS_TTY_SERIAL_PENDING_H

#include <norva/compiler.h>
#include <norva/types.h>

struct device;
struct device_node;

__BEGIN_DECLS

/* Device properties: -ENOSYS / false, as for a device without them. */
int device_property_read_u32_array(struct device *dev, const char *propname, u32 *val,
				   size_t nval);
bool device_property_present(struct device *dev, const char *propname);
static inline bool device_property_read_bool(struct device *dev, const char *propname)
{
	return device_property_present(dev, propname);
}

/* System wake-up: no device may wake the system. */
int device_set_wakeup_capable(struct device *dev, bool capable);
bool device_may_wakeup(struct device *dev);
int enable_irq_wake(unsigned int irq);
int disable_irq_wake(unsigned int irq);
struct irq_data;
bool irqd_is_wakeup_set(struct irq_data *d);

/* The chosen stdout-path's console: false, nothing recorded. */
bool of_console_check(struct device_node *dn, char *name, int index);

/* Aliases: -ENODEV, as for a node without one. */
int of_alias_get_id(struct device_node *np, const char *stem);

/* Pin states: -ENODEV. */
int pinctrl_pm_select_default_state(struct device *dev);
int pinctrl_pm_select_sleep_state(struct device *dev);

__END_DECLS

#endif /* _DRIVERS_TTY_SERIAL_PENDING_H */
