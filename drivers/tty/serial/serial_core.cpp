// SPDX-License-Identifier: GPL-2.0
/*
 * Serial core: registration of UART drivers and their ports, port
 * references and power states, matching port descriptions, the RS485 mode
 * from firmware, and the driver's proc file.
 *
 * A driver becomes one TTY driver whose lines are its uart_states; adding
 * a port attaches it to its line (refcount 1), configures and reports it,
 * and registers the line's device. Removal makes new opens fail, hangs the
 * line up and waits until every transient reference is gone.
 */
#define pr_fmt(fmt) fmt

#include <norva/capability.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kasprintf.h>
#include <norva/mutex.h>
#include <norva/of.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/tty_driver.h>

#include "serial_internal.h"

/* Serialises adding and removing ports of every driver. */
static DEFINE_MUTEX(port_mutex);

struct uart_port *uart_port_ref(struct uart_state *state)
{
	if (atomic_add_unless(&state->refcount, 1, 0))
		return state->uart_port;
	return nullptr;
}

void uart_port_deref(struct uart_port *uport)
{
	if (atomic_dec_and_test(&uport->state->refcount))
		wake_up(&uport->state->remove_wait);
}

void uart_change_pm(struct uart_state *state, enum uart_pm_state pm_state)
{
	struct uart_port *port = uart_port_check(state);

	if (state->pm_state != pm_state) {
		if (port && port->ops->pm)
			port->ops->pm(port, pm_state, state->pm_state);
		state->pm_state = pm_state;
	}
}

const char *uart_type(struct uart_port *port)
{
	const char *str = nullptr;

	if (port->ops->type)
		str = port->ops->type(port);
	if (!str)
		str = "unknown";
	return str;
}

int uart_register_driver(struct uart_driver *drv)
{
	struct tty_driver *normal;
	int i, retval;

	BUG_ON(drv->state);

	drv->state = (struct uart_state *)kcalloc(drv->nr, sizeof(struct uart_state), GFP_KERNEL);
	if (!drv->state)
		return -ENOMEM;

	normal = tty_alloc_driver(drv->nr, 0);
	if (IS_ERR(normal)) {
		retval = PTR_ERR(normal);
		goto out_kfree;
	}
	drv->tty_driver = normal;

	normal->driver_name = drv->driver_name;
	normal->name = drv->dev_name;
	normal->major = drv->major;
	normal->minor_start = drv->minor;
	normal->type = TTY_DRV_TYPE_SERIAL;
	normal->subtype = SERIAL_SUBTYPE_NORMAL;
	normal->init_termios = tty_std_termios;
	normal->init_termios.c_cflag = B9600 | CS8 | CREAD | HUPCL | CLOCAL;
	normal->init_termios.c_ispeed = normal->init_termios.c_ospeed = 9600;
	normal->flags = TTY_DRV_REAL_RAW | TTY_DRV_DYNAMIC_DEV;
	normal->driver_state = drv;
	tty_set_operations(normal, &uart_ops);

	for (i = 0; i < drv->nr; i++) {
		struct tty_port *port = &drv->state[i].port;

		tty_port_init(port);
		port->ops = &uart_port_ops;
	}

	retval = tty_register_driver(normal);
	if (retval >= 0)
		return retval;

	/* The cause is returned as it is: -ENOMEM is not the only failure. */
	for (i = 0; i < drv->nr; i++)
		tty_port_destroy(&drv->state[i].port);
	tty_driver_kref_put(normal);
	drv->tty_driver = nullptr;
out_kfree:
	kfree(drv->state);
	drv->state = nullptr;
	return retval;
}
EXPORT_SYMBOL(uart_register_driver);

void uart_unregister_driver(struct uart_driver *drv)
{
	struct tty_driver *p = drv->tty_driver;

	tty_unregister_driver(p);
	tty_driver_kref_put(p);
	for (int i = 0; i < drv->nr; i++)
		tty_port_destroy(&drv->state[i].port);
	kfree(drv->state);
	drv->state = nullptr;
	drv->tty_driver = nullptr;
}
EXPORT_SYMBOL(uart_unregister_driver);

