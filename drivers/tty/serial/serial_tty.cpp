// SPDX-License-Identifier: GPL-2.0
/*
 * Serial core: the TTY operations of every serial line, its TTY-port
 * operations, and the calls drivers make from their interrupt handlers.
 *
 * The terminal's driver_data is the line's uart_state. Outside the port
 * mutex the attached port is used only through a reference (uart_port_ref),
 * so removal, which waits for the references to go, never frees a port in
 * use. The transmit ring is one page, present from start-up to shut-down;
 * its pointer changes under the port lock and the page is freed after the
 * lock is released.
 */
#include <norva/capability.h>
#include <norva/delay.h>
#include <norva/dynamic_debug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/interrupt.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/sched/signal.h>
#include <norva/string.h>
#include <norva/sysrq.h>
#include <norva/tty_driver.h>
#include <norva/tty_flip.h>
#include <norva/tty_ldisc.h>

#include "serial_internal.h"

/* The SysRq window after a console break: 5 seconds. */
#define UART_SYSRQ_WINDOW (5 * HZ)

static int uart_install(struct tty_driver *driver, struct tty_struct *tty)
{
	struct uart_driver *drv = (struct uart_driver *)driver->driver_state;
	struct uart_state *state = drv->state + tty->index;

	tty->driver_data = state;
	return tty_standard_install(driver, tty);
}

static int uart_open(struct tty_struct *tty, struct file *filp)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	int retval = tty_port_open(&state->port, tty, filp);

	return retval > 0 ? 0 : retval;
}

void uart_port_dtr_rts(struct uart_port *uport, int raise)
{
	bool rs485_on = uport->rs485_config && (uport->rs485.flags & RS485_ENABLED);
	bool rts_after = uport->rs485.flags & RS485_RTS_AFTER_SEND;

	if (raise) {
		if (rs485_on && rts_after) {
			uart_set_mctrl(uport, TIOCM_DTR);
			uart_clear_mctrl(uport, TIOCM_RTS);
		} else {
			uart_set_mctrl(uport, TIOCM_DTR | TIOCM_RTS);
		}
	} else {
		unsigned int clear = TIOCM_DTR;

		if (!rs485_on || rts_after)
			clear |= TIOCM_RTS;
		uart_clear_mctrl(uport, clear);
	}
}

void uart_update_mctrl(struct uart_port *port, unsigned int set, unsigned int clear)
{
	nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
	unsigned int old = port->mctrl;

	port->mctrl = (old & ~clear) | set;
	if (old != port->mctrl)
		port->ops->set_mctrl(port, port->mctrl);
}

/* Installs a fresh transmit page unless the line keeps one; -ENOMEM. */
static int uart_alloc_xmit(struct uart_state *state)
{
	unsigned long page = get_zeroed_page(GFP_KERNEL);
	struct uart_port *uport;
	bool used = false;

	if (!page)
		return -ENOMEM;

	uport = uart_port_ref(state);
	if (uport) {
		nv::guard<spinlock_t, nv::irqsave> g(&uport->lock);
		if (!state->xmit.buf) {
			state->xmit.buf = (char *)page;
			uart_circ_clear(&state->xmit);
			used = true;
		}
	}
	if (uport)
		uart_port_deref(uport);
	if (!used)
		free_page(page);
	return 0;
}

/* Takes the transmit page out of the state under the port lock; frees it after. */
static void uart_free_xmit(struct uart_state *state, struct uart_port *uport)
{
	char *xmit_buf = nullptr;

	if (uport) {
		nv::guard<spinlock_t, nv::irqsave> g(&uport->lock);
		xmit_buf = state->xmit.buf;
		state->xmit.buf = nullptr;
	} else {
		xmit_buf = state->xmit.buf;
		state->xmit.buf = nullptr;
	}
	if (xmit_buf)
		free_page((unsigned long)xmit_buf);
}

static int uart_port_startup(struct tty_struct *tty, struct uart_state *state, int init_hw)
{
	struct uart_port *uport = uart_port_check(state);
	int retval;

	if (uport->type == PORT_UNKNOWN)
		return 1;

	uart_change_pm(state, UART_PM_STATE_ON);

	retval = uart_alloc_xmit(state);
	if (retval)
		return retval;

	retval = uport->ops->startup(uport);
	if (retval == 0) {
		if (uart_console(uport) && uport->cons->cflag) {
			tty->termios.c_cflag = uport->cons->cflag;
			tty->termios.c_ispeed = uport->cons->ispeed;
			tty->termios.c_ospeed = uport->cons->ospeed;
			uport->cons->cflag = 0;
			uport->cons->ispeed = 0;
			uport->cons->ospeed = 0;
		}
		uart_change_speed(tty, state, nullptr);
		if (init_hw && C_BAUD(tty))
			uart_port_dtr_rts(uport, 1);
	}

	/* The administrator's open succeeds, so that the port can be set up. */
	if (retval && capable(CAP_SYS_ADMIN))
		return 1;
	return retval;
}

