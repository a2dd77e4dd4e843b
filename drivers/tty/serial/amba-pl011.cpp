// SPDX-License-Identifier: GPL-2.0
/*
 * ARM PrimeCell PL011 UART and its variants: the ST derivative, the ZTE
 * derivative and the SBSA generic UART. One code path serves all four; the
 * differences are data: a vendor_data record and a register-offset table
 * per variant. Each device is a port of the serial driver "ttyAMA"; the
 * driver also provides the console "ttyAMA", which takes over from an early
 * console on the same UART.
 *
 * The port lock (interrupts off) covers the interrupt handler, settings,
 * break, the interrupt-mask shadow im and CR changes at start-up and shut-
 * down; the receive path drops it only around the flip-buffer push and the
 * SysRq check.
 */
#define pr_fmt(fmt) fmt

#include <norva/amba/bus.h>
#include <norva/amba/serial.h>
#include <norva/clk.h>
#include <norva/console.h>
#include <norva/debug_locks.h>
#include <norva/delay.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/guard.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/interrupt.h>
#include <norva/io.h>
#include <norva/ioport.h>
#include <norva/irq.h>
#include <norva/of.h>
#include <norva/platform_device.h>
#include <norva/printk.h>
#include <norva/serial_core.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/tty_flip.h>
#include <asm/io.h>

#include "pending_serial.h"

#define UART_NR 14

struct amba_device;

/* One variant's differences, as data. */
struct vendor_data {
	const u16 *reg_offset; /* REG_* to byte offset */
	unsigned int ifls;     /* FIFO levels written at start-up */
	unsigned int fr_busy;
	unsigned int fr_dsr;
	unsigned int fr_cts;
	unsigned int fr_ri;
	unsigned int inv_fr; /* FR bits inverted before testing */
	bool access_32b;
	bool oversampling;
	bool dma_threshold;
	bool cts_event_workaround;
	bool always_enabled; /* SBSA: CR is not touched */
	bool fixed_options;  /* SBSA: fixed rate, 8N1 */
	unsigned int (*get_fifosize)(struct amba_device *dev);
};

/* One device. */
struct uart_amba_port {
	struct uart_port port;
	const u16 *reg_offset;
	struct clk *clk;
	const struct vendor_data *vendor;
	unsigned int dmacr;	 /* DMACR shadow */
	unsigned int im;	 /* IMSC shadow, under the port lock */
	unsigned int old_status; /* last FR modem bits */
	unsigned int fifosize;	 /* the hardware FIFO depth */
	unsigned int old_cr;	 /* CR saved at shut-down */
	unsigned int fixed_baud; /* SBSA rate */
	char type[12];
};

#define SERIAL_AMBA_MAJOR 204
#define SERIAL_AMBA_MINOR 64
#define SERIAL_AMBA_NR UART_NR

/* Receive characters carry this marker above the hardware bits; CREAD off ignores it. */
#define UART_DUMMY_DR_RX (1 << 16)

/* Passes of the interrupt loop before it gives up. */
#define AMBA_ISR_PASS_LIMIT 256

/*
 * Register offsets by REG_* index, in index order: DR, ST_DMAWM,
 * ST_TIMEOUT, FR, LCRH_RX, LCRH_TX, IBRD, FBRD, CR, IFLS, IMSC, RIS, MIS,
 * ICR, DMACR, ST_XFCR, ST_XON1, ST_XON2, ST_XOFF1, ST_XOFF2, ST_ITCR,
 * ST_ITIP, ST_ABCR, ST_ABIMSC. 0: the variant has no such register.
 */
