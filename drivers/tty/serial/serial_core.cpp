// SPDX-License-Identifier: GPL-2.0
/*
 * Serial core: the console helpers shared by every UART console and early
 * console (character output with newline expansion, early-console address
 * parsing).
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kstrtox.h>
#include <norva/serial_core.h>
#include <norva/string.h>

void uart_console_write(struct uart_port *port, const char *s, unsigned int count,
			void (*putchar)(struct uart_port *, int))
{
	for (unsigned int i = 0; i < count; i++, s++) {
		if (*s == '\n')
			putchar(port, '\r');
		putchar(port, *s);
	}
}
EXPORT_SYMBOL_GPL(uart_console_write);

/* The access-method prefixes of an early-console address, tried in order. */
static const struct {
	const char *prefix;
	unsigned char iotype;
	bool consume; /* "0x" is part of the number */
} earlycon_prefixes[] = {
	{"mmio,", UART_IOTYPE_MEM, true},
	{"mmio16,", UART_IOTYPE_MEM16, true},
	{"mmio32,", UART_IOTYPE_MEM32, true},
	{"mmio32be,", UART_IOTYPE_MEM32BE, true},
	{"mmio32native,", UART_IOTYPE_MEM32, true}, /* this system is little-endian */
	{"io,", UART_IOTYPE_PORT, true},
	{"0x", UART_IOTYPE_MEM, false},
};

int uart_parse_earlycon(char *p, unsigned char *iotype, phys_addr_t *addr, char **options)
{
	for (const auto &e : earlycon_prefixes) {
		size_t n = strlen(e.prefix);

		if (strncmp(p, e.prefix, n) != 0)
			continue;
		if (e.consume)
			p += n;
		*iotype = e.iotype;
		*addr = simple_strtoull(p, nullptr, 0);
		p = strchr(p, ',');
		*options = p ? p + 1 : nullptr;
		return 0;
	}
	return -EINVAL;
}
EXPORT_SYMBOL_GPL(uart_parse_earlycon);