int uart_startup(struct tty_struct *tty, struct uart_state *state, int init_hw)
{
	struct tty_port *port = &state->port;
	int retval;

	if (tty_port_initialized(port))
		return 0;

	retval = uart_port_startup(tty, state, init_hw);
	if (retval)
		set_bit(TTY_FLAG_IO_ERROR, &tty->flags);
	return retval;
}

/* The driver's shut-down, after waking the modem-status waiters. */
static void uart_port_shutdown(struct tty_port *port)
{
	struct uart_state *state = container_of(port, struct uart_state, port);
	struct uart_port *uport = uart_port_check(state);

	wake_up_interruptible(&port->delta_msr_wait);
	uport->ops->shutdown(uport);
	synchronize_irq(uport->irq);
}

void uart_shutdown(struct tty_struct *tty, struct uart_state *state)
{
	struct uart_port *uport = uart_port_check(state);
	struct tty_port *port = &state->port;

	if (tty)
		set_bit(TTY_FLAG_IO_ERROR, &tty->flags);

	if (tty_port_initialized(port) && uport) {
		tty_port_set_initialized(port, 0);

		/* The console's settings are taken back at the next start-up. */
		if (uart_console(uport) && tty) {
			uport->cons->cflag = tty->termios.c_cflag;
			uport->cons->ispeed = tty->termios.c_ispeed;
			uport->cons->ospeed = tty->termios.c_ospeed;
		}
		if (!tty || C_HUPCL(tty))
			uart_port_dtr_rts(uport, 0);
		uart_port_shutdown(port);
	}

	tty_port_set_suspended(port, 0);

	uport = uart_port_ref(state);
	uart_free_xmit(state, uport);
	if (uport)
		uart_port_deref(uport);
}

static void uart_close(struct tty_struct *tty, struct file *filp)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;

	if (!state) {
		struct uart_driver *drv = (struct uart_driver *)tty->driver->driver_state;
		struct tty_port *port = &drv->state[tty->index].port;

		nv::guard<spinlock_t, nv::irq> g(&port->lock);
		--port->count;
		return;
	}

	pr_debug("uart_close(%d) called\n", tty->index);
	tty_port_close(tty->port, tty, filp);
}

static void uart_tty_port_shutdown(struct tty_port *port)
{
	struct uart_state *state = container_of(port, struct uart_state, port);
	struct uart_port *uport = uart_port_check(state);

	if (WARN(!uport, "detached port still initialized!\n"))
		return;

	{
		nv::guard<spinlock_t, nv::irq> g(&uport->lock);
		uport->ops->stop_rx(uport);
	}
	uart_port_shutdown(port);
	tty_port_set_suspended(port, 0);
	uart_free_xmit(state, uport);
	uart_change_pm(state, UART_PM_STATE_OFF);
}

static void uart_hangup(struct tty_struct *tty)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct tty_port *port = &state->port;
	struct uart_port *uport;

	pr_debug("uart_hangup(%d)\n", tty->index);

	nv::guard<struct mutex> m(&port->mutex);
	uport = uart_port_check(state);
	WARN(!uport, "hangup of detached port!\n");

	if (tty_port_active(port)) {
		uart_flush_buffer(tty);
		uart_shutdown(tty, state);
		{
			nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
			port->count = 0;
		}
		tty_port_set_active(port, 0);
		tty_port_tty_set(port, nullptr);
		if (uport && !uart_console(uport))
			uart_change_pm(state, UART_PM_STATE_OFF);
		wake_up_interruptible(&port->open_wait);
		wake_up_interruptible(&port->delta_msr_wait);
	}
}

static int uart_write(struct tty_struct *tty, const unsigned char *buf, int count)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port;
	struct circ_buf *circ;
	int c, ret = 0;

	if (WARN_ON(!state))
		return -EL3HLT;

	port = uart_port_ref(state);
	if (!port)
		return 0;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		circ = &state->xmit;
		if (circ->buf) {
			while (true) {
				c = CIRC_SPACE_TO_END(circ->head, circ->tail, UART_XMIT_SIZE);
				if (count < c)
					c = count;
				if (c <= 0)
					break;
				memcpy(circ->buf + circ->head, buf, c);
				circ->head = (circ->head + c) & (UART_XMIT_SIZE - 1);
				buf += c;
				count -= c;
				ret += c;
			}
			__uart_start(tty);
		}
	}
	uart_port_deref(port);
	return ret;
}