static const u16 pl011_std_offsets[REG_ARRAY_SIZE] = {
	0x00, 0, 0, 0x18, 0x2c, 0x2c, 0x24, 0x28, 0x30, 0x34, 0x38, 0x3c,
	0x40, 0x44, 0x48, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

static const u16 pl011_st_offsets[REG_ARRAY_SIZE] = {
	0x00, 0x08, 0x0c, 0x18, 0x1c, 0x2c, 0x24, 0x28, 0x30, 0x34, 0x38, 0x3c,
	0x40, 0x44, 0x48, 0x50, 0x54, 0x58, 0x5c, 0x60, 0x80, 0x84, 0x100, 0x15c,
};

static const u16 pl011_zte_offsets[REG_ARRAY_SIZE] = {
	0x04, 0, 0, 0x14, 0x30, 0x30, 0x24, 0x28, 0x34, 0x38, 0x40, 0x44,
	0x48, 0x4c, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
static_assert(REG_ARRAY_SIZE == 24 && REG_ST_ABIMSC == 23, "the offset tables' order");

static unsigned int get_fifosize_arm(struct amba_device *dev)
{
	return amba_rev(dev) < 3 ? 16 : 32;
}

static unsigned int get_fifosize_st(struct amba_device *dev)
{
	return 64;
}

static unsigned int get_fifosize_zte(struct amba_device *dev)
{
	return 16;
}

static const struct vendor_data vendor_arm = {
	.reg_offset = pl011_std_offsets,
	.ifls = UART011_IFLS_RX4_8 | UART011_IFLS_TX4_8,
	.fr_busy = UART01x_FR_BUSY,
	.fr_dsr = UART01x_FR_DSR,
	.fr_cts = UART01x_FR_CTS,
	.fr_ri = UART011_FR_RI,
	.get_fifosize = get_fifosize_arm,
};

static const struct vendor_data vendor_sbsa = {
	.reg_offset = pl011_std_offsets,
	.fr_busy = UART01x_FR_BUSY,
	.fr_dsr = UART01x_FR_DSR,
	.fr_cts = UART01x_FR_CTS,
	.fr_ri = UART011_FR_RI,
	.access_32b = true,
	.always_enabled = true,
	.fixed_options = true,
};

static const struct vendor_data vendor_st = {
	.reg_offset = pl011_st_offsets,
	.ifls = UART011_IFLS_RX_HALF | UART011_IFLS_TX_HALF,
	.fr_busy = UART01x_FR_BUSY,
	.fr_dsr = UART01x_FR_DSR,
	.fr_cts = UART01x_FR_CTS,
	.fr_ri = UART011_FR_RI,
	.oversampling = true,
	.dma_threshold = true,
	.cts_event_workaround = true,
	.get_fifosize = get_fifosize_st,
};

static const struct vendor_data vendor_zte = {
	.reg_offset = pl011_zte_offsets,
	.ifls = UART011_IFLS_RX4_8 | UART011_IFLS_TX4_8,
	.fr_busy = 0x100,
	.fr_dsr = 0x08,
	.fr_cts = 0x02,
	.fr_ri = 0x01,
	.access_32b = true,
	.get_fifosize = get_fifosize_zte,
};

/* The ports by line; slots and the lazy driver registration follow probe order. */
static struct uart_amba_port *amba_ports[UART_NR];
static bool seen_dev_with_alias;
static bool seen_dev_without_alias;

namespace {
extern struct uart_driver amba_reg;
}

static unsigned int pl011_reg_to_offset(const struct uart_amba_port *uap, unsigned int reg)
{
	return uap->reg_offset[reg];
}

static unsigned int pl011_read(const struct uart_amba_port *uap, unsigned int reg)
{
	void __iomem *addr = uap->port.membase + pl011_reg_to_offset(uap, reg);

	return uap->port.iotype == UART_IOTYPE_MEM32 ? readl_relaxed(addr) : readw_relaxed(addr);
}

static void pl011_write(unsigned int val, const struct uart_amba_port *uap, unsigned int reg)
{
	void __iomem *addr = uap->port.membase + pl011_reg_to_offset(uap, reg);

	if (uap->port.iotype == UART_IOTYPE_MEM32)
		writel_relaxed(val, addr);
	else
		writew_relaxed(val, addr);
}

static struct uart_amba_port *to_uap(struct uart_port *port)
{
	return container_of(port, struct uart_amba_port, port);
}

/* Waits until (FR ^ inv_fr) & mask is clear; bounded, see PL011_POLL_LIMIT. */
static void pl011_wait_fr_clear(struct uart_amba_port *uap, unsigned int mask)
{
	for (unsigned int n = 0; n < PL011_POLL_LIMIT; n++) {
		if (!((pl011_read(uap, REG_FR) ^ uap->vendor->inv_fr) & mask))
			return;
		cpu_relax();
	}
}

/* Takes up to 256 characters from the receive FIFO into the flip buffer. */
static int pl011_fifo_to_tty(struct uart_amba_port *uap) __requires(uap->port.lock)
{
	unsigned int ch, flag, fifotaken;
	int sysrq;
	u16 status;

	for (fifotaken = 0; fifotaken != 256; fifotaken++) {
		status = pl011_read(uap, REG_FR);
		if (status & UART01x_FR_RXFE)
			break;

		ch = pl011_read(uap, REG_DR) | UART_DUMMY_DR_RX;
		flag = TTY_CHAR_NORMAL;
		uap->port.icount.rx++;

		if (ch & UART_DR_ERROR) {
			if (ch & UART011_DR_BE) {
				ch &= ~(UART011_DR_FE | UART011_DR_PE);
				uap->port.icount.brk++;
				if (uart_handle_break(&uap->port))
					continue;
			} else if (ch & UART011_DR_PE) {
				uap->port.icount.parity++;
			} else if (ch & UART011_DR_FE) {
				uap->port.icount.frame++;
			}
			if (ch & UART011_DR_OE)
				uap->port.icount.overrun++;

			ch &= uap->port.read_status_mask;

			if (ch & UART011_DR_BE)
				flag = TTY_CHAR_BREAK;
			else if (ch & UART011_DR_PE)
				flag = TTY_CHAR_PARITY;
			else if (ch & UART011_DR_FE)
				flag = TTY_CHAR_FRAME;
		}

		spin_unlock(&uap->port.lock);
		sysrq = uart_handle_sysrq_char(&uap->port, ch & 255);
		spin_lock(&uap->port.lock);

		if (!sysrq)
			uart_insert_char(&uap->port, ch, UART011_DR_OE, ch, flag);
	}
	return fifotaken;
}

static void pl011_rx_chars(struct uart_amba_port *uap) __requires(uap->port.lock)
{
	pl011_fifo_to_tty(uap);

	spin_unlock(&uap->port.lock);
	tty_flip_buffer_push(&uap->port.state->port);
	spin_lock(&uap->port.lock);
}

static void pl011_stop_tx(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);

	uap->im &= ~UART011_TXIM;
	pl011_write(uap->im, uap, REG_IMSC);
}

/* Writes c unless, outside the interrupt, the FIFO is full; counts it. */
static bool pl011_tx_char(struct uart_amba_port *uap, unsigned char c, bool from_irq)
	__requires(uap->port.lock)
{
	if (!from_irq && (pl011_read(uap, REG_FR) & UART01x_FR_TXFF))
		return false;

	pl011_write(c, uap, REG_DR);
	uap->port.icount.tx++;
	return true;
}

/* Fills the FIFO from the ring; true while the TX interrupt must stay on. */
static bool pl011_tx_chars(struct uart_amba_port *uap, bool from_irq) __requires(uap->port.lock)
{
	struct circ_buf *xmit = &uap->port.state->xmit;
	int count = uap->fifosize >> 1;

	if (uap->port.x_char) {
		if (!pl011_tx_char(uap, uap->port.x_char, from_irq))
			return true;
		uap->port.x_char = 0;
		--count;
	}
	if (uart_circ_empty(xmit) || uart_tx_stopped(&uap->port)) {
		pl011_stop_tx(&uap->port);
		return false;
	}

	do {
		if (from_irq && count-- == 0)
			break;
		if (!pl011_tx_char(uap, xmit->buf[xmit->tail], from_irq))
			break;
		xmit->tail = (xmit->tail + 1) & (UART_XMIT_SIZE - 1);
	} while (!uart_circ_empty(xmit));

	if (uart_circ_chars_pending(xmit) < WAKEUP_CHARS)
		uart_write_wakeup(&uap->port);

	if (uart_circ_empty(xmit)) {
		pl011_stop_tx(&uap->port);
		return false;
	}
	return true;
}

/* Called with the port lock held; the analysis cannot see that uap->port is port. */
static void pl011_start_tx(struct uart_port *port) __no_thread_safety_analysis
{
	struct uart_amba_port *uap = to_uap(port);

	if (pl011_tx_chars(uap, false)) {
		uap->im |= UART011_TXIM;
		pl011_write(uap->im, uap, REG_IMSC);
	}
}

static void pl011_stop_rx(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);

	uap->im &= ~(UART011_RXIM | UART011_RTIM | UART011_FEIM | UART011_PEIM | UART011_BEIM |
		     UART011_OEIM);
	pl011_write(uap->im, uap, REG_IMSC);
}

