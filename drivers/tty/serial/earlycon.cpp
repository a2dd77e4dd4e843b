// SPDX-License-Identifier: GPL-2.0
/*
 * The early console: a boot console that prints before any UART driver is
 * probed. It is started by the "earlycon" boot option (NAME[,OPTIONS]) or,
 * for a bare "earlycon", from the device tree's chosen stdout-path, through
 * the link-time table of early-console entries that the UART drivers add.
 * The UART is reached through the fixed early-console mapping slot, so it
 * works before the kernel's page tables are complete.
 */
#define pr_fmt(fmt) "earlycon: " fmt

#include <norva/console.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/of_fdt.h>
#include <norva/printk.h>
#include <norva/serial_core.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <asm/fixmap.h>
#include <asm/page.h>

int param_setup_earlycon(char *buf);

/* A device-tree address that cannot be translated. */
#define OF_BAD_ADDR ((u64)-1)

/*
 * The early console record and its device. They are not init data: when
 * no real console takes over, the boot console stays in use after boot.
 */
static struct console early_con = {
	.name = "uart",
	.flags = CONSOLE_FLAG_REPLAY | CONSOLE_FLAG_BOOT,
	.index = 0,
};

static struct earlycon_device early_console_dev = {
	.con = &early_con,
};

/* Maps the page holding paddr with device attributes; the address of paddr. */
static void __iomem *__init earlycon_map(phys_addr_t paddr)
{
	void __iomem *base;

	set_fixmap_io(FIX_EARLYCON_MEM_BASE, paddr & PAGE_MASK);
	base = (void __iomem *)__fix_to_virt(FIX_EARLYCON_MEM_BASE);
	base = (char __iomem *)base + (paddr & ~PAGE_MASK);
	return base;
}

/* Names the console after the entry: a trailing number becomes its index. */
static void __init earlycon_init(struct earlycon_device *device, const char *name)
{
	struct console *earlycon = device->con;
	struct uart_port *port = &device->port;
	const char *s;
	size_t len;

	for (s = name + strlen(name); s > name && s[-1] >= '0' && s[-1] <= '9'; s--)
		;
	if (*s)
		earlycon->index = simple_strtoul(s, nullptr, 10);
	len = s - name;
	strlcpy(earlycon->name, name, min(len + 1, sizeof(earlycon->name)));
	earlycon->data = &early_console_dev;

	if (port->iotype == UART_IOTYPE_MEM || port->iotype == UART_IOTYPE_MEM16 ||
	    port->iotype == UART_IOTYPE_MEM32 || port->iotype == UART_IOTYPE_MEM32BE)
		pr_info("%s%d at MMIO%s %pa (options '%s')\n", earlycon->name, earlycon->index,
			(port->iotype == UART_IOTYPE_MEM)     ? ""
			: (port->iotype == UART_IOTYPE_MEM16) ? "16"
			: (port->iotype == UART_IOTYPE_MEM32) ? "32"
							      : "32be",
			&port->mapbase, device->options);
	else
		pr_info("%s%d at I/O port 0x%lx (options '%s')\n", earlycon->name,
			earlycon->index, port->iobase, device->options);
}

/* Takes the address and options of NAME,OPTIONS; 0, or -EINVAL when not understood. */
static int __init parse_options(struct earlycon_device *device, char *options)
{
	struct uart_port *port = &device->port;
	unsigned char iotype;
	phys_addr_t addr;
	size_t length;

	if (uart_parse_earlycon(options, &iotype, &addr, &options))
		return -EINVAL;

	switch (iotype) {
	case UART_IOTYPE_MEM:
		port->mapbase = addr;
		break;
	case UART_IOTYPE_MEM16:
		port->regshift = 1;
		port->mapbase = addr;
		break;
	case UART_IOTYPE_MEM32:
	case UART_IOTYPE_MEM32BE:
		port->regshift = 2;
		port->mapbase = addr;
		break;
	case UART_IOTYPE_PORT:
		port->iobase = addr;
		break;
	default:
		return -EINVAL;
	}
	port->iotype = iotype;

	if (options) {
		device->baud = simple_strtoul(options, nullptr, 0);
		length = min(strcspn(options, " ") + 1, sizeof(device->options));
		strlcpy(device->options, options, length);
	}
	return 0;
}

/* Names the console, lets the driver fill its write, and registers it. */
static int __init earlycon_start(const struct earlycon_id *match, const char *options)
{
	int err;

	earlycon_init(&early_console_dev, match->name);
	err = match->setup(&early_console_dev, options);
	if (err < 0)
		return err;
	if (!early_console_dev.con->write)
		return -ENODEV;

	register_console(early_console_dev.con);
	return 0;
}