static int uart_put_char(struct tty_struct *tty, unsigned char c)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port = uart_port_ref(state);
	int ret = 0;

	if (!port)
		return 0;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		struct circ_buf *circ = &state->xmit;

		if (circ->buf && CIRC_SPACE(circ->head, circ->tail, UART_XMIT_SIZE) != 0) {
			circ->buf[circ->head] = c;
			circ->head = (circ->head + 1) & (UART_XMIT_SIZE - 1);
			ret = 1;
		}
	}
	uart_port_deref(port);
	return ret;
}

void __uart_start(struct tty_struct *tty)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port = state->uart_port;

	if (port && !uart_tx_stopped(port))
		port->ops->start_tx(port);
}

static void uart_start(struct tty_struct *tty)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port = uart_port_ref(state);

	if (!port) {
		__uart_start(tty);
		return;
	}
	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		__uart_start(tty);
	}
	uart_port_deref(port);
}

static void uart_flush_chars(struct tty_struct *tty)
{
	uart_start(tty);
}

/* The free space (or, with pending, the characters held) of the ring. */
static unsigned int uart_ring_count(struct tty_struct *tty, bool pending)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port = uart_port_ref(state);
	unsigned int n;

	if (!port)
		return pending ? uart_circ_chars_pending(&state->xmit)
			       : CIRC_SPACE(state->xmit.head, state->xmit.tail, UART_XMIT_SIZE);
	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		n = pending ? uart_circ_chars_pending(&state->xmit)
			    : CIRC_SPACE(state->xmit.head, state->xmit.tail, UART_XMIT_SIZE);
	}
	uart_port_deref(port);
	return n;
}

static int uart_write_room(struct tty_struct *tty)
{
	return uart_ring_count(tty, false);
}

static int uart_chars_in_buffer(struct tty_struct *tty)
{
	return uart_ring_count(tty, true);
}

void uart_flush_buffer(struct tty_struct *tty)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port;

	if (WARN_ON(!state))
		return;

	pr_debug("uart_flush_buffer(%d) called\n", tty->index);

	port = uart_port_ref(state);
	if (!port)
		return;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		uart_circ_clear(&state->xmit);
		if (port->ops->flush_buffer)
			port->ops->flush_buffer(port);
	}
	uart_port_deref(port);
	tty_port_tty_wakeup(&state->port);
}

static void uart_stop(struct tty_struct *tty)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port = uart_port_ref(state);

	if (!port)
		return;
	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		port->ops->stop_tx(port);
	}
	uart_port_deref(port);
}

static void uart_send_xchar(struct tty_struct *tty, char ch)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port = uart_port_ref(state);

	if (!port)
		return;

	if (port->ops->send_xchar) {
		port->ops->send_xchar(port, ch);
	} else {
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		port->x_char = ch;
		if (ch)
			port->ops->start_tx(port);
	}
	uart_port_deref(port);
}

/* Receive flow control: the driver for what its hardware does, the core for the rest. */
static void uart_flow(struct tty_struct *tty, bool throttle)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port = uart_port_ref(state);
	upstat_t mask = UPSTAT_FIFO_SYNC;

	if (!port)
		return;

	if (I_IXOFF(tty))
		mask |= UPSTAT_HW_XOFF;
	if (C_CRTSCTS(tty))
		mask |= UPSTAT_HW_RTS;

	if (port->status & mask) {
		if (throttle)
			port->ops->throttle(port);
		else
			port->ops->unthrottle(port);
		mask &= ~port->status;
	}

	if (mask & UPSTAT_HW_RTS) {
		if (throttle)
			uart_clear_mctrl(port, TIOCM_RTS);
		else
			uart_set_mctrl(port, TIOCM_RTS);
	}
	if (mask & UPSTAT_HW_XOFF)
		uart_send_xchar(tty, throttle ? STOP_CHAR(tty) : START_CHAR(tty));

	uart_port_deref(port);
}

static void uart_throttle(struct tty_struct *tty)
{
	uart_flow(tty, true);
}

static void uart_unthrottle(struct tty_struct *tty)
{
	uart_flow(tty, false);
}

static int uart_break_ctl(struct tty_struct *tty, int break_state)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct tty_port *port = &state->port;

	nv::guard<struct mutex> m(&port->mutex);
	struct uart_port *uport = uart_port_check(state);
	if (!uport)
		return -EIO;
	if (uport->type != PORT_UNKNOWN && uport->ops->break_ctl)
		uport->ops->break_ctl(uport, break_state);
	return 0;
}

