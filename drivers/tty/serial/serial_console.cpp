// SPDX-License-Identifier: GPL-2.0
/*
 * Serial core: the text helpers of UART consoles and early consoles:
 * character output with newline expansion, console option parsing, the
 * choice of a console's port, and early-console address parsing.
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

void uart_parse_options(const char *options, int *baud, int *parity, int *bits, int *flow)
{
	const char *s = options;

	*baud = simple_strtoul(s, nullptr, 10);
	while (*s >= '0' && *s <= '9')
		s++;
	if (*s)
		*parity = *s++;
	if (*s)
		*bits = *s++ - '0';
	if (*s)
		*flow = *s;
}
EXPORT_SYMBOL_GPL(uart_parse_options);

struct uart_port *uart_get_console(struct uart_port *ports, int nr, struct console *co)
{
	int idx = co->index;

	if (idx < 0 || idx >= nr || (ports[idx].iobase == 0 && ports[idx].membase == nullptr))
		for (idx = 0; idx < nr; idx++)
			if (ports[idx].iobase != 0 || ports[idx].membase != nullptr)
				break;

	co->index = idx;
	/* idx == nr names no port: the caller checks it before use. */
	return ports + idx;
}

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
