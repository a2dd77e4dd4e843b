// SPDX-License-Identifier: GPL-2.0
/*
 * ARM PrimeCell PL010 UART, the PL011's predecessor: a 16-character FIFO,
 * a 12-bit divisor in two registers, receive status in a register of its
 * own, and modem-control outputs only through the board's platform data.
 * Each device is a port of the serial driver "ttyAM", which also provides
 * the console "ttyAM".
 *
 * The port lock (interrupts off) covers the interrupt handler, break,
 * settings and the transmit/receive controls; the receive path drops it
 * only around the flip-buffer push. amba_reg_lock serialises the lazy
 * registration of the serial driver between probes.
 */
#define pr_fmt(fmt) fmt

#include <norva/amba/bus.h>
#include <norva/amba/serial.h>
#include <norva/clk.h>
#include <norva/console.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/io.h>
#include <norva/ioport.h>
#include <norva/irq.h>
#include <norva/mutex.h>
#include <norva/printk.h>
#include <norva/serial_core.h>
#include <norva/tty_flip.h>
#include <norva/tty_ldisc.h>
#include <asm/io.h>

#define UART_NR 8

#define SERIAL_AMBA_MAJOR 204
#define SERIAL_AMBA_MINOR 16

/* Registers (byte offsets), the ones the PL011 shares aside. */
#define UART01x_RSR 0x04 /* receive status; written: ECR, clears it */
#define UART010_LCRH 0x08
#define UART010_LCRM 0x0C /* divisor bits 8-11 */
#define UART010_LCRL 0x10 /* divisor bits 0-7 */
#define UART010_CR 0x14
#define UART010_IIR 0x1C /* written: ICR, clears the modem interrupt */
#define UART010_ECR UART01x_RSR
#define UART010_ICR UART010_IIR

#define UART01x_RSR_FE 0x01
#define UART01x_RSR_PE 0x02
#define UART01x_RSR_BE 0x04
#define UART01x_RSR_OE 0x08
#define UART01x_RSR_ANY (UART01x_RSR_OE | UART01x_RSR_BE | UART01x_RSR_PE | UART01x_RSR_FE)

#define UART010_CR_MSIE 0x08
#define UART010_CR_RIE 0x10
#define UART010_CR_TIE 0x20
#define UART010_CR_RTIE 0x40

#define UART010_IIR_MIS 0x01
#define UART010_IIR_RIS 0x02
#define UART010_IIR_TIS 0x04
#define UART010_IIR_RTIS 0x08
#define UART010_IIR_INT_ANY (UART010_IIR_RIS | UART010_IIR_TIS | UART010_IIR_RTIS)

#define UART010_REGION 64

/* Received characters carry this marker above the status bits; CREAD off ignores it. */
#define UART_DUMMY_RSR_RX 0x100

/* Passes of the interrupt loop before it gives up (one more than this). */
#define AMBA_ISR_PASS_LIMIT 256

/* Characters a receive pass takes at most. */
#define PL010_RX_BURST 256

/* The board's modem-control hook (platform data). */
struct amba_pl010_data {
	void (*set_mctrl)(struct amba_device *dev, void __iomem *base, unsigned int mctrl);
};

namespace {

struct uart_amba_port {
	struct uart_port port; /* first: the driver converts between the two */
	struct clk *clk;
	struct amba_device *dev;
	struct amba_pl010_data *data;
	unsigned int old_status; /* last FR modem bits */
	struct resource region;	 /* the claim of request_port */
};

extern struct uart_driver amba_reg;

} // namespace

static struct uart_amba_port *amba_ports[UART_NR];
static DEFINE_MUTEX(amba_reg_lock);

static struct uart_amba_port *to_uap(struct uart_port *port)
{
	return container_of(port, struct uart_amba_port, port);
}

static unsigned int pl010_read(struct uart_port *port, unsigned int reg)
{
	return readb(port->membase + reg);
}