static int uart_tiocmget(struct tty_struct *tty)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct tty_port *port = &state->port;

	nv::guard<struct mutex> m(&port->mutex);
	struct uart_port *uport = uart_port_check(state);
	if (!uport || uart_tty_io_error(tty))
		return -EIO;

	nv::guard<spinlock_t, nv::irq> g(&uport->lock);
	return uport->mctrl | uport->ops->get_mctrl(uport);
}

static int uart_tiocmset(struct tty_struct *tty, unsigned int set, unsigned int clear)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct tty_port *port = &state->port;

	nv::guard<struct mutex> m(&port->mutex);
	struct uart_port *uport = uart_port_check(state);
	if (!uport || uart_tty_io_error(tty))
		return -EIO;
	uart_update_mctrl(uport, set, clear);
	return 0;
}

static void uart_wait_until_sent(struct tty_struct *tty, int timeout)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *port = uart_port_ref(state);
	unsigned long char_time, expire;

	if (!port)
		return;

	if (port->type == PORT_UNKNOWN || port->fifosize == 0) {
		uart_port_deref(port);
		return;
	}

	/* One character's time, from the time to send a full FIFO. */
	char_time = (port->timeout - HZ / 50) / port->fifosize;
	char_time = char_time / 5;
	if (char_time == 0)
		char_time = 1;
	if (timeout && (unsigned long)timeout < char_time)
		char_time = timeout;

	if (timeout == 0 || (unsigned int)timeout > 2 * port->timeout)
		timeout = 2 * port->timeout;

	expire = jiffies + timeout;
	while (!port->ops->tx_empty(port)) {
		msleep_interruptible(jiffies_to_msecs(char_time));
		if (signal_pending(current))
			break;
		if (time_after(jiffies, expire))
			break;
	}
	uart_port_deref(port);
}

static int uart_get_icount(struct tty_struct *tty, struct serial_icounter_struct *icount)
{
	struct uart_state *state = (struct uart_state *)tty->driver_data;
	struct uart_port *uport = uart_port_ref(state);
	struct uart_icount cnow;

	if (!uport)
		return -EIO;
	{
		nv::guard<spinlock_t, nv::irq> g(&uport->lock);
		cnow = uport->icount;
	}
	uart_port_deref(uport);

	icount->cts = cnow.cts;
	icount->dsr = cnow.dsr;
	icount->rng = cnow.rng;
	icount->dcd = cnow.dcd;
	icount->rx = cnow.rx;
	icount->tx = cnow.tx;
	icount->frame = cnow.frame;
	icount->overrun = cnow.overrun;
	icount->parity = cnow.parity;
	icount->brk = cnow.brk;
	icount->buf_overrun = cnow.buf_overrun;
	return 0;
}

static int uart_carrier_raised(struct tty_port *port)
{
	struct uart_state *state = container_of(port, struct uart_state, port);
	struct uart_port *uport = uart_port_ref(state);
	unsigned int mctrl;

	/* With the port gone the open must not block on a carrier. */
	if (WARN_ON(!uport))
		return 1;
	{
		nv::guard<spinlock_t, nv::irq> g(&uport->lock);
		if (uport->ops->enable_ms)
			uport->ops->enable_ms(uport);
		mctrl = uport->ops->get_mctrl(uport);
	}
	uart_port_deref(uport);
	return (mctrl & TIOCM_CAR) ? 1 : 0;
}

static void uart_dtr_rts(struct tty_port *port, int raise)
{
	struct uart_state *state = container_of(port, struct uart_state, port);
	struct uart_port *uport = uart_port_ref(state);

	if (!uport)
		return;
	uart_port_dtr_rts(uport, raise);
	uart_port_deref(uport);
}

static int uart_port_activate(struct tty_port *port, struct tty_struct *tty)
{
	struct uart_state *state = container_of(port, struct uart_state, port);
	struct uart_port *uport = uart_port_check(state);
	int ret;

	if (!uport || (uport->flags & UPF_REMOVING))
		return -ENXIO;

	port->low_latency = (uport->flags & UPF_LOW_LAT) ? 1 : 0;

	if (tty_port_initialized(port))
		return 0;

	/* A port of type 0 opens without starting: reads and writes then give -EIO. */
	ret = uart_startup(tty, state, 0);
	if (ret > 0)
		tty_port_set_active(port, 1);
	return ret;
}

