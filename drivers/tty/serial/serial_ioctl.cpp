// SPDX-License-Identifier: GPL-2.0
/*
 * Serial core: line settings and the serial ioctls. Settings become a baud
 * rate, a divisor and a drain time by the common rules every driver uses
 * (uart_get_baud_rate, uart_get_divisor, uart_update_timeout); the ioctls
 * read and change the port description, reconfigure the port, read the
 * line status, set RS485 and wait for modem-status changes.
 */
#include <norva/capability.h>
#include <norva/device.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/irq.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/tty_driver.h>
#include <norva/uaccess.h>
#include <norva/wait.h>

#include "serial_internal.h"

void uart_change_speed(struct tty_struct *tty, struct uart_state *state,
		       const struct ktermios *old_termios)
{
	struct uart_port *uport = uart_port_check(state);
	struct ktermios *termios;
	int hw_stopped;

	if (!tty || uport->type == PORT_UNKNOWN)
		return;

	termios = &tty->termios;
	uport->ops->set_termios(uport, termios, old_termios);

	nv::guard<spinlock_t, nv::irq> g(&uport->lock);
	if (termios->c_cflag & CRTSCTS)
		uport->status |= UPSTAT_CTS_FLOW;
	else
		uport->status &= ~UPSTAT_CTS_FLOW;
	if (termios->c_cflag & CLOCAL)
		uport->status &= ~UPSTAT_DCD_WATCH;
	else
		uport->status |= UPSTAT_DCD_WATCH;

	hw_stopped = uport->hw_stopped;
	if (uart_softcts_mode(uport)) {
		if (uport->ops->get_mctrl(uport) & TIOCM_CTS) {
			uport->hw_stopped = 0;
			if (hw_stopped)
				__uart_start(tty);
		} else {
			uport->hw_stopped = 1;
			if (!hw_stopped)
				uport->ops->stop_tx(uport);
		}
	} else {
		uport->hw_stopped = 0;
		if (hw_stopped)
			__uart_start(tty);
	}
}

void uart_set_termios(struct tty_struct *tty, struct ktermios *old_termios)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	unsigned int cflag = tty->termios.c_cflag;
	unsigned int iflag_mask = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK;
	bool sw_changed = false;

	nv::guard<struct mutex> m(&state->port.mutex);
	struct uart_port *uport = uart_port_check(state);
	if (!uport)
		return;

	/* With XON/XOFF in hardware, its settings and characters reach the driver. */
	if (uport->flags & UPF_HW_SOFTFLOW) {
		iflag_mask |= IXANY | IXON | IXOFF;
		sw_changed = tty->termios.c_cc[VSTART] != old_termios->c_cc[VSTART] ||
			     tty->termios.c_cc[VSTOP] != old_termios->c_cc[VSTOP];
	}

	if ((cflag ^ old_termios->c_cflag) == 0 &&
	    tty->termios.c_ospeed == old_termios->c_ospeed &&
	    tty->termios.c_ispeed == old_termios->c_ispeed &&
	    ((tty->termios.c_iflag ^ old_termios->c_iflag) & iflag_mask) == 0 && !sw_changed)
		return;

	uart_change_speed(tty, state, old_termios);
	cflag = tty->termios.c_cflag;

	if ((old_termios->c_cflag & CBAUD) && !(cflag & CBAUD)) {
		/* To B0: drop the lines. */
		uart_clear_mctrl(uport, TIOCM_RTS | TIOCM_DTR);
	} else if (!(old_termios->c_cflag & CBAUD) && (cflag & CBAUD)) {
		unsigned int mask = TIOCM_DTR;

		if (!(cflag & CRTSCTS) || !test_bit(TTY_FLAG_THROTTLED, &tty->flags))
			mask |= TIOCM_RTS;
		uart_set_mctrl(uport, mask);
	}
}

void uart_set_ldisc(struct tty_struct *tty)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct tty_port *port = &state->port;

	if (!tty_port_initialized(port))
		return;

	nv::guard<struct mutex> m(&port->mutex);
	struct uart_port *uport = uart_port_check(state);
	if (uport && uport->ops->set_ldisc)
		uport->ops->set_ldisc(uport, &tty->termios);
}