/* Probes and reports a port with an address, and registers its console. */
static void uart_configure_port(struct uart_driver *drv, struct uart_state *state,
				struct uart_port *port)
{
	unsigned int flags;

	if (!port->iobase && !port->mapbase && !port->membase)
		return;

	flags = 0;
	if (port->flags & UPF_AUTOPROBE_IRQ)
		flags |= UART_PROBE_IRQ;
	if (port->flags & UPF_CONFIGURE_AT_ADD) {
		if (!(port->flags & UPF_KEEP_TYPE)) {
			port->type = PORT_UNKNOWN;
			flags |= UART_PROBE_TYPE;
		}
		port->ops->config_port(port, flags);
	}

	if (port->type == PORT_UNKNOWN)
		return;

	char address[64];

	switch (port->iotype) {
	case UART_IOTYPE_PORT:
		snprintf(address, sizeof(address), "I/O 0x%lx", port->iobase);
		break;
	case UART_IOTYPE_HUB6:
		snprintf(address, sizeof(address), "I/O 0x%lx offset 0x%x", port->iobase,
			 port->hub6);
		break;
	case UART_IOTYPE_MEM:
	case 4:
	case 5:
	case UART_IOTYPE_MEM32:
	case UART_IOTYPE_MEM32BE:
	case UART_IOTYPE_MEM16:
		snprintf(address, sizeof(address), "MMIO 0x%llx", (unsigned long long)port->mapbase);
		break;
	default:
		strlcpy(address, "*unknown*", sizeof(address));
		break;
	}
	pr_info("%s%s%s at %s (irq = %d, base_baud = %d) is a %s\n",
		port->dev ? dev_name(port->dev) : "", port->dev ? ": " : "", port->name, address,
		port->irq, port->uartclk / 16, uart_type(port));

	/* Power up; only DTR (a console may have set it) stays raised. */
	uart_change_pm(state, UART_PM_STATE_ON);
	{
		nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
		port->mctrl &= TIOCM_DTR;
		port->ops->set_mctrl(port, port->mctrl);
	}

	if (port->cons && !(port->cons->flags & CONSOLE_FLAG_ENABLED))
		register_console(port->cons);

	if (!uart_console(port))
		uart_change_pm(state, UART_PM_STATE_OFF);
}

/* Undoes the attachment of a port whose addition failed. */
static void uart_detach_port(struct uart_state *state, struct uart_port *uport)
{
	if (uport->cons && uart_console(uport) && (uport->cons->flags & CONSOLE_FLAG_ENABLED))
		unregister_console(uport->cons);
	kfree(uport->tty_groups);
	uport->tty_groups = nullptr;
	kfree(uport->name);
	uport->name = nullptr;
	state->port.console = 0;
	atomic_set(&state->refcount, 0);
	state->uart_port = nullptr;
	uport->state = nullptr;
}

