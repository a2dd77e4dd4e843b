// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-in for the serial-device bus, which is not built yet: no port is
 * ever a bus controller, so every line gets its terminal node.
 */
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/serdev.h>

extern "C" {

__weak struct device *serdev_tty_port_register(struct tty_port *port, struct device *parent,
					       struct tty_driver *drv, int idx)
{
	return (struct device *)ERR_PTR(-ENODEV);
}

__weak int serdev_tty_port_unregister(struct tty_port *port) { return -ENODEV; }

} /* extern "C" */