static void pl011_enable_ms(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);

	uap->im |= UART011_RIMIM | UART011_CTSMIM | UART011_DCDMIM | UART011_DSRMIM;
	pl011_write(uap->im, uap, REG_IMSC);
}

static void pl011_modem_status(struct uart_amba_port *uap) __requires(uap->port.lock)
{
	unsigned int status, delta;

	status = pl011_read(uap, REG_FR) & UART01x_FR_MODEM_ANY;
	delta = status ^ uap->old_status;
	uap->old_status = status;
	if (!delta)
		return;

	if (delta & UART01x_FR_DCD)
		uart_handle_dcd_change(&uap->port, status & UART01x_FR_DCD);
	if (delta & uap->vendor->fr_dsr)
		uap->port.icount.dsr++;
	if (delta & uap->vendor->fr_cts)
		uart_handle_cts_change(&uap->port, status & uap->vendor->fr_cts);

	wake_up_interruptible(&uap->port.state->port.delta_msr_wait);
}

/* The ST variant loses CTS events unless ICR is written and read back. */
static void check_apply_cts_event_workaround(struct uart_amba_port *uap)
{
	if (!uap->vendor->cts_event_workaround)
		return;

	pl011_write(0x00, uap, REG_ICR);
	(void)pl011_read(uap, REG_ICR);
	(void)pl011_read(uap, REG_ICR);
}

static irqreturn_t pl011_int(int irq, void *dev_id)
{
	struct uart_amba_port *uap = (struct uart_amba_port *)dev_id;
	unsigned int status, pass_counter = AMBA_ISR_PASS_LIMIT;

	nv::guard<spinlock_t, nv::irqsave> g(&uap->port.lock);
	status = pl011_read(uap, REG_RIS) & uap->im;
	if (!status)
		return IRQ_NONE;

	do {
		check_apply_cts_event_workaround(uap);

		pl011_write(status & ~(UART011_TXIM | UART011_RTIM | UART011_RXIM), uap, REG_ICR);

		if (status & (UART011_RTIM | UART011_RXIM))
			pl011_rx_chars(uap);
		if (status & (UART011_DSRMIM | UART011_DCDMIM | UART011_CTSMIM | UART011_RIMIM))
			pl011_modem_status(uap);
		if (status & UART011_TXIM)
			pl011_tx_chars(uap, true);

		if (pass_counter-- == 0)
			break;

		status = pl011_read(uap, REG_RIS) & uap->im;
	} while (status != 0);

	return IRQ_HANDLED;
}

static unsigned int pl011_tx_empty(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);
	unsigned int status = pl011_read(uap, REG_FR) ^ uap->vendor->inv_fr;

	return status & (uap->vendor->fr_busy | UART01x_FR_TXFF) ? 0 : TIOCSER_TEMT;
}

static unsigned int pl011_get_mctrl(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);
	unsigned int result = 0;
	unsigned int status = pl011_read(uap, REG_FR);

	if (status & UART01x_FR_DCD)
		result |= TIOCM_CAR;
	if (status & uap->vendor->fr_dsr)
		result |= TIOCM_DSR;
	if (status & uap->vendor->fr_cts)
		result |= TIOCM_CTS;
	if (status & uap->vendor->fr_ri)
		result |= TIOCM_RNG;
	return result;
}

static void pl011_set_mctrl(struct uart_port *port, unsigned int mctrl)
{
	struct uart_amba_port *uap = to_uap(port);
	static const struct {
		unsigned int tiocm, cr;
	} map[] = {
		{TIOCM_RTS, UART011_CR_RTS},   {TIOCM_DTR, UART011_CR_DTR},
		{TIOCM_OUT1, UART011_CR_OUT1}, {TIOCM_OUT2, UART011_CR_OUT2},
		{TIOCM_LOOP, UART011_CR_LBE},
	};
	unsigned int cr = pl011_read(uap, REG_CR);

	for (const auto &m : map) {
		if (mctrl & m.tiocm)
			cr |= m.cr;
		else
			cr &= ~m.cr;
	}
	if (port->status & UPSTAT_HW_RTS) {
		/* The hardware drives RTS: follow the request through RTSEN. */
		if (mctrl & TIOCM_RTS)
			cr |= UART011_CR_RTSEN;
		else
			cr &= ~UART011_CR_RTSEN;
	}
	pl011_write(cr, uap, REG_CR);
}