int uart_add_one_port(struct uart_driver *drv, struct uart_port *uport)
{
	struct uart_state *state;
	struct tty_port *port;
	struct device *tty_dev;
	int num_groups;

	if (uport->line >= (unsigned int)drv->nr)
		return -EINVAL;

	state = drv->state + uport->line;
	port = &state->port;

	nv::guard<struct mutex> pm(&port_mutex);
	nv::guard<struct mutex> m(&port->mutex);
	if (state->uart_port)
		return -EINVAL;

	/* Attach. */
	atomic_set(&state->refcount, 1);
	init_waitqueue_head(&state->remove_wait);
	state->uart_port = uport;
	uport->state = state;
	state->pm_state = UART_PM_STATE_UNDEFINED;
	uport->cons = drv->cons;
	uport->minor = drv->tty_driver->minor_start + uport->line;
	uport->name = kasprintf(GFP_KERNEL, "%s%d", drv->dev_name,
				drv->tty_driver->name_base + uport->line);
	if (!uport->name) {
		uart_detach_port(state, uport);
		return -ENOMEM;
	}

	/* An enabled console already uses the port lock: keep it. */
	if (!uart_console(uport) || !(uport->cons->flags & CONSOLE_FLAG_ENABLED))
		spin_lock_init(&uport->lock);

	if (uport->cons && uport->dev)
		of_console_check(uport->dev->of_node, uport->cons->name, uport->line);

	tty_port_link_device(port, drv->tty_driver, uport->line);
	uart_configure_port(drv, state, uport);

	port->console = uart_console(uport);

	num_groups = 2;
	if (uport->attr_group)
		num_groups++;
	uport->tty_groups = (const struct attribute_group **)kcalloc(
		num_groups, sizeof(*uport->tty_groups), GFP_KERNEL);
	if (!uport->tty_groups) {
		uart_detach_port(state, uport);
		return -ENOMEM;
	}
	uport->tty_groups[0] = &tty_dev_attr_group;
	if (uport->attr_group)
		uport->tty_groups[1] = uport->attr_group;

	tty_dev = tty_port_register_device_attr_serdev(port, drv->tty_driver, uport->line,
						       uport->dev, port, uport->tty_groups);
	if (IS_ERR(tty_dev)) {
		/* A line without its device cannot be opened: the failure is the result. */
		int err = PTR_ERR(tty_dev);

		dev_err(uport->dev, "Cannot register tty device on line %d\n", uport->line);
		uart_detach_port(state, uport);
		return err;
	}
	device_set_wakeup_capable(tty_dev, 1);

	uport->flags &= ~UPF_REMOVING;
	return 0;
}
EXPORT_SYMBOL(uart_add_one_port);

int uart_remove_one_port(struct uart_driver *drv, struct uart_port *uport)
{
	struct uart_state *state = drv->state + uport->line;
	struct tty_port *port = &state->port;
	struct uart_port *uart_port;
	struct tty_struct *tty;

	nv::guard<struct mutex> pm(&port_mutex);

	mutex_lock(&port->mutex);
	uart_port = uart_port_check(state);
	if (uart_port != uport)
		dev_alert(uport->dev, "Removing wrong port: %p != %p\n", uart_port, uport);
	if (!uart_port) {
		mutex_unlock(&port->mutex);
		return -EINVAL;
	}
	uport = uart_port;
	uport->flags |= UPF_REMOVING;
	mutex_unlock(&port->mutex);

	tty_port_unregister_device(port, drv->tty_driver, uport->line);

	tty = tty_port_tty_get(port);
	if (tty) {
		tty_vhangup(tty);
		tty_kref_put(tty);
	}

	if (uart_console(uport))
		unregister_console(uport->cons);

	if (uport->type != PORT_UNKNOWN && uport->ops->release_port)
		uport->ops->release_port(uport);
	kfree(uport->tty_groups);
	uport->tty_groups = nullptr;
	kfree(uport->name);
	uport->name = nullptr;
	uport->type = PORT_UNKNOWN;

	nv::guard<struct mutex> m(&port->mutex);
	WARN_ON(atomic_dec_return(&state->refcount) < 0);
	wait_event(state->remove_wait, !atomic_read(&state->refcount));
	state->uart_port = nullptr;
	return 0;
}
EXPORT_SYMBOL(uart_remove_one_port);

int uart_match_port(const struct uart_port *port1, const struct uart_port *port2)
{
	if (port1->iotype != port2->iotype)
		return 0;

	switch (port1->iotype) {
	case UART_IOTYPE_PORT:
		return port1->iobase == port2->iobase;
	case UART_IOTYPE_HUB6:
		return port1->iobase == port2->iobase && port1->hub6 == port2->hub6;
	case UART_IOTYPE_MEM:
	case 4:
	case 5:
	case UART_IOTYPE_MEM32:
	case UART_IOTYPE_MEM32BE:
	case UART_IOTYPE_MEM16:
		return port1->mapbase == port2->mapbase;
	}
	return 0;
}
EXPORT_SYMBOL(uart_match_port);

