/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The serial core's shared records and the early consoles.
 *
 * A UART driver describes each port with a uart_port. Early consoles print
 * before any driver is probed: the "earlycon" boot option or the device
 * tree's chosen stdout-path selects an entry of the early-console table,
 * which the drivers fill at link time with OF_EARLYCON_DECLARE /
 * EARLYCON_DECLARE; the entry's setup fills the write operation of the one
 * early console.
 */
#ifndef _NORVA_SERIAL_CORE_H
#define _NORVA_SERIAL_CORE_H

#include <norva/compiler.h>
#include <norva/console.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>

/* Register access methods (uart_port.iotype). */
#define UART_IOTYPE_PORT 0	 /* I/O ports at iobase */
#define UART_IOTYPE_HUB6 1
#define UART_IOTYPE_MEM 2	 /* 8-bit memory accesses at membase */
#define UART_IOTYPE_MEM32 3	 /* 32-bit little-endian */
#define UART_IOTYPE_MEM32BE 6	 /* 32-bit big-endian */
#define UART_IOTYPE_MEM16 7	 /* 16-bit */

struct uart_port;
struct uart_ops;
struct uart_state;
struct ktermios;
struct device;

/* One hardware port (the fields the early consoles and drivers use so far). */
struct uart_port {
	spinlock_t lock;
	unsigned long iobase;
	unsigned char __iomem *membase;
	unsigned int (*serial_in)(struct uart_port *port, int offset);
	void (*serial_out)(struct uart_port *port, int offset, int value);
	void (*set_termios)(struct uart_port *port, struct ktermios *nw, struct ktermios *old);
	unsigned int irq;
	unsigned long irqflags;
	unsigned int uartclk; /* input clock in Hz */
	unsigned int fifosize;
	unsigned char x_char;
	unsigned char regshift; /* register n lies at n << regshift */
	unsigned char iotype;	/* UART_IOTYPE_* */
	unsigned char quirks;
	unsigned int read_status_mask;
	unsigned int ignore_status_mask;
	struct uart_state *state;
	struct console *cons;
	u32 flags;
	u32 status;
	unsigned int mctrl;
	unsigned int type;
	const struct uart_ops *ops;
	unsigned int line;
	phys_addr_t mapbase; /* physical register base */
	phys_addr_t mapsize;
	struct device *dev;
	void *private_data;
};

/* The one early-console device. */
struct earlycon_device {
	struct console *con;
	struct uart_port port;
	char options[16]; /* e.g. "115200n8"; at most 15 characters */
	unsigned int baud; /* 0 when none given */
};

/* One early-console table entry: a driver's set-up for a name and compatible. */
struct earlycon_id {
	char name[15];
	char name_term; /* always 0: ends name */
	char compatible[128]; /* empty: the boot option only */
	/* Fills device->con->write; negative on failure. */
	int (*setup)(struct earlycon_device *device, const char *options);
};

__BEGIN_DECLS

/* The link-time table of early-console entries (pointers, in link order). */
extern const struct earlycon_id *__earlycon_table[];
extern const struct earlycon_id *__earlycon_table_end[];

/*
 * Writes count bytes with putchar, sending CR before every LF. Takes no
 * lock: the console's write does.
 */
void uart_console_write(struct uart_port *port, const char *s, unsigned int count,
			void (*putchar)(struct uart_port *, int));

/* Splits "mmio,ADDR[,OPTIONS]" and its kin; 0 or -EINVAL (nothing set). */
int uart_parse_earlycon(char *p, unsigned char *iotype, phys_addr_t *addr, char **options);

/* Starts the early console from "NAME[,OPTIONS]": 0, -EINVAL, -EALREADY, -ENOENT, -ENODEV. */
int setup_earlycon(char *buf);

/* Starts the early console on a device-tree node (the chosen stdout-path). */
int of_setup_earlycon(const struct earlycon_id *match, unsigned long node, const char *options);

__END_DECLS

#define _OF_EARLYCON_DECLARE(_name, compat, fn, unique_id)                          \
	static const struct earlycon_id unique_id __used __aligned(4) = {              \
		.name = __stringify(_name), .name_term = '\0', .compatible = compat,       \
		.setup = fn};                                                              \
	static const struct earlycon_id *const __PASTE(unique_id, _ptr) __used         \
		__attribute__((no_reorder)) __section("__earlycon_table")                  \
		__aligned(sizeof(void *)) = &unique_id

/*
 * Adds an entry to the early-console table. Entries keep their order of
 * declaration (no_reorder): the first matching entry is used.
 * Example: OF_EARLYCON_DECLARE(pl011, "arm,pl011", pl011_early_console_setup);
 */
#define OF_EARLYCON_DECLARE(_name, compat, fn) \
	_OF_EARLYCON_DECLARE(_name, compat, fn, __UNIQUE_ID(__earlycon_##_name))

/* An entry for the boot option only (no compatible string). */
#define EARLYCON_DECLARE(_name, fn) OF_EARLYCON_DECLARE(_name, "", fn)

#endif /* _NORVA_SERIAL_CORE_H */