static void pl010_write(struct uart_port *port, unsigned int val, unsigned int reg)
{
	writel(val, port->membase + reg);
}

static void pl010_update_cr(struct uart_port *port, unsigned int clear, unsigned int set)
{
	pl010_write(port, (pl010_read(port, UART010_CR) & ~clear) | set, UART010_CR);
}

static void pl010_stop_tx(struct uart_port *port)
{
	pl010_update_cr(port, UART010_CR_TIE, 0);
}

static void pl010_start_tx(struct uart_port *port)
{
	pl010_update_cr(port, 0, UART010_CR_TIE);
}

static void pl010_stop_rx(struct uart_port *port)
{
	pl010_update_cr(port, UART010_CR_RIE | UART010_CR_RTIE, 0);
}

static void pl010_enable_ms(struct uart_port *port)
{
	pl010_update_cr(port, 0, UART010_CR_MSIE);
}

static void pl010_disable_ms(struct uart_port *port)
{
	pl010_update_cr(port, UART010_CR_MSIE, 0);
}

static void pl010_rx_chars(struct uart_port *port) __requires(port->lock)
{
	unsigned int status, ch, flag, rsr, max_count = PL010_RX_BURST;

	status = pl010_read(port, UART01x_FR);
	while (!(status & UART01x_FR_RXFE) && max_count--) {
		ch = pl010_read(port, UART01x_DR);
		flag = TTY_CHAR_NORMAL;
		port->icount.rx++;

		rsr = pl010_read(port, UART01x_RSR) | UART_DUMMY_RSR_RX;
		if (rsr & UART01x_RSR_ANY) {
			pl010_write(port, 0, UART010_ECR);

			if (rsr & UART01x_RSR_BE) {
				rsr &= ~(UART01x_RSR_FE | UART01x_RSR_PE);
				port->icount.brk++;
				if (uart_handle_break(port))
					goto next;
			} else if (rsr & UART01x_RSR_PE) {
				port->icount.parity++;
			} else if (rsr & UART01x_RSR_FE) {
				port->icount.frame++;
			}
			if (rsr & UART01x_RSR_OE)
				port->icount.overrun++;

			/* The marker stays, so that CREAD off drops these too. */
			rsr &= port->read_status_mask | UART_DUMMY_RSR_RX;

			if (rsr & UART01x_RSR_BE)
				flag = TTY_CHAR_BREAK;
			else if (rsr & UART01x_RSR_PE)
				flag = TTY_CHAR_PARITY;
			else if (rsr & UART01x_RSR_FE)
				flag = TTY_CHAR_FRAME;
		}

		if (!uart_handle_sysrq_char(port, ch))
			uart_insert_char(port, rsr, UART01x_RSR_OE, ch, flag);
	next:
		status = pl010_read(port, UART01x_FR);
	}
	spin_unlock(&port->lock);
	tty_flip_buffer_push(&port->state->port);
	spin_lock(&port->lock);
}

static void pl010_tx_chars(struct uart_port *port) __requires(port->lock)
{
	struct circ_buf *xmit = &port->state->xmit;
	int count;

	if (port->x_char) {
		pl010_write(port, (unsigned char)port->x_char, UART01x_DR);
		port->icount.tx++;
		port->x_char = 0;
		return;
	}
	if (uart_circ_empty(xmit) || uart_tx_stopped(port)) {
		pl010_stop_tx(port);
		return;
	}

	count = port->fifosize >> 1;
	do {
		pl010_write(port, xmit->buf[xmit->tail], UART01x_DR);
		xmit->tail = (xmit->tail + 1) & (UART_XMIT_SIZE - 1);
		port->icount.tx++;
		if (uart_circ_empty(xmit))
			break;
	} while (--count > 0);

	if (uart_circ_chars_pending(xmit) < WAKEUP_CHARS)
		uart_write_wakeup(port);

	if (uart_circ_empty(xmit))
		pl010_stop_tx(port);
}

