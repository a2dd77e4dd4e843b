/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The serial-device bus, as far as terminal ports meet it: a port whose
 * device-tree node has a child device becomes a bus controller instead of
 * a terminal node.
 */
#ifndef _NORVA_SERDEV_H
#define _NORVA_SERDEV_H

#include <norva/compiler.h>

struct device;
struct tty_driver;
struct tty_port;

__BEGIN_DECLS
/*
 * Offers the line to the bus: the controller's device, -ENODEV when the
 * parent describes no bus device (register a terminal node instead), or
 * another error pointer.
 */
struct device *serdev_tty_port_register(struct tty_port *port, struct device *parent,
					struct tty_driver *drv, int idx);
/* Removes the port's controller: 0, or -ENODEV when the port is none. */
int serdev_tty_port_unregister(struct tty_port *port);
__END_DECLS

#endif /* _NORVA_SERDEV_H */
