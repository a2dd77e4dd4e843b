/* SPDX-License-Identifier: GPL-2.0 */
/* What the terminal-object files share among themselves. */
#ifndef _DRIVERS_TTY_TTY_CORE_H
#define _DRIVERS_TTY_TTY_CORE_H

struct class_;
struct device;
struct tty_struct;

/* The "tty" class of every terminal's device. */
extern "C" struct class_ *tty_class;

/* The class device of the terminal's line number, with a reference, or NULL. */
struct device *tty_get_device(struct tty_struct *tty);

#endif
