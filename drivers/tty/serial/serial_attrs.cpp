// SPDX-License-Identifier: GPL-2.0
/*
 * Serial core: the snapshot of a line (the record of the get-info ioctl)
 * and the 13 read-only sysfs attributes every line's device shows from it.
 * A detached line shows zeros.
 */
#include <norva/device.h>
#include <norva/errno.h>
#include <norva/jiffies.h>
#include <norva/mutex.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <asm/page.h>

#include "serial_internal.h"

int uart_get_info(struct tty_port *port, struct serial_struct *retinfo)
{
	struct uart_state *state = container_of(port, struct uart_state, port);
	struct uart_port *uport;

	memset(retinfo, 0, sizeof(*retinfo));

	nv::guard<struct mutex> g(&port->mutex);
	uport = uart_port_check(state);
	if (!uport)
		return -ENODEV;

	retinfo->type = uport->type;
	retinfo->line = uport->line;
	retinfo->port = uport->iobase;
	retinfo->irq = uport->irq;
	retinfo->flags = (int)uport->flags;
	retinfo->xmit_fifo_size = uport->fifosize;
	retinfo->baud_base = uport->uartclk / 16;
	retinfo->close_delay = jiffies_to_msecs(port->close_delay) / 10;
	retinfo->closing_wait = port->closing_wait == ASYNC_CLOSING_WAIT_NONE
					? ASYNC_CLOSING_WAIT_NONE
					: jiffies_to_msecs(port->closing_wait) / 10;
	retinfo->custom_divisor = uport->custom_divisor;
	retinfo->hub6 = uport->hub6;
	retinfo->io_type = uport->iotype;
	retinfo->iomem_reg_shift = uport->regshift;
	retinfo->iomem_base = (u32)uport->mapbase;
	return 0;
}

/* The snapshot of the line whose device this is (zeros when detached). */
static struct serial_struct uart_attr_info(struct device *dev)
{
	struct tty_port *port = (struct tty_port *)dev_get_drvdata(dev);
	struct serial_struct tmp;

	uart_get_info(port, &tmp);
	return tmp;
}

#define UART_ATTR(_name, fmt, expr)                                                        \
	static ssize_t uart_get_attr_##_name(struct device *dev, struct device_attribute *attr, \
					     char *buf)                                        \
	{                                                                                  \
		struct serial_struct tmp = uart_attr_info(dev);                            \
		return scnprintf(buf, PAGE_SIZE, fmt, expr);                               \
	}                                                                                  \
	static DEVICE_ATTR(_name, 0440, uart_get_attr_##_name, nullptr)

UART_ATTR(type, "%d\n", tmp.type);
UART_ATTR(line, "%d\n", tmp.line);
UART_ATTR(port, "0x%lX\n", (unsigned long)tmp.port);
UART_ATTR(irq, "%d\n", tmp.irq);
UART_ATTR(flags, "0x%X\n", tmp.flags);
UART_ATTR(xmit_fifo_size, "%d\n", tmp.xmit_fifo_size);
UART_ATTR(uartclk, "%d\n", tmp.baud_base * 16);
UART_ATTR(close_delay, "%d\n", tmp.close_delay);
UART_ATTR(closing_wait, "%d\n", tmp.closing_wait);
UART_ATTR(custom_divisor, "%d\n", tmp.custom_divisor);
UART_ATTR(io_type, "%d\n", tmp.io_type);
UART_ATTR(iomem_base, "0x%lX\n", (unsigned long)tmp.iomem_base);
UART_ATTR(iomem_reg_shift, "%d\n", tmp.iomem_reg_shift);

static struct attribute *tty_dev_attrs[] = {
	&dev_attr_type.attr,
	&dev_attr_line.attr,
	&dev_attr_port.attr,
	&dev_attr_irq.attr,
	&dev_attr_flags.attr,
	&dev_attr_xmit_fifo_size.attr,
	&dev_attr_uartclk.attr,
	&dev_attr_close_delay.attr,
	&dev_attr_closing_wait.attr,
	&dev_attr_custom_divisor.attr,
	&dev_attr_io_type.attr,
	&dev_attr_iomem_base.attr,
	&dev_attr_iomem_reg_shift.attr,
	nullptr,
};

const struct attribute_group tty_dev_attr_group = {
	.attrs = tty_dev_attrs,
};
