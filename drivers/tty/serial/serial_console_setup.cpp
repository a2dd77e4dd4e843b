// SPDX-License-Identifier: GPL-2.0
/*
 * Serial core: programming a port for its console, and the console's TTY
 * driver. The console's settings wait in its record until the line is first
 * started, when the serial core hands them to the terminal.
 */
#include <norva/export.h>
#include <norva/string.h>
#include <norva/tty_driver.h>

#include "serial_internal.h"

int uart_set_options(struct uart_port *port, struct console *co, int baud, int parity, int bits,
		     int flow)
{
	static const struct ktermios dummy = {};
	struct ktermios termios;

	/* A running console's lock is in use: leave it. */
	if (!(uart_console(port) && (port->cons->flags & CONSOLE_FLAG_ENABLED)))
		spin_lock_init(&port->lock);

	memset(&termios, 0, sizeof(termios));
	termios.c_cflag |= CREAD | HUPCL | CLOCAL;
	tty_termios_encode_baud_rate(&termios, baud, baud);

	termios.c_cflag |= bits == 7 ? CS7 : CS8;

	if (parity == 'o' || parity == 'O')
		termios.c_cflag |= PARENB | PARODD;
	else if (parity == 'e' || parity == 'E')
		termios.c_cflag |= PARENB;

	if (flow == 'r')
		termios.c_cflag |= CRTSCTS;

	/* Adding the port later keeps DTR when it drops the other outputs. */
	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		port->mctrl |= TIOCM_DTR;
	}

	port->ops->set_termios(port, &termios, &dummy);

	if (co) {
		co->cflag = termios.c_cflag;
		co->ispeed = termios.c_ispeed;
		co->ospeed = termios.c_ospeed;
	}
	return 0;
}
EXPORT_SYMBOL_GPL(uart_set_options);

struct tty_driver *uart_console_device(struct console *co, int *index)
{
	struct uart_driver *p = (struct uart_driver *)co->data;

	*index = co->index;
	return p->tty_driver;
}
EXPORT_SYMBOL_GPL(uart_console_device);