static void pl010_modem_status(struct uart_amba_port *uap) __requires(uap->port.lock)
{
	unsigned int status, delta;

	pl010_write(&uap->port, 0, UART010_ICR);

	status = pl010_read(&uap->port, UART01x_FR) & UART01x_FR_MODEM_ANY;
	delta = status ^ uap->old_status;
	uap->old_status = status;
	if (!delta)
		return;

	if (delta & UART01x_FR_DCD)
		uart_handle_dcd_change(&uap->port, status & UART01x_FR_DCD);
	if (delta & UART01x_FR_DSR)
		uap->port.icount.dsr++;
	if (delta & UART01x_FR_CTS)
		uart_handle_cts_change(&uap->port, status & UART01x_FR_CTS);

	wake_up_interruptible(&uap->port.state->port.delta_msr_wait);
}

static irqreturn_t pl010_int(int irq, void *dev_id)
{
	struct uart_amba_port *uap = (struct uart_amba_port *)dev_id;
	unsigned int status, pass_counter = AMBA_ISR_PASS_LIMIT;

	nv::guard<spinlock_t, nv::irqsave> g(&uap->port.lock);
	status = pl010_read(&uap->port, UART010_IIR);
	if (!status)
		return IRQ_NONE;

	do {
		if (status & (UART010_IIR_RTIS | UART010_IIR_RIS))
			pl010_rx_chars(&uap->port);
		if (status & UART010_IIR_MIS)
			pl010_modem_status(uap);
		if (status & UART010_IIR_TIS)
			pl010_tx_chars(&uap->port);

		if (pass_counter-- == 0)
			break;

		status = pl010_read(&uap->port, UART010_IIR);
	} while (status & UART010_IIR_INT_ANY);

	return IRQ_HANDLED;
}

static unsigned int pl010_tx_empty(struct uart_port *port)
{
	return pl010_read(port, UART01x_FR) & UART01x_FR_BUSY ? 0 : TIOCSER_TEMT;
}

static unsigned int pl010_get_mctrl(struct uart_port *port)
{
	unsigned int status = pl010_read(port, UART01x_FR), result = 0;

	if (status & UART01x_FR_DCD)
		result |= TIOCM_CAR;
	if (status & UART01x_FR_DSR)
		result |= TIOCM_DSR;
	if (status & UART01x_FR_CTS)
		result |= TIOCM_CTS;
	return result;
}

static void pl010_set_mctrl(struct uart_port *port, unsigned int mctrl)
{
	struct uart_amba_port *uap = to_uap(port);

	if (uap->data && uap->data->set_mctrl)
		uap->data->set_mctrl(uap->dev, port->membase, mctrl);
}

static void pl010_break_ctl(struct uart_port *port, int break_state)
{
	nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
	unsigned int lcr_h = pl010_read(port, UART010_LCRH);

	if (break_state == -1)
		lcr_h |= UART01x_LCRH_BRK;
	else
		lcr_h &= ~UART01x_LCRH_BRK;
	pl010_write(port, lcr_h, UART010_LCRH);
}

static int pl010_startup(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);
	int ret;

	ret = clk_prepare(uap->clk);
	if (ret)
		return ret;
	ret = clk_enable(uap->clk);
	if (ret)
		goto unprepare;
	port->uartclk = clk_get_rate(uap->clk);

	ret = request_irq(port->irq, pl010_int, 0, "uart-pl010", uap);
	if (ret)
		goto disable;

	uap->old_status = pl010_read(port, UART01x_FR) & UART01x_FR_MODEM_ANY;
	pl010_write(port, UART01x_CR_UARTEN | UART010_CR_RIE | UART010_CR_RTIE, UART010_CR);
	return 0;

disable:
	clk_disable(uap->clk);
unprepare:
	clk_unprepare(uap->clk);
	return ret;
}

static void pl010_shutdown(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);

	free_irq(port->irq, uap);
	pl010_write(port, 0, UART010_CR);
	pl010_write(port, pl010_read(port, UART010_LCRH) & ~(UART01x_LCRH_BRK | UART01x_LCRH_FEN),
		    UART010_LCRH);
	clk_disable(uap->clk);
	clk_unprepare(uap->clk);
}