unsigned int uart_get_baud_rate(struct uart_port *port, struct ktermios *termios,
				const struct ktermios *old, unsigned int min, unsigned int max)
{
	unsigned int altbaud, baud;
	bool hung_up = false;

	switch (port->flags & UPF_SPEED_MASK) {
	case UPF_SPEED_57600:
		altbaud = 57600;
		break;
	case UPF_SPEED_115200:
		altbaud = 115200;
		break;
	case UPF_SPEED_230400:
		altbaud = 230400;
		break;
	case UPF_SPEED_460800:
		altbaud = 460800;
		break;
	default:
		altbaud = 38400;
		break;
	}

	for (int try_ = 0; try_ < 2; try_++) {
		baud = tty_termios_baud_rate(termios);

		/* The speed alias applies to the request, not to the fallbacks. */
		if (try_ == 0 && baud == 38400)
			baud = altbaud;

		/* B0 keeps the line at 9600 while it is hung up. */
		if (baud == 0) {
			hung_up = true;
			baud = 9600;
		}

		if (baud >= min && baud <= max)
			return baud;

		termios->c_cflag &= ~CBAUD;
		if (old) {
			baud = tty_termios_baud_rate(old);
			if (!hung_up)
				tty_termios_encode_baud_rate(termios, baud, baud);
			old = nullptr;
			continue;
		}

		/* No old settings: the nearest end of the range. */
		if (!hung_up) {
			if (baud <= min)
				tty_termios_encode_baud_rate(termios, min + 1, min + 1);
			else
				tty_termios_encode_baud_rate(termios, max - 1, max - 1);
		}
	}
	WARN_ON(1);
	return 0;
}
EXPORT_SYMBOL(uart_get_baud_rate);

unsigned int uart_get_divisor(struct uart_port *port, unsigned int baud)
{
	/* uart_get_baud_rate gives 0 when nothing fits: no divisor for it. */
	if (baud == 0)
		return 0;
	if (baud == 38400 && (port->flags & UPF_SPEED_MASK) == UPF_SPEED_CUSTOM)
		return port->custom_divisor;
	return (port->uartclk + 8 * baud) / (16 * baud);
}
EXPORT_SYMBOL(uart_get_divisor);

void uart_update_timeout(struct uart_port *port, unsigned int cflag, unsigned int baud)
{
	unsigned int bits;

	/* A 0 rate (nothing fitted) keeps the drain time of the last one. */
	if (baud == 0)
		return;

	switch (cflag & CSIZE) {
	case CS5:
		bits = 7;
		break;
	case CS6:
		bits = 8;
		break;
	case CS7:
		bits = 9;
		break;
	default:
		bits = 10;
		break;
	}
	if (cflag & CSTOPB)
		bits++;
	if (cflag & PARENB)
		bits++;

	/* The time of one full FIFO, plus 20 ms of slack. */
	port->timeout = (HZ * port->fifosize * bits) / baud + HZ / 50;
}
EXPORT_SYMBOL(uart_update_timeout);

static int uart_get_info_user(struct tty_port *port, struct serial_struct __user *retinfo)
{
	struct serial_struct tmp;

	if (uart_get_info(port, &tmp) < 0)
		return -EIO;
	if (copy_to_user(retinfo, &tmp, sizeof(*retinfo)))
		return -EFAULT;
	return 0;
}

/* Opens of the line plus opens waiting for it. */
static int uart_port_users(struct tty_port *port)
{
	nv::guard<spinlock_t, nv::irqsave> g(&port->lock);

	return port->count + port->blocked_open;
}

/* The set-info rules, with the port mutex held and a port attached. */
static int uart_set_info(struct tty_struct *tty, struct tty_port *port, struct uart_state *state,
			 struct uart_port *uport, struct serial_struct *new_info)
{
	static DEFINE_RATELIMIT_STATE(speed_notice, 5 * HZ, 10);
	unsigned long new_port = new_info->port;
	unsigned int change_irq, change_port, closing_wait;
	unsigned int old_custom_divisor, close_delay;
	upf_t old_flags, new_flags;
	int retval = 0;