static void pl011_break_ctl(struct uart_port *port, int break_state)
{
	struct uart_amba_port *uap = to_uap(port);
	unsigned int lcr_h;

	nv::guard<spinlock_t, nv::irqsave> g(&uap->port.lock);
	lcr_h = pl011_read(uap, REG_LCRH_TX);
	if (break_state == -1)
		lcr_h |= UART01x_LCRH_BRK;
	else
		lcr_h &= ~UART01x_LCRH_BRK;
	pl011_write(lcr_h, uap, REG_LCRH_TX);
}

/* Powers the UART up: clock, interrupts cleared, receive interrupts masked in. */
static int pl011_hwinit(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);
	int retval;

	pinctrl_pm_select_default_state(port->dev);

	retval = clk_prepare(uap->clk);
	if (retval)
		return retval;
	retval = clk_enable(uap->clk);
	if (retval) {
		clk_unprepare(uap->clk);
		return retval;
	}

	uap->port.uartclk = clk_get_rate(uap->clk);

	pl011_write(UART011_OEIM | UART011_BEIM | UART011_PEIM | UART011_FEIM | UART011_RTIM |
			    UART011_RXIM,
		    uap, REG_ICR);

	/* Keep what the boot loader set, but keep receive interrupts masked in. */
	uap->im = pl011_read(uap, REG_IMSC);
	pl011_write(UART011_RTIM | UART011_RXIM, uap, REG_IMSC);

	if (dev_get_platdata(uap->port.dev)) {
		struct amba_pl011_data *plat =
			(struct amba_pl011_data *)dev_get_platdata(uap->port.dev);

		if (plat->init)
			plat->init();
	}
	return 0;
}

static void pl011_write_lcr_h(struct uart_amba_port *uap, unsigned int lcr_h)
{
	pl011_write(lcr_h, uap, REG_LCRH_RX);
	if (pl011_reg_to_offset(uap, REG_LCRH_RX) != pl011_reg_to_offset(uap, REG_LCRH_TX)) {
		/* Separate TX and RX registers need a delay between the writes. */
		for (int i = 0; i < 10; ++i)
			pl011_write(0xff, uap, REG_MIS);
		pl011_write(lcr_h, uap, REG_LCRH_TX);
	}
}

static int pl011_allocate_irq(struct uart_amba_port *uap)
{
	pl011_write(uap->im, uap, REG_IMSC);

	return request_irq(uap->port.irq, pl011_int, 0, "uart-pl011", uap);
}

/* Unmasks receive interrupts after draining what the FIFO held before the open. */
static void pl011_enable_interrupts(struct uart_amba_port *uap)
{
	nv::guard<spinlock_t, nv::irq> g(&uap->port.lock);

	pl011_write(UART011_RTIM | UART011_RXIM, uap, REG_ICR);

	for (unsigned int i = 0; i < uap->fifosize * 2; ++i) {
		if (pl011_read(uap, REG_FR) & UART01x_FR_RXFE)
			break;
		pl011_read(uap, REG_DR);
	}

	uap->im = UART011_RTIM | UART011_RXIM;
	pl011_write(uap->im, uap, REG_IMSC);
}

static int pl011_startup(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);
	unsigned int cr;
	int retval;

	retval = pl011_hwinit(port);
	if (retval)
		return retval;

	retval = pl011_allocate_irq(uap);
	if (retval) {
		clk_disable(uap->clk);
		clk_unprepare(uap->clk);
		return retval;
	}

	pl011_write(uap->vendor->ifls, uap, REG_IFLS);

	{
		nv::guard<spinlock_t, nv::irq> g(&uap->port.lock);

		/* RTS and DTR as the last close left them. */
		cr = uap->old_cr & (UART011_CR_RTS | UART011_CR_DTR);
		cr |= UART01x_CR_UARTEN | UART011_CR_RXE | UART011_CR_TXE;
		pl011_write(cr, uap, REG_CR);
	}

	uap->old_status = pl011_read(uap, REG_FR) & UART01x_FR_MODEM_ANY;

	pl011_enable_interrupts(uap);
	return 0;
}

static int sbsa_uart_startup(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);
	int retval;

	retval = pl011_hwinit(port);
	if (retval)
		return retval;

	retval = pl011_allocate_irq(uap);
	if (retval)
		return retval;

	uap->old_status = 0;
	pl011_enable_interrupts(uap);
	return 0;
}

static void pl011_shutdown_channel(struct uart_amba_port *uap, unsigned int lcrh)
{
	unsigned long val = pl011_read(uap, lcrh);

	val &= ~(UART01x_LCRH_BRK | UART01x_LCRH_FEN);
	pl011_write(val, uap, lcrh);
}

static void pl011_disable_uart(struct uart_amba_port *uap)
{
	unsigned int cr;

	uap->port.status &= ~(UPSTAT_HW_CTS | UPSTAT_HW_RTS);
	{
		nv::guard<spinlock_t, nv::irq> g(&uap->port.lock);
		cr = pl011_read(uap, REG_CR);
		uap->old_cr = cr;
		cr &= UART011_CR_RTS | UART011_CR_DTR;
		cr |= UART01x_CR_UARTEN | UART011_CR_TXE;
		pl011_write(cr, uap, REG_CR);
	}

	pl011_shutdown_channel(uap, REG_LCRH_RX);
	if (pl011_reg_to_offset(uap, REG_LCRH_RX) != pl011_reg_to_offset(uap, REG_LCRH_TX))
		pl011_shutdown_channel(uap, REG_LCRH_TX);
}