static void pl010_set_termios(struct uart_port *port, struct ktermios *termios,
			      const struct ktermios *old)
{
	unsigned int lcr_h, cr, baud, quot;

	baud = uart_get_baud_rate(port, termios, old, 0, port->uartclk / 16);
	quot = uart_get_divisor(port, baud);

	lcr_h = uart01x_lcrh(termios->c_cflag, port->fifosize > 1);

	nv::guard<spinlock_t, nv::irqsave> g(&port->lock);

	uart_update_timeout(port, termios->c_cflag, baud);

	port->read_status_mask = UART01x_RSR_OE;
	if (termios->c_iflag & INPCK)
		port->read_status_mask |= UART01x_RSR_FE | UART01x_RSR_PE;
	if (termios->c_iflag & (IGNBRK | BRKINT | PARMRK))
		port->read_status_mask |= UART01x_RSR_BE;

	port->ignore_status_mask = 0;
	if (termios->c_iflag & IGNPAR)
		port->ignore_status_mask |= UART01x_RSR_FE | UART01x_RSR_PE;
	if (termios->c_iflag & IGNBRK) {
		port->ignore_status_mask |= UART01x_RSR_BE;
		/* Overruns too, when parity errors are ignored as well. */
		if (termios->c_iflag & IGNPAR)
			port->ignore_status_mask |= UART01x_RSR_OE;
	}
	if ((termios->c_cflag & CREAD) == 0)
		port->ignore_status_mask |= UART_DUMMY_RSR_RX;

	cr = pl010_read(port, UART010_CR) & ~UART010_CR_MSIE;
	if (UART_ENABLE_MS(port, termios->c_cflag))
		cr |= UART010_CR_MSIE;

	/* The divisor first, high part before low, then line control, then CR. */
	quot -= 1;
	pl010_write(port, (quot >> 8) & 0x0f, UART010_LCRM);
	pl010_write(port, quot & 0xff, UART010_LCRL);
	pl010_write(port, lcr_h, UART010_LCRH);
	pl010_write(port, cr, UART010_CR);
}

static void pl010_set_ldisc(struct uart_port *port, struct ktermios *termios)
{
	if (termios->c_line == N_PPS) {
		port->flags |= UPF_HARDPPS_CD;
		nv::guard<spinlock_t, nv::irq> g(&port->lock);
		pl010_enable_ms(port);
	} else {
		port->flags &= ~UPF_HARDPPS_CD;
		if (!UART_ENABLE_MS(port, termios->c_cflag)) {
			nv::guard<spinlock_t, nv::irq> g(&port->lock);
			pl010_disable_ms(port);
		}
	}
}

static const char *pl010_type(struct uart_port *port)
{
	return port->type == PORT_AMBA ? "AMBA" : nullptr;
}

/*
 * The claim is made inside the bus device's own window, whose resource the
 * bus already holds; two ports on one window conflict there.
 */
static int pl010_request_port(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);

	uap->region = {};
	uap->region.start = port->mapbase;
	uap->region.end = port->mapbase + UART010_REGION - 1;
	uap->region.name = "uart-pl010";
	uap->region.flags = IORESOURCE_MEM | IORESOURCE_BUSY;
	return request_resource(&uap->dev->res, &uap->region) ? -EBUSY : 0;
}

static void pl010_release_port(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);

	if (uap->region.parent)
		release_resource(&uap->region);
}

static void pl010_config_port(struct uart_port *port, int flags)
{
	if (flags & UART_PROBE_TYPE) {
		port->type = PORT_AMBA;
		pl010_request_port(port);
	}
}

static int pl010_verify_port(struct uart_port *port, struct serial_struct *ser)
{
	if (ser->type != PORT_UNKNOWN && ser->type != PORT_AMBA)
		return -EINVAL;
	if (ser->irq < 0 || ser->irq >= nr_irqs)
		return -EINVAL;
	if (ser->baud_base < 9600)
		return -EINVAL;
	return 0;
}