	close_delay = msecs_to_jiffies(new_info->close_delay * 10);
	closing_wait = new_info->closing_wait == ASYNC_CLOSING_WAIT_NONE
			       ? ASYNC_CLOSING_WAIT_NONE
			       : msecs_to_jiffies(new_info->closing_wait * 10);

	change_irq = !(uport->flags & UPF_PINNED_PORT) && new_info->irq != (int)uport->irq;
	change_port = !(uport->flags & UPF_PINNED_PORT) &&
		      (new_port != uport->iobase || new_info->iomem_base != uport->mapbase ||
		       new_info->hub6 != uport->hub6 ||
		       (unsigned char)new_info->io_type != uport->iotype ||
		       new_info->iomem_reg_shift != uport->regshift ||
		       new_info->type != (int)uport->type);

	old_flags = uport->flags;
	new_flags = (upf_t)new_info->flags;
	old_custom_divisor = uport->custom_divisor;

	if (!capable(CAP_SYS_ADMIN)) {
		if (change_irq || change_port ||
		    new_info->baud_base != (int)(uport->uartclk / 16) ||
		    close_delay != port->close_delay || closing_wait != port->closing_wait ||
		    (new_info->xmit_fifo_size && new_info->xmit_fifo_size != (int)uport->fifosize) ||
		    ((new_flags ^ old_flags) & ~UPF_USER_SETTABLE))
			return -EPERM;
		uport->flags = (uport->flags & ~UPF_USER_SETTABLE) | (new_flags & UPF_USER_SETTABLE);
		uport->custom_divisor = new_info->custom_divisor;
		goto check_and_exit;
	}

	if (uport->ops->verify_port)
		retval = uport->ops->verify_port(uport, new_info);
	if (new_info->irq >= nr_irqs || new_info->irq < 0 || new_info->baud_base < 9600)
		retval = -EINVAL;
	if (retval)
		return retval;

	if (change_port || change_irq) {
		if (uart_port_users(port) > 1)
			return -EBUSY;
		uart_shutdown(tty, state);
	}

	if (change_port) {
		unsigned long old_iobase = uport->iobase;
		phys_addr_t old_mapbase = uport->mapbase;
		unsigned int old_type = uport->type;
		unsigned int old_hub6 = uport->hub6;
		unsigned char old_iotype = uport->iotype;
		unsigned char old_shift = uport->regshift;

		if (old_type != PORT_UNKNOWN && uport->ops->release_port)
			uport->ops->release_port(uport);

		uport->iobase = new_port;
		uport->type = new_info->type;
		uport->hub6 = new_info->hub6;
		uport->iotype = new_info->io_type;
		uport->regshift = new_info->iomem_reg_shift;
		uport->mapbase = new_info->iomem_base;

		if (uport->type != PORT_UNKNOWN && uport->ops->request_port) {
			retval = uport->ops->request_port(uport);
			if (retval) {
				/* Back to the old resources, claimed again. */
				uport->iobase = old_iobase;
				uport->type = old_type;
				uport->hub6 = old_hub6;
				uport->iotype = old_iotype;
				uport->regshift = old_shift;
				uport->mapbase = old_mapbase;

				if (old_type != PORT_UNKNOWN) {
					retval = uport->ops->request_port(uport);
					if (retval)
						uport->type = PORT_UNKNOWN;
					return -EBUSY;
				}
				return retval;
			}
		}
	}

