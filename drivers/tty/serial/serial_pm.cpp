// SPDX-License-Identifier: GPL-2.0
/*
 * Serial core: system suspend and resume of a port, which drivers call from
 * their power-management callbacks. A port whose line device may wake the
 * system keeps running with its interrupt armed for wake-up; the console
 * keeps running when console suspension is off.
 */
#include <norva/delay.h>
#include <norva/device.h>
#include <norva/export.h>
#include <norva/interrupt.h>
#include <norva/kdev_t.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <norva/tty_driver.h>

#include "serial_internal.h"

struct uart_match {
	struct uart_port *port;
	struct uart_driver *driver;
};

/* The line's device among the children of the port's device. */
static int serial_match_port(struct device *dev, void *data)
{
	const struct uart_match *match = (const struct uart_match *)data;
	struct tty_driver *tty_drv = match->driver->tty_driver;
	dev_t devt = MKDEV(tty_drv->major, tty_drv->minor_start) + match->port->line;

	return dev->devt == devt;
}

static struct device *uart_line_device(struct uart_driver *drv, struct uart_port *uport)
{
	struct uart_match match = {uport, drv};

	if (!uport->dev)
		return nullptr;
	return device_find_child(uport->dev, &match, serial_match_port);
}

int uart_suspend_port(struct uart_driver *drv, struct uart_port *uport)
{
	struct uart_state *state = drv->state + uport->line;
	struct tty_port *port = &state->port;
	struct device *tty_dev;

	nv::guard<struct mutex> m(&port->mutex);

	tty_dev = uart_line_device(drv, uport);
	if (tty_dev && device_may_wakeup(tty_dev)) {
		enable_irq_wake(uport->irq);
		put_device(tty_dev);
		return 0;
	}
	put_device(tty_dev);

	if (!console_suspend_enabled && uart_console(uport))
		return 0;

	uport->suspended = 1;

	if (tty_port_initialized(port)) {
		const struct uart_ops *ops = uport->ops;
		int tries;

		tty_port_set_suspended(port, 1);
		tty_port_set_initialized(port, 0);

		{
			nv::guard<spinlock_t, nv::irq> g(&uport->lock);
			ops->stop_tx(uport);
			ops->set_mctrl(uport, 0);
			ops->stop_rx(uport);
		}

		/* At most three 10 ms waits for the transmitter to drain. */
		for (tries = 3; !ops->tx_empty(uport) && tries; tries--)
			msleep(10);
		if (!tries)
			dev_err(uport->dev, "%s: Unable to drain transmitter\n", uport->name);

		ops->shutdown(uport);
	}

	if (uart_console(uport))
		console_stop(uport->cons);

	uart_change_pm(state, UART_PM_STATE_OFF);
	return 0;
}
EXPORT_SYMBOL(uart_suspend_port);

int uart_resume_port(struct uart_driver *drv, struct uart_port *uport)
{
	struct uart_state *state = drv->state + uport->line;
	struct tty_port *port = &state->port;
	struct device *tty_dev;
	struct ktermios termios;

	nv::guard<struct mutex> m(&port->mutex);

	tty_dev = uart_line_device(drv, uport);
	if (!uport->suspended && tty_dev && device_may_wakeup(tty_dev)) {
		if (irqd_is_wakeup_set(irq_get_irq_data(uport->irq)))
			disable_irq_wake(uport->irq);
		put_device(tty_dev);
		return 0;
	}
	put_device(tty_dev);
	uport->suspended = 0;

	struct tty_struct *tty = tty_port_tty_get(port);

	if (uart_console(uport)) {
		memset(&termios, 0, sizeof(termios));
		termios.c_cflag = uport->cons->cflag;
		termios.c_ispeed = uport->cons->ispeed;
		termios.c_ospeed = uport->cons->ospeed;
		if (termios.c_cflag == 0 && tty)
			termios = tty->termios;

		if (console_suspend_enabled)
			uart_change_pm(state, UART_PM_STATE_ON);
		uport->ops->set_termios(uport, &termios, nullptr);
		if (console_suspend_enabled)
			console_start(uport->cons);
	}

	if (tty_port_suspended(port)) {
		const struct uart_ops *ops = uport->ops;

		uart_change_pm(state, UART_PM_STATE_ON);
		{
			nv::guard<spinlock_t, nv::irq> g(&uport->lock);
			ops->set_mctrl(uport, 0);
		}
		if (console_suspend_enabled || !uart_console(uport)) {
			int ret = ops->startup(uport);

			if (ret == 0) {
				if (tty)
					uart_change_speed(tty, state, nullptr);
				{
					nv::guard<spinlock_t, nv::irq> g(&uport->lock);
					ops->set_mctrl(uport, uport->mctrl);
					ops->start_tx(uport);
				}
				tty_port_set_initialized(port, 1);
			} else {
				/* The hardware may have gone away. */
				uart_shutdown(tty, state);
			}
		}
		tty_port_set_suspended(port, 0);
	}
	tty_kref_put(tty);
	return 0;
}
EXPORT_SYMBOL(uart_resume_port);
