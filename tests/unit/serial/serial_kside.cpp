// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side half of the serial-core tests: a UART driver of two lines
 * whose port has recording uart_ops, over the services of tty_services.cpp.
 * The tests reach everything through the sx_ calls of serial_host.h.
 */
#include <norva/console.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/gfp.h>
#include <norva/delay.h>
#include <norva/irq.h>
#include <norva/sched.h>
#include <norva/bug.h>
#include <norva/seq_file.h>
#include <norva/serial_core.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>
#include <asm/page.h>

#include "../../../drivers/tty/serial/serial_internal.h"
#include "serial_host.h"
#include "services.h"

extern "C" {

/* ---------------------------------------------------------------------- */
/* The recording driver operations. */

static unsigned int sx_startup_calls, sx_set_termios_calls;

static unsigned int fk_tx_empty(struct uart_port *port) { return TIOCSER_TEMT; }
static void fk_set_mctrl(struct uart_port *port, unsigned int mctrl) { sx_log("mctrl:%x ", mctrl); }
static unsigned int fk_get_mctrl(struct uart_port *port) { return TIOCM_CTS | TIOCM_CAR; }
static void fk_stop_tx(struct uart_port *port) { sx_log("stop_tx "); }
static void fk_start_tx(struct uart_port *port) { sx_log("start_tx "); }
static void fk_stop_rx(struct uart_port *port) { sx_log("stop_rx "); }
static void fk_throttle(struct uart_port *port) { sx_log("throttle "); }
static int fk_startup(struct uart_port *port)
{
	sx_startup_calls++;
	return 0;
}
static void fk_shutdown(struct uart_port *port) { sx_log("shutdown "); }
static void fk_set_termios(struct uart_port *port, struct ktermios *nw, const struct ktermios *old)
{
	sx_set_termios_calls++;
}
static const char *fk_type(struct uart_port *port) { return "FAKE"; }
static void fk_config_port(struct uart_port *port, int flags)
{
	if (flags & UART_PROBE_TYPE)
		port->type = 99;
}

static const struct uart_ops fk_ops = {
	.tx_empty = fk_tx_empty,
	.set_mctrl = fk_set_mctrl,
	.get_mctrl = fk_get_mctrl,
	.stop_tx = fk_stop_tx,
	.start_tx = fk_start_tx,
	.throttle = fk_throttle,
	.stop_rx = fk_stop_rx,
	.startup = fk_startup,
	.shutdown = fk_shutdown,
	.set_termios = fk_set_termios,
	.type = fk_type,
	.config_port = fk_config_port,
};

/* ---------------------------------------------------------------------- */
/* The fixture: one driver of two lines, a port on line 0, one terminal. */

static struct uart_driver sx_drv;
static struct uart_port sx_port;
static struct tty_struct *sx_tty;

static void sx_fill_port(struct uart_port *port, unsigned int line)
{
	memset(port, 0, sizeof(*port));
	port->mapbase = 0x9000000;
	port->iotype = UART_IOTYPE_MEM;
	port->uartclk = 1843200;
	port->fifosize = 16;
	port->irq = 5;
	port->line = line;
	port->flags = UPF_CONFIGURE_AT_ADD;
	port->ops = &fk_ops;
}

void sx_reset(void)
{
	sx_log_buf[0] = 0;
	sx_privileged = false;
	sx_register_result = 0;
	sx_device_result = 0;
	sx_flip_room = 1000;
	sx_startup_calls = sx_set_termios_calls = 0;
	memset(&sx_drv, 0, sizeof(sx_drv));
	sx_drv.driver_name = "fake";
	sx_drv.dev_name = "ttyFK";
	sx_drv.major = 204;
	sx_drv.minor = 64;
	sx_drv.nr = 2;
}

const char *sx_log_text(void) { return sx_log_buf; }
void sx_log_clear(void) { sx_log_buf[0] = 0; }
void sx_set_privileged(bool on) { sx_privileged = on; }
void sx_set_register_result(int err) { sx_register_result = err; }
void sx_set_device_result(int err) { sx_device_result = err; }
void sx_set_flip_room(int n) { sx_flip_room = n; }
unsigned int sx_startups(void) { return sx_startup_calls; }
unsigned int sx_set_termios_count(void) { return sx_set_termios_calls; }

int sx_register(void) { return uart_register_driver(&sx_drv); }
bool sx_registered(void) { return sx_drv.state != nullptr && sx_drv.tty_driver != nullptr; }

int sx_add_port(unsigned int line)
{
	sx_fill_port(&sx_port, line);
	return uart_add_one_port(&sx_drv, &sx_port);
}

bool sx_line_attached(unsigned int line) { return sx_drv.state[line].uart_port != nullptr; }
unsigned int sx_port_type(void) { return sx_port.type; }
int sx_remove_port(void) { return uart_remove_one_port(&sx_drv, &sx_port); }

void sx_unregister(void)
{
	kfree(sx_tty);
	sx_tty = nullptr;
	kfree(sx_drv.state[0].xmit.buf);
	sx_drv.state[0].xmit.buf = nullptr;
	uart_unregister_driver(&sx_drv);
}

int sx_open(void)
{
	struct tty_driver *driver = sx_drv.tty_driver;
	int ret;

	sx_tty = (struct tty_struct *)kzalloc(sizeof(*sx_tty), GFP_KERNEL);
	sx_tty->driver = driver;
	sx_tty->ops = driver->ops;
	sx_tty->index = sx_port.line;
	sx_tty->termios = driver->init_termios;
	init_rwsem(&sx_tty->termios_rwsem);
	strlcpy(sx_tty->name, "ttyFK0", sizeof(sx_tty->name));
	ret = driver->ops->install(driver, sx_tty);
	if (ret)
		return ret;
	sx_tty->port = &sx_drv.state[sx_port.line].port;
	return driver->ops->open(sx_tty, nullptr);
}

int sx_write(int count)
{
	static unsigned char bytes[8192];

	for (int i = 0; i < count; i++)
		bytes[i] = (unsigned char)i;
	return sx_tty->ops->write(sx_tty, bytes, count);
}
int sx_put_char(unsigned char c) { return sx_tty->ops->put_char(sx_tty, c); }
int sx_write_room(void) { return sx_tty->ops->write_room(sx_tty); }
int sx_chars_in_buffer(void) { return sx_tty->ops->chars_in_buffer(sx_tty); }

void sx_set_ring(int head, int tail)
{
	sx_drv.state[sx_port.line].xmit.head = head;
	sx_drv.state[sx_port.line].xmit.tail = tail;
}
int sx_ring_head(void) { return sx_drv.state[sx_port.line].xmit.head; }
unsigned char sx_ring_byte(int i) { return sx_drv.state[sx_port.line].xmit.buf[i]; }

int sx_ioctl(unsigned int cmd, void *arg) { return sx_tty->ops->ioctl(sx_tty, cmd, (unsigned long)arg); }
unsigned int sx_port_flags(void) { return sx_port.flags; }
unsigned int sx_port_irq(void) { return sx_port.irq; }
unsigned int sx_port_custom_divisor(void) { return sx_port.custom_divisor; }

/* The received-character path, as a driver's interrupt handler calls it. */
void sx_insert_char(unsigned int status, unsigned int overrun, unsigned int ch, unsigned int flag,
		    unsigned int ignore)
{
	sx_port.ignore_status_mask = ignore;
	uart_insert_char(&sx_port, status, overrun, ch, flag);
}
unsigned int sx_buf_overruns(void) { return sx_port.icount.buf_overrun; }

/* The proc file of the driver, read with or without privilege. */
const char *sx_proc(bool privileged)
{
	static char text[512];
	struct seq_file m = {};

	m.buf = text;
	m.size = sizeof(text);
	m.private_ = sx_drv.tty_driver;
	text[0] = 0;
	sx_privileged = privileged;
	uart_proc_show(&m, nullptr);
	sx_privileged = false;
	return text;
}

/* The value the line device's attribute called name shows. */
const char *sx_attr(const char *name)
{
	static char buf[PAGE_SIZE];

	for (struct attribute **a = tty_dev_attr_group.attrs; *a; a++) {
		if (strcmp((*a)->name, name))
			continue;
		struct device_attribute *da = container_of(*a, struct device_attribute, attr);
		if ((*a)->mode != 0440)
			return "bad mode";
		da->show(&sx_line_device, da, buf);
		return buf;
	}
	return "no such attribute";
}

void sx_set_uartclk(unsigned int hz) { sx_port.uartclk = hz; }
void sx_count(unsigned int tx, unsigned int rx, unsigned int frame)
{
	sx_port.icount.tx = tx;
	sx_port.icount.rx = rx;
	sx_port.icount.frame = frame;
}

/* DTR/RTS after raising or lowering them, with RS485 set by rs485_flags (0: off). */
static int fk_rs485_config(struct uart_port *port, struct serial_rs485 *rs485) { return 0; }

unsigned int sx_dtr_rts(bool rs485, unsigned int rs485_flags, unsigned int mctrl, int raise)
{
	sx_port.rs485_config = rs485 ? fk_rs485_config : nullptr;
	sx_port.rs485.flags = rs485_flags;
	sx_port.mctrl = mctrl;
	uart_port_dtr_rts(&sx_port, raise);
	sx_port.rs485_config = nullptr;
	return sx_port.mctrl;
}

/* Throttles the open line with IXOFF set; the port's status bits as given. */
void sx_throttle(unsigned int status, bool ixoff)
{
	sx_port.status = status;
	if (ixoff)
		sx_tty->termios.c_iflag |= IXOFF;
	else
		sx_tty->termios.c_iflag &= ~IXOFF;
	sx_tty->termios.c_cc[VSTOP] = 0x13;
	sx_port.x_char = 0;
	sx_tty->ops->throttle(sx_tty);
	sx_port.status = 0;
}
unsigned char sx_x_char(void) { return sx_port.x_char; }

/* A break, then a character after ticks: 1 when the character went to SysRq. */
int sx_break_then(unsigned int ch, unsigned long ticks, bool console, int *break_dropped)
{
	static struct console co;

	co.index = 0;
	sx_port.cons = console ? &co : nullptr;
	sx_port.sysrq = 0;
	*break_dropped = uart_handle_break(&sx_port);
	jiffies += ticks;
	int r = uart_handle_sysrq_char(&sx_port, ch);
	sx_port.cons = nullptr;
	return r;
}

/* ---------------------------------------------------------------------- */
/* Settings rules on a bare port. */

unsigned int sx_baud(unsigned int flags, unsigned int req, int old, unsigned int min,
		     unsigned int max, unsigned int *rewritten)
{
	struct uart_port port = {};
	struct ktermios termios = {}, old_termios = {};

	port.flags = flags;
	tty_termios_encode_baud_rate(&termios, req, req);
	if (old >= 0)
		tty_termios_encode_baud_rate(&old_termios, old, old);
	unsigned int baud = uart_get_baud_rate(&port, &termios, old >= 0 ? &old_termios : nullptr,
					       min, max);
	*rewritten = tty_termios_baud_rate(&termios);
	return baud;
}

unsigned int sx_divisor(unsigned int uartclk, unsigned int baud, unsigned int flags,
			unsigned int custom)
{
	struct uart_port port = {};

	port.uartclk = uartclk;
	port.flags = flags;
	port.custom_divisor = custom;
	return uart_get_divisor(&port, baud);
}

unsigned int sx_timeout(unsigned int cflag, unsigned int fifosize, unsigned int baud,
			unsigned int before)
{
	struct uart_port port = {};

	port.fifosize = fifosize;
	port.timeout = before;
	uart_update_timeout(&port, cflag, baud);
	return port.timeout;
}

unsigned int sx_cflag(const char *name)
{
	if (!strcmp(name, "CS5"))
		return CS5;
	if (!strcmp(name, "CS7"))
		return CS7;
	if (!strcmp(name, "CS8"))
		return CS8;
	if (!strcmp(name, "CSTOPB"))
		return CSTOPB;
	if (!strcmp(name, "PARENB"))
		return PARENB;
	return 0;
}

/* ---------------------------------------------------------------------- */
/* Console helpers. */

static char sx_console_out[64];

static void sx_putchar(struct uart_port *port, int c)
{
	size_t n = strlen(sx_console_out);

	if (n + 1 < sizeof(sx_console_out)) {
		sx_console_out[n] = (char)c;
		sx_console_out[n + 1] = 0;
	}
}

const char *sx_console_write(const char *s, unsigned int count)
{
	sx_console_out[0] = 0;
	uart_console_write(nullptr, s, count, sx_putchar);
	return sx_console_out;
}

void sx_parse_options(const char *options, int *baud, int *parity, int *bits, int *flow)
{
	uart_parse_options(options, baud, parity, bits, flow);
}

unsigned int sx_set_options(int baud, int parity, int bits, int flow, unsigned int *console_cflag)
{
	struct uart_port port = {};
	struct console co = {};

	port.ops = &fk_ops;
	uart_set_options(&port, &co, baud, parity, bits, flow);
	*console_cflag = co.cflag;
	return port.mctrl;
}

} /* extern "C" */