	if (change_irq)
		uport->irq = new_info->irq;
	if (!(uport->flags & UPF_PINNED_PORT))
		uport->uartclk = new_info->baud_base * 16;
	uport->flags = (uport->flags & ~UPF_ADMIN_SETTABLE) | (new_flags & UPF_ADMIN_SETTABLE);
	uport->custom_divisor = new_info->custom_divisor;
	port->close_delay = close_delay;
	port->closing_wait = closing_wait;
	if (new_info->xmit_fifo_size)
		uport->fifosize = new_info->xmit_fifo_size;
	port->low_latency = (uport->flags & UPF_LOW_LAT) ? 1 : 0;

check_and_exit:
	retval = 0;
	if (uport->type == PORT_UNKNOWN)
		return 0;
	if (tty_port_initialized(port)) {
		if (((old_flags ^ uport->flags) & UPF_SPEED_MASK) ||
		    old_custom_divisor != uport->custom_divisor) {
			if ((uport->flags & UPF_SPEED_MASK) && __ratelimit(&speed_notice))
				dev_notice(uport->dev,
					   "%s sets custom speed on %s. This is deprecated.\n",
					   current->comm, tty_name(tty));
			uart_change_speed(tty, state, nullptr);
		}
	} else {
		retval = uart_startup(tty, state, 1);
		if (retval == 0)
			tty_port_set_initialized(port, 1);
		if (retval > 0)
			retval = 0;
	}
	return retval;
}

static int uart_set_info_user(struct tty_struct *tty, struct uart_state *state,
			      struct serial_struct __user *newinfo)
{
	struct serial_struct new_serial;
	struct tty_port *port = &state->port;

	if (copy_from_user(&new_serial, newinfo, sizeof(new_serial)))
		return -EFAULT;

	int retval = -EIO;

	down_write(&tty->termios_rwsem);
	mutex_lock(&port->mutex);
	struct uart_port *uport = uart_port_check(state);
	if (uport)
		retval = uart_set_info(tty, port, state, uport, &new_serial);
	mutex_unlock(&port->mutex);
	up_write(&tty->termios_rwsem);
	return retval;
}

/* Reconfigures (probes) the port; the caller must be the line's only user. */
static int uart_do_autoconfig(struct tty_struct *tty, struct uart_state *state)
{
	struct tty_port *port = &state->port;
	struct uart_port *uport;
	int flags, ret;

	if (!capable(CAP_SYS_ADMIN))
		return -EPERM;

	if (mutex_lock_interruptible(&port->mutex))
		return -ERESTARTSYS;

	uport = uart_port_check(state);
	if (!uport) {
		mutex_unlock(&port->mutex);
		return -EIO;
	}
	if (uart_port_users(port) != 1) {
		mutex_unlock(&port->mutex);
		return -EBUSY;
	}

	uart_shutdown(tty, state);

	if (uport->type != PORT_UNKNOWN && uport->ops->release_port)
		uport->ops->release_port(uport);

	if (uport->ops->config_port) {
		flags = UART_PROBE_TYPE;
		if (uport->flags & UPF_AUTOPROBE_IRQ)
			flags |= UART_PROBE_IRQ;
		uport->ops->config_port(uport, flags);
	}

	ret = uart_startup(tty, state, 1);
	if (ret == 0)
		tty_port_set_initialized(port, 1);
	if (ret > 0)
		ret = 0;
	mutex_unlock(&port->mutex);
	return ret;
}

static int uart_autoconfig_user(struct tty_struct *tty, struct uart_state *state)
{
	int ret;

	down_write(&tty->termios_rwsem);
	ret = uart_do_autoconfig(tty, state);
	up_write(&tty->termios_rwsem);
	return ret;
}

/* Whether a counter of the asked signals moved since prev. */
static bool uart_msr_changed(unsigned long arg, const struct uart_icount *prev,
			     const struct uart_icount *now)
{
	return ((arg & TIOCM_RNG) && now->rng != prev->rng) ||
	       ((arg & TIOCM_DSR) && now->dsr != prev->dsr) ||
	       ((arg & TIOCM_CD) && now->dcd != prev->dcd) ||
	       ((arg & TIOCM_CTS) && now->cts != prev->cts);
}

