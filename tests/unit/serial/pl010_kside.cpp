// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side half of the PL010 tests: devices are probed at physical
 * addresses where the test attached its register model, the interrupt
 * handler is kept so that the test can raise the interrupt, and the clock
 * is a fixed rate. Lines run through the real serial core. The driver's
 * file is included so that its start-up function and console (static)
 * can be reached. The tests see the p0_ calls of pl010_host.h.
 */
#include "../../../drivers/tty/serial/amba-pl010.cpp"

#include <norva/slab.h>
#include <norva/string.h>
#include <norva/tty.h>

#include "pl010_host.h"
#include "services.h"

extern "C" {

void *ioremap(phys_addr_t phys, size_t size);

static struct amba_driver *p0_driver;
static irq_handler_t p0_handler;
static void *p0_cookie;
static unsigned long p0_rate;
static struct clk *const p0_clk = (struct clk *)0x1000;

int amba_driver_register(struct amba_driver *drv)
{
	p0_driver = drv;
	return 0;
}

struct clk *of_clk_get(struct device_node *np, int index) { return p0_clk; }
int clk_prepare(struct clk *clk) { return 0; }
void clk_unprepare(struct clk *clk) {}
int clk_enable(struct clk *clk) { return 0; }
void clk_disable(struct clk *clk) {}
unsigned long clk_get_rate(struct clk *clk) { return p0_rate; }
void clk_put(struct clk *clk) {}

int request_threaded_irq(unsigned int irq, irq_handler_t handler, irq_handler_t thread_fn,
			 unsigned long flags, const char *name, void *dev)
{
	p0_handler = handler;
	p0_cookie = dev;
	return 0;
}
const void *free_irq(unsigned int irq, void *dev_id)
{
	p0_handler = nullptr;
	return nullptr;
}

void *devm_kmalloc(struct device *dev, size_t size, gfp_t gfp) { return kzalloc(size, gfp); }
void __iomem *devm_ioremap(struct device *dev, resource_size_t offset, resource_size_t size)
{
	return (void __iomem *)ioremap(offset, size);
}

/* Resource claims inside a device window: one child range at a time is enough here. */
int request_resource(struct resource *root, struct resource *res)
{
	if (root->child)
		return -EBUSY;
	root->child = res;
	res->parent = root;
	return 0;
}
int release_resource(struct resource *old)
{
	old->parent->child = nullptr;
	old->parent = nullptr;
	return 0;
}

/* ---------------------------------------------------------------------- */

static struct amba_device *p0_devs[UART_NR + 1];
static struct tty_struct *p0_tty;

void p0_reset(unsigned long rate)
{
	sx_log_buf[0] = 0;
	sx_register_result = 0;
	sx_device_result = 0;
	sx_flip_room = 1000;
	p0_rate = rate;
	if (!p0_driver)
		pl010_init();
}

const char *p0_log(void) { return sx_log_buf; }
void p0_log_clear(void) { sx_log_buf[0] = 0; }

int p0_probe(unsigned long long phys)
{
	unsigned int slot = 0;

	while (p0_devs[slot])
		slot++;
	struct amba_device *adev = (struct amba_device *)kzalloc(sizeof(*adev), GFP_KERNEL);
	adev->periphid = 0x00041010;
	adev->res.start = phys;
	adev->res.end = phys + 0xfff;
	adev->res.flags = IORESOURCE_MEM;
	adev->irq[0] = 40 + slot;
	int ret = p0_driver->probe(adev, &p0_driver->id_table[0]);
	if (ret) {
		kfree(adev);
		return ret;
	}
	p0_devs[slot] = adev;
	return 0;
}

void p0_remove_all(void)
{
	kfree(p0_tty);
	p0_tty = nullptr;
	for (auto &adev : p0_devs) {
		if (!adev)
			continue;
		p0_driver->remove(adev);
		kfree(adev);
		adev = nullptr;
	}
}

static struct uart_port *p0_port(void) { return &amba_ports[0]->port; }

int p0_open(void)
{
	struct tty_driver *driver = amba_reg.tty_driver;

	p0_tty = (struct tty_struct *)kzalloc(sizeof(*p0_tty), GFP_KERNEL);
	p0_tty->driver = driver;
	p0_tty->ops = driver->ops;
	p0_tty->index = 0;
	p0_tty->termios = driver->init_termios;
	init_rwsem(&p0_tty->termios_rwsem);
	int ret = driver->ops->install(driver, p0_tty);
	if (ret)
		return ret;
	p0_tty->port = &amba_reg.state[0].port;
	return driver->ops->open(p0_tty, nullptr);
}

void p0_set_termios(unsigned int baud, int bits, int parity, unsigned int flags, int line)
{
	struct ktermios old = p0_tty->termios;
	struct ktermios *t = &p0_tty->termios;

	t->c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CLOCAL | CREAD);
	t->c_cflag |= bits == 5 ? CS5 : bits == 6 ? CS6 : bits == 7 ? CS7 : CS8;
	if (parity != 'n')
		t->c_cflag |= PARENB | (parity == 'o' ? PARODD : 0);
	t->c_cflag |= (flags & P0_NOCREAD ? 0 : CREAD) | (flags & P0_CLOCAL ? CLOCAL : 0) |
		      (flags & P0_CSTOPB ? CSTOPB : 0);
	t->c_iflag = (flags & P0_INPCK ? INPCK : 0) | (flags & P0_IGNPAR ? IGNPAR : 0);
	t->c_line = (cc_t)line;
	tty_termios_encode_baud_rate(t, baud, baud);
	p0_tty->ops->set_termios(p0_tty, &old);
	if (p0_tty->ops->set_ldisc)
		p0_tty->ops->set_ldisc(p0_tty);
}

int p0_write(const char *s, int n) { return p0_tty->ops->write(p0_tty, (const unsigned char *)s, n); }

/* Raises the first UART's interrupt: 1 when the handler took it. */
int p0_interrupt(void)
{
	if (!p0_handler)
		return -1;
	return p0_handler(40, p0_cookie) == IRQ_HANDLED;
}

void p0_get_counts(struct p0_counts *out)
{
	const struct uart_icount &c = p0_port()->icount;

	*out = {c.rx, c.tx, c.parity, c.frame, c.brk, c.overrun, c.dsr};
}

void p0_console_write(const char *s, unsigned int n)
{
	amba_console.write(&amba_console, s, n);
}

int p0_console_setup(int index, const char *options)
{
	char buf[32];

	amba_console.index = index;
	if (!options)
		return amba_console.setup(&amba_console, nullptr);
	strscpy(buf, options, sizeof(buf));
	return amba_console.setup(&amba_console, buf);
}

unsigned int p0_console_cflag(void) { return amba_console.cflag; }

} /* extern "C" */