static void pl011_disable_interrupts(struct uart_amba_port *uap)
{
	nv::guard<spinlock_t, nv::irq> g(&uap->port.lock);

	uap->im = 0;
	pl011_write(uap->im, uap, REG_IMSC);
	pl011_write(0xffff, uap, REG_ICR);
}

static void pl011_shutdown(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);

	pl011_disable_interrupts(uap);
	free_irq(uap->port.irq, uap);
	pl011_disable_uart(uap);

	clk_disable(uap->clk);
	clk_unprepare(uap->clk);
	pinctrl_pm_select_sleep_state(port->dev);

	if (dev_get_platdata(uap->port.dev)) {
		struct amba_pl011_data *plat =
			(struct amba_pl011_data *)dev_get_platdata(uap->port.dev);

		if (plat->exit)
			plat->exit();
	}

	if (uap->port.ops->flush_buffer)
		uap->port.ops->flush_buffer(port);
}

static void sbsa_uart_shutdown(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);

	pl011_disable_interrupts(uap);
	free_irq(uap->port.irq, uap);

	if (uap->port.ops->flush_buffer)
		uap->port.ops->flush_buffer(port);
}

static void pl011_setup_status_masks(struct uart_port *port, struct ktermios *termios)
{
	port->read_status_mask = UART011_DR_OE | 255;
	if (termios->c_iflag & INPCK)
		port->read_status_mask |= UART011_DR_FE | UART011_DR_PE;
	if (termios->c_iflag & (IGNBRK | BRKINT | PARMRK))
		port->read_status_mask |= UART011_DR_BE;

	port->ignore_status_mask = 0;
	if (termios->c_iflag & IGNPAR)
		port->ignore_status_mask |= UART011_DR_FE | UART011_DR_PE;
	if (termios->c_iflag & IGNBRK) {
		port->ignore_status_mask |= UART011_DR_BE;
		/* Overruns too, when both breaks and parity errors are ignored. */
		if (termios->c_iflag & IGNPAR)
			port->ignore_status_mask |= UART011_DR_OE;
	}

	if ((termios->c_cflag & CREAD) == 0)
		port->ignore_status_mask |= UART_DUMMY_DR_RX;
}

static unsigned int pl011_quot(unsigned int uartclk, unsigned int baud)
{
	/* The divisor in 1/64 steps, rounded to the nearest. */
	if (baud > uartclk / 16)
		return DIV_ROUND_CLOSEST((u64)uartclk * 8, baud);
	return DIV_ROUND_CLOSEST((u64)uartclk * 4, baud);
}

static void pl011_set_termios(struct uart_port *port, struct ktermios *termios,
			      const struct ktermios *old)
{
	struct uart_amba_port *uap = to_uap(port);
	unsigned int lcr_h, old_cr;
	unsigned int baud, quot, clkdiv;

	clkdiv = uap->vendor->oversampling ? 8 : 16;
	baud = uart_get_baud_rate(port, termios, old, 0, port->uartclk / clkdiv);
	/* 0: nothing fitted the range; the line keeps its divisor. */
	if (baud == 0)
		return;

	quot = pl011_quot(port->uartclk, baud);

	lcr_h = uart01x_lcrh(termios->c_cflag, uap->fifosize > 1);
	if ((termios->c_cflag & (PARENB | CMSPAR)) == (PARENB | CMSPAR))
		lcr_h |= UART01x_LCRH_SPS;

	nv::guard<spinlock_t, nv::irqsave> g(&port->lock);

	uart_update_timeout(port, termios->c_cflag, baud);
	pl011_setup_status_masks(port, termios);

	if (UART_ENABLE_MS(port, termios->c_cflag))
		pl011_enable_ms(port);

	old_cr = pl011_read(uap, REG_CR);
	pl011_write(0, uap, REG_CR);

	if (termios->c_cflag & CRTSCTS) {
		if (old_cr & UART011_CR_RTS)
			old_cr |= UART011_CR_RTSEN;
		old_cr |= UART011_CR_CTSEN;
		port->status |= UPSTAT_HW_CTS | UPSTAT_HW_RTS;
	} else {
		old_cr &= ~(UART011_CR_CTSEN | UART011_CR_RTSEN);
		port->status &= ~(UPSTAT_HW_CTS | UPSTAT_HW_RTS);
	}

	if (uap->vendor->oversampling) {
		if (baud > port->uartclk / 16)
			old_cr |= UART011_CR_OVSFACT;
		else
			old_cr &= ~UART011_CR_OVSFACT;
	}

	/* Near 3 Mbaud the oversampling variant needs a slightly faster divisor. */
	if (uap->vendor->oversampling) {
		if (baud >= 3000000 && baud < 3250000 && quot > 1)
			quot -= 1;
		else if (baud > 3250000 && quot > 2)
			quot -= 2;
	}

	/* The divisor registers take effect with the LCRH write that follows. */
	pl011_write(quot & 0x3f, uap, REG_FBRD);
	pl011_write(quot >> 6, uap, REG_IBRD);
	pl011_write_lcr_h(uap, lcr_h);
	pl011_write(old_cr, uap, REG_CR);
}

static void sbsa_uart_set_termios(struct uart_port *port, struct ktermios *termios,
				  const struct ktermios *old)
{
	struct uart_amba_port *uap = to_uap(port);

	/* The SBSA UART runs at a fixed rate, 8N1, without flow control. */
	tty_termios_encode_baud_rate(termios, uap->fixed_baud, uap->fixed_baud);
	termios->c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD);
	termios->c_cflag &= ~(CMSPAR | CRTSCTS);
	termios->c_cflag |= CS8 | CLOCAL;

	nv::guard<spinlock_t, nv::irqsave> g(&port->lock);
	uart_update_timeout(port, CS8, uap->fixed_baud);
	pl011_setup_status_masks(port, termios);
}

