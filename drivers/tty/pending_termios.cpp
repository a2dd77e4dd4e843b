// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the terminal-settings calls, which are being built beside
 * this code: no rate is known (0), output is not waited for, and the
 * driver's output flush is called directly.
 */
#include <norva/tty.h>

extern "C" {

__weak speed_t tty_termios_baud_rate(const struct ktermios *termios) { return 0; }

__weak void tty_wait_until_sent(struct tty_struct *tty, long timeout) {}

__weak void tty_driver_flush_buffer(struct tty_struct *tty)
{
	if (tty->ops->flush_buffer)
		tty->ops->flush_buffer(tty);
}

} /* extern "C" */
