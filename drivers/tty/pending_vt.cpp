// SPDX-License-Identifier: GPL-2.0
/*
 * Until the virtual terminals exist there is no console driver: opening
 * 4:0 ("/dev/tty0") fails with -ENODEV, and the set-up has nothing to do.
 */
#include <norva/tty.h>

extern "C" {

__weak struct tty_driver *console_driver;
__weak int fg_console;

__weak void vty_init(const struct file_operations *console_fops) {}

} /* extern "C" */
