// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins until the proc file system exists: there is no "tty/driver"
 * directory, so a driver gets no entry and proc_entry stays NULL.
 */
#include <norva/proc_fs.h>

extern "C" {

__weak void proc_tty_register_driver(struct tty_driver *driver) {}

__weak void proc_tty_unregister_driver(struct tty_driver *driver) {}

} /* extern "C" */
