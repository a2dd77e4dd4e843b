// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side half of the PL011 tests: the AMBA and platform driver
 * registrations are recorded, a device is probed at a physical address
 * where the test attached its register model, the interrupt handler is
 * kept so that the test can raise the interrupt, and the clock is a fixed
 * rate. The line then runs through the real serial core. The driver's file
 * is included here so that its start-up function (an initcall, static) can
 * be called. The tests see the pl_ calls of pl011_host.h.
 */
#include "../../../drivers/tty/serial/amba-pl011.cpp"

#include <norva/amba/bus.h>
#include <norva/clk.h>
#include <norva/console.h>
#include <norva/debug_locks.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/interrupt.h>
#include <norva/io.h>
#include <norva/ioport.h>
#include <norva/platform_device.h>
#include <norva/serial_core.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/tty.h>

#include "../../../drivers/tty/serial/pending_serial.h"
#include "pl011_host.h"
#include "services.h"

extern "C" {

void *ioremap(phys_addr_t phys, size_t size);
void iounmap(volatile void __iomem *addr);

int oops_in_progress;

static struct amba_driver *pl_amba_driver;
static struct platform_driver *pl_platform_driver;
static irq_handler_t pl_handler;
static void *pl_cookie;
static unsigned long pl_rate;
static int pl_prepared, pl_enabled;
static struct clk *const pl_clk = (struct clk *)0x1000;

int amba_driver_register(struct amba_driver *drv)
{
	pl_amba_driver = drv;
	return 0;
}

int __platform_driver_register(struct platform_driver *drv, struct module *owner)
{
	pl_platform_driver = drv;
	return 0;
}

struct clk *of_clk_get(struct device_node *np, int index) { return pl_clk; }
int clk_prepare(struct clk *clk)
{
	pl_prepared++;
	return 0;
}
void clk_unprepare(struct clk *clk) { pl_prepared--; }
int clk_enable(struct clk *clk)
{
	pl_enabled++;
	return 0;
}
void clk_disable(struct clk *clk) { pl_enabled--; }
unsigned long clk_get_rate(struct clk *clk) { return pl_rate; }
void clk_put(struct clk *clk) {}

int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn,
			 unsigned long flags, const char *name, void *dev)
{
	pl_handler = handler;
	pl_cookie = dev;
	return 0;
}

const void *free_irq(unsigned int irq, void *dev_id)
{
	pl_handler = nullptr;
	return nullptr;
}

void *devm_kmalloc(struct device *dev, size_t size, gfp_t gfp) { return kzalloc(size, gfp); }

void __iomem *devm_ioremap_resource(struct device *dev, const struct resource *res)
{
	return (void __iomem *)ioremap(res->start, res->end - res->start + 1);
}

int platform_get_irq(struct platform_device *dev, unsigned int num) { return 9; }

struct resource *platform_get_resource(struct platform_device *dev, unsigned int type,
				       unsigned int num)
{
	return dev->resource;
}

void _dev_warn(const struct device *dev, const char *fmt, ...) { sx_log("dev_warn "); }
int of_alias_get_id(struct device_node *np, const char *stem) { return -ENODEV; }
/* The devices here have no device-tree node. */
int of_property_read_u32_index(const struct device_node *np, const char *propname, u32 index,
			       u32 *out_value)
{
	return -EINVAL;
}
int pinctrl_pm_select_default_state(struct device *dev) { return -ENODEV; }
int pinctrl_pm_select_sleep_state(struct device *dev) { return -ENODEV; }

/* ---------------------------------------------------------------------- */

static struct amba_device *pl_adev;
static struct platform_device *pl_pdev;
static struct tty_struct *pl_tty;
static struct uart_port *pl_port;

void pl_reset(unsigned long rate)
{
	sx_log_buf[0] = 0;
	sx_register_result = 0;
	sx_device_result = 0;
	sx_flip_room = 1000;
	pl_rate = rate;
}

const char *pl_log(void) { return sx_log_buf; }
void pl_log_clear(void) { sx_log_buf[0] = 0; }
int pl_init(void) { return pl011_init(); }
bool pl_driver_registered(void) { return pl_amba_driver && pl_platform_driver; }
int pl_clock_users(void) { return pl_enabled; }