static const struct uart_ops amba_pl010_pops = {
	.tx_empty = pl010_tx_empty,
	.set_mctrl = pl010_set_mctrl,
	.get_mctrl = pl010_get_mctrl,
	.stop_tx = pl010_stop_tx,
	.start_tx = pl010_start_tx,
	.stop_rx = pl010_stop_rx,
	.enable_ms = pl010_enable_ms,
	.break_ctl = pl010_break_ctl,
	.startup = pl010_startup,
	.shutdown = pl010_shutdown,
	.set_termios = pl010_set_termios,
	.set_ldisc = pl010_set_ldisc,
	.type = pl010_type,
	.release_port = pl010_release_port,
	.request_port = pl010_request_port,
	.config_port = pl010_config_port,
	.verify_port = pl010_verify_port,
};

/* ---- Console ---- */

/* Waits, boundedly, for the flag bits in mask to clear: a stuck UART loses text, not the kernel. */
static void pl010_wait_fr_clear(struct uart_port *port, unsigned int mask)
{
	for (unsigned int n = 0; n < PL011_POLL_LIMIT; n++)
		if (!(pl010_read(port, UART01x_FR) & mask))
			return;
}

static void pl010_console_putchar(struct uart_port *port, int ch)
{
	pl010_wait_fr_clear(port, UART01x_FR_TXFF);
	pl010_write(port, (unsigned char)ch, UART01x_DR);
}

static void pl010_console_write(struct console *co, const char *s, unsigned int count)
{
	struct uart_amba_port *uap = amba_ports[co->index];
	struct uart_port *port = &uap->port;
	unsigned int old_cr;
	/* A clock that fails to start still gets the text: there is no other way out. */
	bool clocked = clk_enable(uap->clk) == 0;

	/* All interrupts off while the text goes out by polling. */
	old_cr = pl010_read(port, UART010_CR);
	pl010_write(port, UART01x_CR_UARTEN, UART010_CR);

	uart_console_write(port, s, count, pl010_console_putchar);

	/* Let the last character leave before CR is restored. */
	pl010_wait_fr_clear(port, UART01x_FR_BUSY);
	pl010_write(port, old_cr, UART010_CR);

	if (clocked)
		clk_disable(uap->clk);
}

/* The settings the boot loader left in an enabled UART. */
static void pl010_console_get_options(struct uart_amba_port *uap, int *baud, int *parity, int *bits)
{
	struct uart_port *port = &uap->port;
	unsigned int lcr_h, quot;

	if (!(pl010_read(port, UART010_CR) & UART01x_CR_UARTEN))
		return;

	lcr_h = pl010_read(port, UART010_LCRH);
	*parity = 'n';
	if (lcr_h & UART01x_LCRH_PEN)
		*parity = (lcr_h & UART01x_LCRH_EPS) ? 'e' : 'o';
	*bits = (lcr_h & 0x60) == UART01x_LCRH_WLEN_7 ? 7 : 8;

	quot = pl010_read(port, UART010_LCRL) | pl010_read(port, UART010_LCRM) << 8;
	*baud = port->uartclk / (16 * (quot + 1));
}

static int pl010_console_setup(struct console *co, char *options)
{
	struct uart_amba_port *uap;
	int baud = 38400, bits = 8, parity = 'n', flow = 'n';
	int ret;

	if (co->index >= UART_NR)
		co->index = 0;
	uap = amba_ports[co->index];
	if (!uap)
		return -ENODEV;

	ret = clk_prepare(uap->clk);
	if (ret)
		return ret;
	uap->port.uartclk = clk_get_rate(uap->clk);

	if (options)
		uart_parse_options(options, &baud, &parity, &bits, &flow);
	else
		pl010_console_get_options(uap, &baud, &parity, &bits);

	return uart_set_options(&uap->port, co, baud, parity, bits, flow);
}