static int __init register_earlycon(char *buf, const struct earlycon_id *match)
{
	struct uart_port *port = &early_console_dev.port;

	/* An option text the address parser does not take goes to the driver. */
	if (buf && !parse_options(&early_console_dev, buf))
		buf = nullptr;

	spin_lock_init(&port->lock);
	port->uartclk = 1843200; /* 16 x 115200 */

	if (port->mapbase)
		port->membase = (unsigned char __iomem *)earlycon_map(port->mapbase);

	return earlycon_start(match, buf);
}

int __init setup_earlycon(char *buf)
{
	if (!buf || !buf[0])
		return -EINVAL;

	if (early_con.flags & CONSOLE_FLAG_ENABLED)
		return -EALREADY;

	for (const struct earlycon_id **p = __earlycon_table; p < __earlycon_table_end; p++) {
		const struct earlycon_id *match = *p;
		size_t len = strlen(match->name);

		if (strncmp(buf, match->name, len))
			continue;

		/* The name must end the text or be followed by a comma. */
		if (buf[len]) {
			if (buf[len] != ',')
				continue;
			return register_earlycon(buf + len + 1, match);
		}
		return register_earlycon(nullptr, match);
	}

	return -ENOENT;
}

/*
 * "earlycon": alone, the device tree's stdout-path decides; with a value,
 * that entry is started. An unknown name or a second early console is
 * ignored. Every "console=" option reaches this handler too.
 */
int __init param_setup_earlycon(char *buf)
{
	int err;

	/* A console already started by an earlier option is not an error. */
	if (!buf) {
		err = early_init_dt_scan_chosen_stdout();
		return err == -EALREADY ? 0 : err;
	}

	err = setup_earlycon(buf);
	if (err == -ENOENT || err == -EALREADY)
		return 0;
	return err;
}
early_param("earlycon", param_setup_earlycon);

/* A big-endian 32-bit property cell. */
static u32 __init dt_cell(const void *p)
{
	const u8 *b = (const u8 *)p;

	return (u32)b[0] << 24 | (u32)b[1] << 16 | (u32)b[2] << 8 | b[3];
}

int __init of_setup_earlycon(const struct earlycon_id *match, unsigned long node,
			     const char *options)
{
	struct uart_port *port = &early_console_dev.port;
	const void *val;
	bool big_endian;
	u64 addr;

	/*
	 * A "console=" option may already have started the early console;
	 * setting it up again would rewrite a registered console's port.
	 */
	if (early_con.flags & CONSOLE_FLAG_ENABLED)
		return -EALREADY;

	spin_lock_init(&port->lock);
	port->iotype = UART_IOTYPE_MEM;
	addr = of_flat_dt_translate_address(node);
	if (addr == OF_BAD_ADDR) {
		pr_warn("[%s] bad address\n", match->name);
		return -ENXIO;
	}
	port->mapbase = addr;

	val = of_get_flat_dt_prop(node, "reg-offset", nullptr);
	if (val)
		port->mapbase += dt_cell(val);
	port->membase = (unsigned char __iomem *)earlycon_map(port->mapbase);

	val = of_get_flat_dt_prop(node, "reg-shift", nullptr);
	if (val)
		port->regshift = dt_cell(val);
	big_endian = of_get_flat_dt_prop(node, "big-endian", nullptr) != nullptr;
	val = of_get_flat_dt_prop(node, "reg-io-width", nullptr);
	if (val) {
		switch (dt_cell(val)) {
		case 1:
			port->iotype = UART_IOTYPE_MEM;
			break;
		case 2:
			port->iotype = UART_IOTYPE_MEM16;
			break;
		case 4:
			port->iotype = big_endian ? UART_IOTYPE_MEM32BE : UART_IOTYPE_MEM32;
			break;
		default:
			pr_warn("[%s] unsupported reg-io-width\n", match->name);
			return -EINVAL;
		}
	}

	val = of_get_flat_dt_prop(node, "current-speed", nullptr);
	if (val)
		early_console_dev.baud = dt_cell(val);

	val = of_get_flat_dt_prop(node, "clock-frequency", nullptr);
	if (val)
		port->uartclk = dt_cell(val);

	if (options) {
		early_console_dev.baud = simple_strtoul(options, nullptr, 0);
		strlcpy(early_console_dev.options, options, sizeof(early_console_dev.options));
	}
	return earlycon_start(match, options);
}