static const char *pl011_type(struct uart_port *port)
{
	struct uart_amba_port *uap = to_uap(port);

	return uap->port.type == PORT_AMBA ? uap->type : nullptr;
}

static void pl011_config_port(struct uart_port *port, int flags)
{
	if (flags & UART_PROBE_TYPE)
		port->type = PORT_AMBA;
}

static int pl011_verify_port(struct uart_port *port, struct serial_struct *ser)
{
	if (ser->type != PORT_UNKNOWN && ser->type != PORT_AMBA)
		return -EINVAL;
	if (ser->irq < 0 || ser->irq >= nr_irqs)
		return -EINVAL;
	if (ser->baud_base < 9600)
		return -EINVAL;
	if ((phys_addr_t)ser->iomem_base != port->mapbase)
		return -EINVAL;
	return 0;
}

static void sbsa_uart_set_mctrl(struct uart_port *port, unsigned int mctrl)
{
}

static unsigned int sbsa_uart_get_mctrl(struct uart_port *port)
{
	return 0;
}

static const struct uart_ops amba_pl011_pops = {
	.tx_empty = pl011_tx_empty,
	.set_mctrl = pl011_set_mctrl,
	.get_mctrl = pl011_get_mctrl,
	.stop_tx = pl011_stop_tx,
	.start_tx = pl011_start_tx,
	.stop_rx = pl011_stop_rx,
	.enable_ms = pl011_enable_ms,
	.break_ctl = pl011_break_ctl,
	.startup = pl011_startup,
	.shutdown = pl011_shutdown,
	.set_termios = pl011_set_termios,
	.type = pl011_type,
	.config_port = pl011_config_port,
	.verify_port = pl011_verify_port,
};

static const struct uart_ops sbsa_uart_pops = {
	.tx_empty = pl011_tx_empty,
	.set_mctrl = sbsa_uart_set_mctrl,
	.get_mctrl = sbsa_uart_get_mctrl,
	.stop_tx = pl011_stop_tx,
	.start_tx = pl011_start_tx,
	.stop_rx = pl011_stop_rx,
	.startup = sbsa_uart_startup,
	.shutdown = sbsa_uart_shutdown,
	.set_termios = sbsa_uart_set_termios,
	.type = pl011_type,
	.config_port = pl011_config_port,
	.verify_port = pl011_verify_port,
};

/* ---- Console ---- */

static void pl011_console_putchar(struct uart_port *port, int ch)
{
	struct uart_amba_port *uap = to_uap(port);

	pl011_wait_fr_clear(uap, UART01x_FR_TXFF);
	pl011_write(ch, uap, REG_DR);
}

static void pl011_console_write(struct console *co, const char *s, unsigned int count)
	__no_thread_safety_analysis /* the lock is taken on a condition */
{
	struct uart_amba_port *uap = amba_ports[co->index];
	unsigned int old_cr = 0, new_cr;
	unsigned long flags;
	int locked = 1;
	/* A clock that fails to start still gets the text: there is no other way out. */
	bool clocked = clk_enable(uap->clk) == 0;

	local_irq_save(flags);
	if (uap->port.sysrq)
		locked = 0;
	else if (oops_in_progress)
		locked = spin_trylock(&uap->port.lock);
	else
		spin_lock(&uap->port.lock);

	if (!uap->vendor->always_enabled) {
		old_cr = pl011_read(uap, REG_CR);
		new_cr = old_cr & ~UART011_CR_CTSEN;
		new_cr |= UART01x_CR_UARTEN | UART011_CR_TXE;
		pl011_write(new_cr, uap, REG_CR);
	}

	uart_console_write(&uap->port, s, count, pl011_console_putchar);

	/* Let the last character leave before CR is restored. */
	pl011_wait_fr_clear(uap, uap->vendor->fr_busy);
	if (!uap->vendor->always_enabled)
		pl011_write(old_cr, uap, REG_CR);

	if (locked)
		spin_unlock(&uap->port.lock);
	local_irq_restore(flags);

	if (clocked)
		clk_disable(uap->clk);
}

/* The settings the boot loader left in an enabled UART. */
static void pl011_console_get_options(struct uart_amba_port *uap, int *baud, int *parity,
				      int *bits)
{
	unsigned int lcr_h, ibrd, fbrd;

	if (!(pl011_read(uap, REG_CR) & UART01x_CR_UARTEN))
		return;

	lcr_h = pl011_read(uap, REG_LCRH_TX);

	*parity = 'n';
	if (lcr_h & UART01x_LCRH_PEN)
		*parity = (lcr_h & UART01x_LCRH_EPS) ? 'e' : 'o';

	*bits = (lcr_h & 0x60) == UART01x_LCRH_WLEN_7 ? 7 : 8;

	ibrd = pl011_read(uap, REG_IBRD);
	fbrd = pl011_read(uap, REG_FBRD);
	if (64 * ibrd + fbrd == 0)
		return; /* no divisor programmed: keep the default rate */

	*baud = uap->port.uartclk * 4 / (64 * ibrd + fbrd);

	if (uap->vendor->oversampling && (pl011_read(uap, REG_CR) & UART011_CR_OVSFACT))
		*baud *= 2;
}