int pl_probe(unsigned long long phys, unsigned int periphid)
{
	const struct amba_id *id;

	pl_adev = (struct amba_device *)kzalloc(sizeof(*pl_adev), GFP_KERNEL);
	pl_adev->periphid = periphid;
	pl_adev->res.start = phys;
	pl_adev->res.end = phys + 0xfff;
	pl_adev->res.flags = IORESOURCE_MEM;
	pl_adev->irq[0] = 33;
	for (id = pl_amba_driver->id_table; id->mask; id++)
		if ((periphid & id->mask) == id->id)
			break;
	if (!id->mask)
		return -ENODEV;
	int ret = pl_amba_driver->probe(pl_adev, id);
	if (ret == 0)
		pl_port = (struct uart_port *)dev_get_drvdata(&pl_adev->dev);
	return ret;
}

int pl_probe_sbsa(unsigned long long phys)
{
	static struct resource res;

	pl_pdev = (struct platform_device *)kzalloc(sizeof(*pl_pdev), GFP_KERNEL);
	res.start = phys;
	res.end = phys + 0xfff;
	res.flags = IORESOURCE_MEM;
	pl_pdev->resource = &res;
	pl_pdev->num_resources = 1;
	int ret = pl_platform_driver->probe(pl_pdev);
	if (ret == 0)
		pl_port = (struct uart_port *)platform_get_drvdata(pl_pdev);
	return ret;
}

void pl_remove(void)
{
	kfree(pl_tty);
	pl_tty = nullptr;
	if (pl_adev)
		pl_amba_driver->remove(pl_adev);
	if (pl_pdev)
		pl_platform_driver->remove(pl_pdev);
	kfree(pl_adev);
	kfree(pl_pdev);
	pl_adev = nullptr;
	pl_pdev = nullptr;
	pl_port = nullptr;
}

const char *pl_type(void) { return pl_port->ops->type(pl_port); }
unsigned int pl_uartclk(void) { return pl_port->uartclk; }
unsigned int pl_line(void) { return pl_port->line; }

int pl_open(void)
{
	struct uart_driver *drv = (struct uart_driver *)sx_console->data;
	struct tty_driver *driver = drv->tty_driver;

	pl_tty = (struct tty_struct *)kzalloc(sizeof(*pl_tty), GFP_KERNEL);
	pl_tty->driver = driver;
	pl_tty->ops = driver->ops;
	pl_tty->index = pl_port->line;
	pl_tty->termios = driver->init_termios;
	init_rwsem(&pl_tty->termios_rwsem);
	int ret = driver->ops->install(driver, pl_tty);
	if (ret)
		return ret;
	pl_tty->port = &drv->state[pl_port->line].port;
	return driver->ops->open(pl_tty, nullptr);
}

/* Applies the settings CS5..CS8 (bits), parity 'n'/'e'/'o', at baud. */
void pl_set_termios(unsigned int baud, int bits, int parity, bool crtscts, unsigned int *got_baud)
{
	struct ktermios old = pl_tty->termios;
	struct ktermios *t = &pl_tty->termios;

	t->c_cflag &= ~(CSIZE | PARENB | PARODD | CRTSCTS);
	t->c_cflag |= bits == 5 ? CS5 : bits == 6 ? CS6 : bits == 7 ? CS7 : CS8;
	if (parity != 'n')
		t->c_cflag |= PARENB | (parity == 'o' ? PARODD : 0);
	if (crtscts)
		t->c_cflag |= CRTSCTS;
	tty_termios_encode_baud_rate(t, baud, baud);
	pl_tty->ops->set_termios(pl_tty, &old);
	*got_baud = tty_termios_baud_rate(t);
}

int pl_write(const char *s, int n) { return pl_tty->ops->write(pl_tty, (const unsigned char *)s, n); }
int pl_chars_in_buffer(void) { return pl_tty->ops->chars_in_buffer(pl_tty); }

/* Raises the UART's interrupt: 1 when the handler took it. */
int pl_interrupt(void)
{
	if (!pl_handler)
		return -1;
	return pl_handler(33, pl_cookie) == IRQ_HANDLED;
}

void pl_console_write(const char *s, unsigned int n)
{
	sx_console->write(sx_console, s, n);
}

int pl_console_setup(char *options) { return sx_console->setup(sx_console, options); }
int pl_console_match(char *name, int idx, char *options)
{
	return sx_console->match(sx_console, name, idx, options);
}
int pl_console_index(void) { return sx_console->index; }
unsigned int pl_console_cflag(void) { return sx_console->cflag; }

unsigned int pl_overruns(void) { return pl_port->icount.overrun; }
unsigned int pl_rx_count(void) { return pl_port->icount.rx; }
unsigned int pl_tx_count(void) { return pl_port->icount.tx; }

} /* extern "C" */