static int uart_wait_modem_status(struct uart_state *state, unsigned long arg)
{
	struct tty_port *port = &state->port;
	struct uart_port *uport = uart_port_ref(state);
	struct uart_icount cprev, cnow;
	int ret;

	if (!uport)
		return -EIO;

	{
		nv::guard<spinlock_t, nv::irq> g(&uport->lock);
		cprev = uport->icount;
		if (uport->ops->enable_ms)
			uport->ops->enable_ms(uport);
	}

	struct wait_queue_entry wait;

	init_waitqueue_entry(&wait, current);
	add_wait_queue(&port->delta_msr_wait, &wait);
	for (;;) {
		{
			nv::guard<spinlock_t, nv::irq> g(&uport->lock);
			cnow = uport->icount;
		}
		set_current_state(TASK_INTERRUPTIBLE);

		if (uart_msr_changed(arg, &cprev, &cnow)) {
			ret = 0;
			break;
		}
		schedule();
		if (signal_pending(current)) {
			ret = -ERESTARTSYS;
			break;
		}
		cprev = cnow;
	}
	__set_current_state(TASK_RUNNING);
	remove_wait_queue(&port->delta_msr_wait, &wait);
	uart_port_deref(uport);
	return ret;
}

/* The line status: transmitter empty only when nothing is queued to send. */
static int uart_get_lsr_info(struct tty_struct *tty, struct uart_state *state,
			     struct uart_port *uport, unsigned int __user *value)
{
	unsigned int result = uport->ops->tx_empty(uport);

	{
		nv::guard<spinlock_t, nv::irq> g(&uport->lock);
		if (uport->x_char ||
		    (uart_circ_chars_pending(&state->xmit) > 0 && !uart_tx_stopped(uport)))
			result &= ~TIOCSER_TEMT;
	}
	if (copy_to_user(value, &result, sizeof(result)))
		return -EFAULT;
	return 0;
}

static int uart_get_rs485_config(struct uart_port *port, struct serial_rs485 __user *rs485)
{
	struct serial_rs485 aux;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		aux = port->rs485;
	}
	if (copy_to_user(rs485, &aux, sizeof(aux)))
		return -EFAULT;
	return 0;
}

static int uart_set_rs485_config(struct uart_port *port, struct serial_rs485 __user *rs485_user)
{
	struct serial_rs485 rs485;
	int ret;

	if (!port->rs485_config)
		return -ENOIOCTLCMD;
	if (copy_from_user(&rs485, rs485_user, sizeof(rs485)))
		return -EFAULT;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		ret = port->rs485_config(port, &rs485);
	}
	if (ret)
		return ret;
	if (copy_to_user(rs485_user, &port->rs485, sizeof(port->rs485)))
		return -EFAULT;
	return 0;
}

int uart_ioctl(struct tty_struct *tty, unsigned int cmd, unsigned long arg)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct tty_port *port = &state->port;
	void __user *uarg = (void __user *)arg;
	int ret = -ENOIOCTLCMD;

	switch (cmd) {
	case TIOCGSERIAL:
		ret = uart_get_info_user(port, (struct serial_struct __user *)uarg);
		break;
	case TIOCSSERIAL:
		ret = uart_set_info_user(tty, state, (struct serial_struct __user *)uarg);
		break;
	case TIOCSERCONFIG:
		ret = uart_autoconfig_user(tty, state);
		break;
	case TIOCSERGWILD:
	case TIOCSERSWILD:
		ret = 0;
		break;
	}
	if (ret != -ENOIOCTLCMD)
		return ret;

	if (uart_tty_io_error(tty))
		return -EIO;

	if (cmd == TIOCMIWAIT)
		return uart_wait_modem_status(state, arg);

	nv::guard<struct mutex> m(&port->mutex);
	struct uart_port *uport = uart_port_check(state);
	if (!uport || uart_tty_io_error(tty))
		return -EIO;

	switch (cmd) {
	case TIOCSERGETLSR:
		return uart_get_lsr_info(tty, state, uport, (unsigned int __user *)uarg);
	case TIOCGRS485:
		return uart_get_rs485_config(uport, (struct serial_rs485 __user *)uarg);
	case TIOCSRS485:
		return uart_set_rs485_config(uport, (struct serial_rs485 __user *)uarg);
	default:
		if (uport->ops->ioctl)
			return uport->ops->ioctl(uport, cmd, arg);
		return -ENOIOCTLCMD;
	}
}