static int pl011_console_setup(struct console *co, char *options)
{
	struct uart_amba_port *uap;
	int baud = 38400;
	int bits = 8;
	int parity = 'n';
	int flow = 'n';
	int ret;

	if (co->index >= UART_NR)
		co->index = 0;
	uap = amba_ports[co->index];
	if (!uap)
		return -ENODEV;

	pinctrl_pm_select_default_state(uap->port.dev);

	ret = clk_prepare(uap->clk);
	if (ret)
		return ret;

	if (dev_get_platdata(uap->port.dev)) {
		struct amba_pl011_data *plat =
			(struct amba_pl011_data *)dev_get_platdata(uap->port.dev);

		if (plat->init)
			plat->init();
	}

	uap->port.uartclk = clk_get_rate(uap->clk);

	if (uap->vendor->fixed_options) {
		baud = uap->fixed_baud;
	} else {
		if (options)
			uart_parse_options(options, &baud, &parity, &bits, &flow);
		else
			pl011_console_get_options(uap, &baud, &parity, &bits);
	}

	return uart_set_options(&uap->port, co, baud, parity, bits, flow);
}

/*
 * A console named on the command line as an early console ("pl011" or
 * "qdf2400_e44" with the UART's address) takes over from that early
 * console once the port at the address is registered.
 */
/*
 * Whether the command-line entry (name, idx) names the early console
 * early: either as written, or as "console=" decodes it, split at the
 * first digit ("pl011" becomes "pl" with index 11).
 */
static bool pl011_console_entry_is(const char *name, int idx, const char *early)
{
	size_t base = strcspn(early, "0123456789");

	if (strcmp(name, early) == 0)
		return true;
	return early[base] && strlen(name) == base && strncmp(name, early, base) == 0 &&
	       idx == (int)simple_strtoul(early + base, nullptr, 10);
}

static int pl011_console_match(struct console *co, char *name, int idx, char *options)
{
	unsigned char iotype;
	phys_addr_t addr;

	if (!pl011_console_entry_is(name, idx, "qdf2400_e44") &&
	    !pl011_console_entry_is(name, idx, "pl011"))
		return -ENODEV;
	if (!options)
		return -ENODEV;

	if (uart_parse_earlycon(options, &iotype, &addr, &options))
		return -ENODEV;

	if (iotype != UART_IOTYPE_MEM && iotype != UART_IOTYPE_MEM32)
		return -ENODEV;

	for (int i = 0; i < UART_NR; i++) {
		struct uart_port *port;

		if (!amba_ports[i])
			continue;
		port = &amba_ports[i]->port;
		if (port->mapbase != addr)
			continue;

		co->index = i;
		port->cons = co;
		return pl011_console_setup(co, options);
	}
	return -ENODEV;
}

static struct console amba_console = {
	.name = "ttyAMA",
	.write = pl011_console_write,
	.device = uart_console_device,
	.setup = pl011_console_setup,
	.match = pl011_console_match,
	.flags = CONSOLE_FLAG_REPLAY | CONSOLE_FLAG_ANYTIME,
	.index = -1,
	.data = &amba_reg,
};

namespace {
struct uart_driver amba_reg = {
	.owner = THIS_MODULE,
	.driver_name = "ttyAMA",
	.dev_name = "ttyAMA",
	.major = SERIAL_AMBA_MAJOR,
	.minor = SERIAL_AMBA_MINOR,
	.nr = UART_NR,
	.cons = &amba_console,
};
} // namespace

/* ---- Probe and removal ---- */

/* The line: the node's "serial" alias when it is free, else the slot. */
static int pl011_probe_dt_alias(int index, struct device *dev)
{
	struct device_node *np;
	int ret;

	if (!dev || !dev->of_node)
		return index;

	np = dev->of_node;
	ret = of_alias_get_id(np, "serial");
	if (ret < 0) {
		seen_dev_without_alias = true;
		ret = index;
	} else {
		seen_dev_with_alias = true;
		if (ret >= UART_NR || amba_ports[ret] != nullptr) {
			dev_warn(dev, "requested serial port %d  not available.\n", ret);
			ret = index;
		}
	}

	if (seen_dev_with_alias && seen_dev_without_alias)
		dev_warn(dev, "aliased and non-aliased serial devices found in device tree. Serial port enumeration may be unpredictable.\n");

	return ret;
}

static void pl011_unregister_port(struct uart_amba_port *uap)
{
	bool busy = false;

	for (int i = 0; i < UART_NR; i++) {
		if (amba_ports[i] == uap)
			amba_ports[i] = nullptr;
		else if (amba_ports[i])
			busy = true;
	}
	if (!busy)
		uart_unregister_driver(&amba_reg);
}

static int pl011_find_free_port(void)
{
	for (int i = 0; i < UART_NR; i++)
		if (amba_ports[i] == nullptr)
			return i;
	return -EBUSY;
}

static int pl011_setup_port(struct device *dev, struct uart_amba_port *uap, struct resource *mmiobase,
			    int index)
{
	void __iomem *base;

	base = devm_ioremap_resource(dev, mmiobase);
	if (IS_ERR(base))
		return PTR_ERR(base);

	index = pl011_probe_dt_alias(index, dev);

	uap->old_cr = 0;
	uap->port.dev = dev;
	uap->port.mapbase = mmiobase->start;
	uap->port.membase = (unsigned char __iomem *)base;
	uap->port.fifosize = uap->fifosize;
	uap->port.flags = UPF_CONFIGURE_AT_ADD;
	uap->port.line = index;

	amba_ports[index] = uap;
	return 0;
}