void uart_get_rs485_mode(struct device *dev, struct serial_rs485 *rs485)
{
	u32 rs485_delay[2];

	if (!device_property_read_u32_array(dev, "rs485-rts-delay", rs485_delay, 2)) {
		rs485->delay_rts_before_send = rs485_delay[0];
		rs485->delay_rts_after_send = rs485_delay[1];
	} else {
		rs485->delay_rts_before_send = 0;
		rs485->delay_rts_after_send = 0;
	}

	rs485->flags &= ~(RS485_ENABLED | RS485_RTS_AFTER_SEND | RS485_RX_DURING_TX);
	rs485->flags |= RS485_RTS_ON_SEND;

	if (device_property_read_bool(dev, "rs485-rx-during-tx"))
		rs485->flags |= RS485_RX_DURING_TX;
	if (device_property_read_bool(dev, "norva,rs485-enabled-at-boot-time"))
		rs485->flags |= RS485_ENABLED;
	if (device_property_read_bool(dev, "rs485-rts-active-low")) {
		rs485->flags &= ~RS485_RTS_ON_SEND;
		rs485->flags |= RS485_RTS_AFTER_SEND;
	}
}
EXPORT_SYMBOL_GPL(uart_get_rs485_mode);

/* One line of the proc file; the counters and signals only for the administrator. */
static void uart_line_info(struct seq_file *m, struct uart_driver *drv, int i)
{
	struct uart_state *state = drv->state + i;
	struct tty_port *port = &state->port;
	enum uart_pm_state pm_state;
	struct uart_icount icount;
	unsigned int status, mctrl;
	char stat_buf[32];
	int mmio;

	nv::guard<struct mutex> g(&port->mutex);
	struct uart_port *uport = uart_port_check(state);
	if (!uport)
		return;

	mmio = uport->iotype >= UART_IOTYPE_MEM;
	seq_printf(m, "%d: uart:%s %s%08llX irq:%d", uport->line, uart_type(uport),
		   mmio ? "mmio:0x" : "port:",
		   mmio ? (unsigned long long)uport->mapbase : (unsigned long long)uport->iobase,
		   uport->irq);

	if (uport->type == PORT_UNKNOWN || !capable(CAP_SYS_ADMIN)) {
		seq_putc(m, '\n');
		return;
	}

	pm_state = state->pm_state;
	if (pm_state != UART_PM_STATE_ON)
		uart_change_pm(state, UART_PM_STATE_ON);
	{
		nv::guard<spinlock_t, nv::irq> l(&uport->lock);
		status = uport->ops->get_mctrl(uport);
		mctrl = uport->mctrl;
		icount = uport->icount;
	}
	if (pm_state != UART_PM_STATE_ON)
		uart_change_pm(state, pm_state);

	seq_printf(m, " tx:%d rx:%d", icount.tx, icount.rx);
	if (icount.frame)
		seq_printf(m, " fe:%d", icount.frame);
	if (icount.parity)
		seq_printf(m, " pe:%d", icount.parity);
	if (icount.brk)
		seq_printf(m, " brk:%d", icount.brk);
	if (icount.overrun)
		seq_printf(m, " oe:%d", icount.overrun);
	if (icount.buf_overrun)
		seq_printf(m, " bo:%d", icount.buf_overrun);

	static const struct {
		bool from_inputs;
		unsigned int bit;
		const char *text;
	} signals[] = {
		{false, TIOCM_RTS, "|RTS"}, {true, TIOCM_CTS, "|CTS"}, {false, TIOCM_DTR, "|DTR"},
		{true, TIOCM_DSR, "|DSR"},  {true, TIOCM_CAR, "|CD"},  {true, TIOCM_RNG, "|RI"},
	};
	stat_buf[0] = '\0';
	for (const auto &s : signals)
		if ((s.from_inputs ? status : mctrl) & s.bit)
			strlcat(stat_buf, s.text, sizeof(stat_buf));
	if (stat_buf[0])
		stat_buf[0] = ' ';
	seq_puts(m, stat_buf);
	seq_putc(m, '\n');
}

int uart_proc_show(struct seq_file *m, void *v)
{
	struct tty_driver *ttydrv = (struct tty_driver *)m->private_;
	struct uart_driver *drv = (struct uart_driver *)ttydrv->driver_state;

	seq_printf(m, "serinfo:1.0 driver%s%s revision:%s\n", "", "", "");
	for (int i = 0; i < drv->nr; i++)
		uart_line_info(m, drv, i);
	return 0;
}