static struct console amba_console = {
	.name = "ttyAM",
	.write = pl010_console_write,
	.device = uart_console_device,
	.setup = pl010_console_setup,
	.flags = CONSOLE_FLAG_REPLAY,
	.index = -1,
	.data = &amba_reg,
};

namespace {
struct uart_driver amba_reg = {
	.owner = THIS_MODULE,
	.driver_name = "ttyAM",
	.dev_name = "ttyAM",
	.major = SERIAL_AMBA_MAJOR,
	.minor = SERIAL_AMBA_MINOR,
	.nr = UART_NR,
	.cons = &amba_console,
};
} // namespace

/* ---- Probe and removal ---- */

static void pl010_free_slot(struct uart_amba_port *uap)
{
	for (auto &slot : amba_ports)
		if (slot == uap)
			slot = nullptr;
}

static int pl010_probe(struct amba_device *dev, const struct amba_id *id)
{
	struct uart_amba_port *uap;
	void __iomem *base;
	int i, ret;

	for (i = 0; i < UART_NR; i++)
		if (amba_ports[i] == nullptr)
			break;
	if (i == UART_NR)
		return -EBUSY;

	uap = (struct uart_amba_port *)devm_kzalloc(&dev->dev, sizeof(*uap), GFP_KERNEL);
	if (!uap)
		return -ENOMEM;

	base = devm_ioremap(&dev->dev, dev->res.start, resource_size(&dev->res));
	if (!base)
		return -ENOMEM;

	uap->clk = of_clk_get(dev->dev.of_node, 0);
	if (IS_ERR(uap->clk))
		return PTR_ERR(uap->clk);

	uap->port.dev = &dev->dev;
	uap->port.mapbase = dev->res.start;
	uap->port.membase = (unsigned char __iomem *)base;
	uap->port.iotype = UART_IOTYPE_MEM;
	uap->port.irq = dev->irq[0];
	uap->port.fifosize = 16;
	uap->port.ops = &amba_pl010_pops;
	uap->port.flags = UPF_CONFIGURE_AT_ADD;
	uap->port.line = i;
	uap->dev = dev;
	uap->data = (struct amba_pl010_data *)dev_get_platdata(&dev->dev);

	amba_ports[i] = uap;
	amba_set_drvdata(dev, uap);

	{
		nv::guard<struct mutex> g(&amba_reg_lock);
		if (!amba_reg.state) {
			ret = uart_register_driver(&amba_reg);
			if (ret < 0) {
				dev_err(&dev->dev, "Failed to register AMBA-PL010 driver\n");
				pl010_free_slot(uap);
				clk_put(uap->clk);
				return ret;
			}
		}
	}

	ret = uart_add_one_port(&amba_reg, &uap->port);
	if (ret) {
		pl010_free_slot(uap);
		clk_put(uap->clk);
	}
	return ret;
}

static int pl010_remove(struct amba_device *dev)
{
	struct uart_amba_port *uap = (struct uart_amba_port *)amba_get_drvdata(dev);
	bool busy = false;

	uart_remove_one_port(&amba_reg, &uap->port);

	nv::guard<struct mutex> g(&amba_reg_lock);
	pl010_free_slot(uap);
	for (auto *slot : amba_ports)
		if (slot)
			busy = true;
	if (!busy)
		uart_unregister_driver(&amba_reg);
	clk_put(uap->clk);
	return 0;
}

static const struct amba_id pl010_ids[] = {
	{.id = 0x00041010, .mask = 0x000fffff},
	{0, 0},
};

static struct amba_driver pl010_driver = {
	.drv =
		{
			.name = "uart-pl010",
		},
	.probe = pl010_probe,
	.remove = pl010_remove,
	.id_table = pl010_ids,
};

static int __init pl010_init(void)
{
	pr_info("Serial: AMBA driver\n");
	return amba_driver_register(&pl010_driver);
}
device_initcall(pl010_init);