static int pl011_register_port(struct uart_amba_port *uap)
{
	int ret, i;

	/* Nothing pending from before the driver took over. */
	pl011_write(0, uap, REG_IMSC);
	pl011_write(0xffff, uap, REG_ICR);

	if (!amba_reg.state) {
		ret = uart_register_driver(&amba_reg);
		if (ret < 0) {
			dev_err(uap->port.dev, "Failed to register AMBA-PL011 driver\n");
			for (i = 0; i < UART_NR; i++)
				if (amba_ports[i] == uap)
					amba_ports[i] = nullptr;
			return ret;
		}
	}

	ret = uart_add_one_port(&amba_reg, &uap->port);
	if (ret)
		pl011_unregister_port(uap);
	return ret;
}

static int pl011_probe(struct amba_device *dev, const struct amba_id *id)
{
	struct uart_amba_port *uap;
	const struct vendor_data *vendor = (const struct vendor_data *)id->data;
	int portnr, ret;

	portnr = pl011_find_free_port();
	if (portnr < 0)
		return portnr;

	uap = (struct uart_amba_port *)devm_kzalloc(&dev->dev, sizeof(*uap), GFP_KERNEL);
	if (!uap)
		return -ENOMEM;

	uap->clk = of_clk_get(dev->dev.of_node, 0);
	if (IS_ERR(uap->clk))
		return PTR_ERR(uap->clk);

	uap->reg_offset = vendor->reg_offset;
	uap->vendor = vendor;
	uap->fifosize = vendor->get_fifosize(dev);
	uap->port.iotype = vendor->access_32b ? UART_IOTYPE_MEM32 : UART_IOTYPE_MEM;
	uap->port.irq = dev->irq[0];
	uap->port.ops = &amba_pl011_pops;
	/* Known before the first start-up, so the add report shows the base rate. */
	uap->port.uartclk = clk_get_rate(uap->clk);

	snprintf(uap->type, sizeof(uap->type), "PL011 rev%u", amba_rev(dev));

	ret = pl011_setup_port(&dev->dev, uap, &dev->res, portnr);
	if (ret) {
		clk_put(uap->clk);
		return ret;
	}

	amba_set_drvdata(dev, uap);

	ret = pl011_register_port(uap);
	if (ret)
		clk_put(uap->clk);
	return ret;
}

static int pl011_remove(struct amba_device *dev)
{
	struct uart_amba_port *uap = (struct uart_amba_port *)amba_get_drvdata(dev);

	uart_remove_one_port(&amba_reg, &uap->port);
	pl011_unregister_port(uap);
	clk_put(uap->clk);
	return 0;
}

static int sbsa_uart_probe(struct platform_device *pdev)
{
	struct uart_amba_port *uap;
	struct resource *r;
	int portnr, ret;
	int baudrate;

	if (pdev->dev.of_node) {
		u32 val;

		ret = of_property_read_u32(pdev->dev.of_node, "current-speed", &val);
		if (ret)
			return ret;
		baudrate = val;
	} else {
		baudrate = 115200;
	}

	portnr = pl011_find_free_port();
	if (portnr < 0)
		return portnr;

	uap = (struct uart_amba_port *)devm_kzalloc(&pdev->dev, sizeof(*uap), GFP_KERNEL);
	if (!uap)
		return -ENOMEM;

	ret = platform_get_irq(pdev, 0);
	if (ret < 0) {
		if (ret != -EPROBE_DEFER)
			dev_err(&pdev->dev, "cannot obtain irq\n");
		return ret;
	}
	uap->port.irq = ret;

	uap->vendor = &vendor_sbsa;
	uap->reg_offset = vendor_sbsa.reg_offset;
	uap->fifosize = 32;
	uap->port.iotype = UART_IOTYPE_MEM32;
	uap->port.ops = &sbsa_uart_pops;
	uap->fixed_baud = baudrate;

	snprintf(uap->type, sizeof(uap->type), "SBSA");

	r = platform_get_resource(pdev, IORESOURCE_MEM, 0);
	if (!r)
		return -ENODEV;

	ret = pl011_setup_port(&pdev->dev, uap, r, portnr);
	if (ret)
		return ret;

	platform_set_drvdata(pdev, uap);
	return pl011_register_port(uap);
}

static int sbsa_uart_remove(struct platform_device *pdev)
{
	struct uart_amba_port *uap = (struct uart_amba_port *)platform_get_drvdata(pdev);

	uart_remove_one_port(&amba_reg, &uap->port);
	pl011_unregister_port(uap);
	return 0;
}

static const struct of_device_id sbsa_uart_of_match[] = {
	{.compatible = "arm,sbsa-uart"},
	{},
};

static struct platform_driver arm_sbsa_uart_platform_driver = {
	.probe = sbsa_uart_probe,
	.remove = sbsa_uart_remove,
	.driver =
		{
			.name = "sbsa-uart",
			.suppress_bind_attrs = true,
			.of_match_table = sbsa_uart_of_match,
		},
};

static const struct amba_id pl011_ids[] = {
	{.id = 0x00041011, .mask = 0x000fffff, .data = (void *)&vendor_arm},
	{.id = 0x00380802, .mask = 0x00ffffff, .data = (void *)&vendor_st},
	{.id = 0x001feffe, .mask = 0x00ffffff, .data = (void *)&vendor_zte},
	{0, 0},
};

static struct amba_driver pl011_driver = {
	.drv =
		{
			.name = "uart-pl011",
			.suppress_bind_attrs = true,
		},
	.probe = pl011_probe,
	.remove = pl011_remove,
	.id_table = pl011_ids,
};

static int __init pl011_init(void)
{
	pr_info("Serial: AMBA PL011 UART driver\n");

	if (platform_driver_register(&arm_sbsa_uart_platform_driver))
		pr_warn("could not register SBSA UART platform driver\n");
	return amba_driver_register(&pl011_driver);
}
arch_initcall(pl011_init);