void uart_write_wakeup(struct uart_port *port)
{
	struct uart_state *state = port->state;

	BUG_ON(!state);
	tty_port_tty_wakeup(&state->port);
}
EXPORT_SYMBOL(uart_write_wakeup);

void uart_insert_char(struct uart_port *port, unsigned int status, unsigned int overrun,
		      unsigned int ch, unsigned int flag) __requires(port->lock)
{
	struct tty_port *tport = &port->state->port;

	if ((status & port->ignore_status_mask & ~overrun) == 0)
		if (tty_insert_flip_char(tport, ch, flag) == 0)
			++port->icount.buf_overrun;

	/* An overrun is a character of its own, after the one received. */
	if (status & ~port->ignore_status_mask & overrun)
		if (tty_insert_flip_char(tport, 0, TTY_CHAR_OVERRUN) == 0)
			++port->icount.buf_overrun;
}
EXPORT_SYMBOL_GPL(uart_insert_char);

void uart_handle_dcd_change(struct uart_port *uport, unsigned int status) __requires(uport->lock)
{
	struct tty_port *port = &uport->state->port;
	struct tty_struct *tty = tty_port_tty_get(port);

	if (tty) {
		struct tty_ldisc *ld = tty_ldisc_ref(tty);

		if (ld) {
			if (ld->ops->dcd_change)
				ld->ops->dcd_change(tty, status);
			tty_ldisc_deref(ld);
		}
	}

	uport->icount.dcd++;

	if (uport->status & UPSTAT_DCD_WATCH) {
		if (status)
			wake_up_interruptible(&port->open_wait);
		else if (tty)
			tty_hangup(tty);
	}
	tty_kref_put(tty);
}
EXPORT_SYMBOL_GPL(uart_handle_dcd_change);

void uart_handle_cts_change(struct uart_port *uport, unsigned int status) __requires(uport->lock)
{
	uport->icount.cts++;

	if (uart_softcts_mode(uport)) {
		if (uport->hw_stopped) {
			if (status) {
				uport->hw_stopped = 0;
				uport->ops->start_tx(uport);
				uart_write_wakeup(uport);
			}
		} else if (!status) {
			uport->hw_stopped = 1;
			uport->ops->stop_tx(uport);
		}
	}
}
EXPORT_SYMBOL_GPL(uart_handle_cts_change);

int uart_handle_break(struct uart_port *port)
{
	struct uart_state *state = port->state;

	if (port->handle_break)
		port->handle_break(port);

	if (port->cons && port->cons->index == (short)port->line) {
		if (!port->sysrq) {
			port->sysrq = jiffies + UART_SYSRQ_WINDOW;
			return 1;
		}
		port->sysrq = 0;
	}

	if (port->flags & UPF_BREAK_SAK) {
		struct tty_struct *tty = tty_port_tty_get(&state->port);

		do_SAK(tty);
		tty_kref_put(tty);
	}
	return 0;
}
EXPORT_SYMBOL_GPL(uart_handle_break);

int uart_handle_sysrq_char(struct uart_port *port, unsigned int ch)
{
	if (!port->sysrq)
		return 0;

	if (ch && time_before(jiffies, port->sysrq)) {
		handle_sysrq(ch);
		port->sysrq = 0;
		return 1;
	}
	port->sysrq = 0;
	return 0;
}
EXPORT_SYMBOL_GPL(uart_handle_sysrq_char);

const struct tty_operations uart_ops = {
	.install = uart_install,
	.open = uart_open,
	.close = uart_close,
	.write = uart_write,
	.put_char = uart_put_char,
	.flush_chars = uart_flush_chars,
	.write_room = uart_write_room,
	.chars_in_buffer = uart_chars_in_buffer,
	.ioctl = uart_ioctl,
	.set_termios = uart_set_termios,
	.throttle = uart_throttle,
	.unthrottle = uart_unthrottle,
	.stop = uart_stop,
	.start = uart_start,
	.hangup = uart_hangup,
	.break_ctl = uart_break_ctl,
	.flush_buffer = uart_flush_buffer,
	.set_ldisc = uart_set_ldisc,
	.wait_until_sent = uart_wait_until_sent,
	.send_xchar = uart_send_xchar,
	.tiocmget = uart_tiocmget,
	.tiocmset = uart_tiocmset,
	.get_icount = uart_get_icount,
	.proc_show = uart_proc_show,
};

const struct tty_port_operations uart_port_ops = {
	.carrier_raised = uart_carrier_raised,
	.dtr_rts = uart_dtr_rts,
	.shutdown = uart_tty_port_shutdown,
	.activate = uart_port_activate,
};
