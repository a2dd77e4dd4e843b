// SPDX-License-Identifier: GPL-2.0
/*
 * ARM PrimeCell PL011 UART: the early consoles.
 *
 * The early write path polls: it waits while the transmit FIFO is full,
 * writes the character to the data register, then waits until the UART is
 * no longer busy, so that each character has left before the next console
 * call. Every wait is bounded (PL011_POLL_LIMIT flag reads): a UART held
 * by flow control or a stopped clock loses characters instead of hanging
 * the kernel log. Both early consoles use the standard register layout.
 */
#include <norva/amba/serial.h>
#include <norva/console.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/serial_core.h>
#include <asm/barrier.h>
#include <asm/io.h>

/* Polls FR until (FR & mask) == want, at most PL011_POLL_LIMIT reads. */
static void pl011_early_wait(struct uart_port *port, u32 mask, u32 want)
{
	for (unsigned int n = 0; n < PL011_POLL_LIMIT; n++) {
		if ((readl(port->membase + UART01x_FR) & mask) == want)
			return;
		cpu_relax();
	}
}

static void pl011_putc(struct uart_port *port, int c)
{
	pl011_early_wait(port, UART01x_FR_TXFF, 0);
	if (port->iotype == UART_IOTYPE_MEM32)
		writel(c, port->membase + UART01x_DR);
	else
		writeb(c, port->membase + UART01x_DR);
	pl011_early_wait(port, UART01x_FR_BUSY, 0);
}

static void pl011_early_write(struct console *con, const char *s, unsigned n)
{
	struct earlycon_device *dev = (struct earlycon_device *)con->data;

	uart_console_write(&dev->port, s, n, pl011_putc);
}

/*
 * The QDF2400 erratum 44 UART reports BUSY wrongly: wait for the transmit
 * FIFO to drain instead.
 */
static void qdf2400_e44_putc(struct uart_port *port, int c)
{
	pl011_early_wait(port, UART01x_FR_TXFF, 0);
	writel(c, port->membase + UART01x_DR);
	pl011_early_wait(port, UART011_FR_TXFE, UART011_FR_TXFE);
}

static void qdf2400_e44_early_write(struct console *con, const char *s, unsigned n)
{
	struct earlycon_device *dev = (struct earlycon_device *)con->data;

	uart_console_write(&dev->port, s, n, qdf2400_e44_putc);
}

extern "C" int __init pl011_early_console_setup(struct earlycon_device *device, const char *opt)
{
	if (!device->port.membase)
		return -ENODEV;

	device->con->write = pl011_early_write;
	return 0;
}

extern "C" int __init qdf2400_e44_early_console_setup(struct earlycon_device *device,
						      const char *opt)
{
	if (!device->port.membase)
		return -ENODEV;

	device->con->write = qdf2400_e44_early_write;
	return 0;
}

EARLYCON_DECLARE(qdf2400_e44, qdf2400_e44_early_console_setup);
OF_EARLYCON_DECLARE(pl011, "arm,sbsa-uart", pl011_early_console_setup);
OF_EARLYCON_DECLARE(pl011, "arm,pl011", pl011_early_console_setup);
