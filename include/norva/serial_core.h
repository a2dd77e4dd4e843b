/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The serial core: UART drivers, their ports, and the early consoles.
 *
 * A UART driver registers one uart_driver (uart_register_driver), which
 * becomes one TTY driver whose lines are its ports, and adds each probed
 * port, described by a uart_port whose ops are the driver's uart_ops, with
 * uart_add_one_port. The core keeps one uart_state per line (the line's TTY
 * port, its transmit ring and the reference count that keeps the port
 * attached) and runs every TTY operation, setting and ioctl on top of the
 * uart_ops. Drivers call back from their interrupt handlers with the port
 * lock held (uart_insert_char, uart_write_wakeup, uart_handle_*_change).
 *
 * Lock order: the global port_mutex (add and remove), then the line's port
 * mutex (the mutex of its TTY port), then the port lock (a spinlock taken
 * with interrupts off, also by interrupt handlers and console output).
 *
 * Early consoles print before any driver is probed: the "earlycon" boot
 * option or the device tree's chosen stdout-path selects an entry of the
 * early-console table, which the drivers fill at link time with
 * OF_EARLYCON_DECLARE / EARLYCON_DECLARE.
 */
#ifndef _NORVA_SERIAL_CORE_H
#define _NORVA_SERIAL_CORE_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/console.h>
#include <norva/jiffies.h>
#include <norva/spinlock.h>
#include <norva/tty.h>
#include <norva/tty_port.h>
#include <norva/types.h>
#include <norva/wait.h>
#include <uapi/norva/serial.h>

/* Register access methods (uart_port.iotype). */
#define UART_IOTYPE_PORT 0	 /* I/O ports at iobase */
#define UART_IOTYPE_HUB6 1	 /* HUB6 board at iobase, slot hub6 */
#define UART_IOTYPE_MEM 2	 /* 8-bit memory accesses at membase */
#define UART_IOTYPE_MEM32 3	 /* 32-bit little-endian */
#define UART_IOTYPE_MEM32BE 6	 /* 32-bit big-endian */
#define UART_IOTYPE_MEM16 7	 /* 16-bit */

/* Port flags the core gives meaning to (uart_port.flags). */
typedef u32 upf_t;
#define UPF_BREAK_SAK 0x0004u
#define UPF_SPEED_57600 0x0010u
#define UPF_SPEED_115200 0x0020u
#define UPF_SPEED_CUSTOM 0x0030u
#define UPF_AUTOPROBE_IRQ 0x0080u
#define UPF_SPEED_230400 0x1000u
#define UPF_SPEED_460800 0x1010u
#define UPF_SPEED_MASK 0x1030u
#define UPF_HARDPPS_CD 0x0800u /* carrier changes feed pulse-per-second */
#define UPF_LOW_LAT 0x2000u
#define UPF_HW_SOFTFLOW 0x400000u
#define UPF_KEEP_TYPE 0x8000000u
#define UPF_CONFIGURE_AT_ADD 0x10000000u
#define UPF_PINNED_PORT 0x20000000u
#define UPF_REMOVING 0x40000000u
#define UPF_USER_SETTABLE 0x3030u
#define UPF_ADMIN_SETTABLE 0x17FFFu

/* Status bits kept by the core (uart_port.status). */
typedef u32 upstat_t;
#define UPSTAT_CTS_FLOW 0x01u  /* hardware flow control requested */
#define UPSTAT_DCD_WATCH 0x02u /* carrier watched (CLOCAL clear) */
#define UPSTAT_HW_RTS 0x04u    /* the hardware drives RTS */
#define UPSTAT_HW_CTS 0x08u    /* the hardware stops on CTS itself */
#define UPSTAT_HW_XOFF 0x10u   /* the hardware sends XOFF/XON */
#define UPSTAT_FIFO_SYNC 0x20u /* throttle and unthrottle always reach the driver */

/* Modem-status changes are wanted: PPS on DCD, CTS flow control, or a watched carrier. */
#define UART_ENABLE_MS(port, cflag) \
	(((port)->flags & UPF_HARDPPS_CD) || ((cflag) & CRTSCTS) || !((cflag) & CLOCAL))

/* config_port flags. */
#define UART_PROBE_TYPE 0x1
#define UART_PROBE_IRQ 0x2

/* Power states given to the pm operation. */
enum uart_pm_state {
	UART_PM_STATE_ON = 0,
	UART_PM_STATE_OFF = 3,
	UART_PM_STATE_UNDEFINED = 4,
};

/* The port type of the AMBA UARTs. */
#define PORT_UNKNOWN 0
#define PORT_AMBA 32

/* Transmit wake-ups are batched: writers wake below this many pending. */
#define WAKEUP_CHARS 256

/* Size of the transmit ring: one page. */
#define UART_XMIT_SIZE 4096

/* A circular buffer: the producer writes at head, the consumer reads at tail. */
struct circ_buf {
	char *buf;
	int head;
	int tail;
};

#define CIRC_CNT(head, tail, size) (((head) - (tail)) & ((size)-1))
#define CIRC_SPACE(head, tail, size) CIRC_CNT((tail), ((head) + 1), (size))
/* Free space up to the end of the buffer, without wrapping. */
#define CIRC_SPACE_TO_END(head, tail, size)                          \
	({                                                           \
		int end_ = (size)-1 - (head);                        \
		int n_ = (end_ + (tail)) & ((size)-1);               \
		n_ <= end_ ? n_ : end_ + 1;                          \
	})

struct uart_port;
struct uart_state;
struct device;
struct attribute_group;
struct module;
struct seq_file;

/* Event counters, incremented by drivers under the port lock. */
struct uart_icount {
	u32 cts;
	u32 dsr;
	u32 rng;
	u32 dcd;
	u32 rx;
	u32 tx;
	u32 frame;
	u32 overrun;
	u32 parity;
	u32 brk;
	u32 buf_overrun;
};

/*
 * The driver's operations. "lock": called with the port lock held and
 * interrupts off; "mutex": with the port mutex held.
 */
struct uart_ops {
	unsigned int (*tx_empty)(struct uart_port *);		 /* TIOCSER_TEMT when drained */
	void (*set_mctrl)(struct uart_port *, unsigned int mctrl); /* lock */
	unsigned int (*get_mctrl)(struct uart_port *);		 /* lock */
	void (*stop_tx)(struct uart_port *);			 /* lock */
	void (*start_tx)(struct uart_port *);			 /* lock */
	void (*throttle)(struct uart_port *);
	void (*unthrottle)(struct uart_port *);
	void (*send_xchar)(struct uart_port *, char ch); /* optional */
	void (*stop_rx)(struct uart_port *);		 /* lock */
	void (*enable_ms)(struct uart_port *);		 /* optional; lock */
	void (*break_ctl)(struct uart_port *, int ctl);	 /* optional; mutex */
	int (*startup)(struct uart_port *);		 /* mutex */
	void (*shutdown)(struct uart_port *);		 /* mutex */
	void (*flush_buffer)(struct uart_port *);	 /* optional; lock */
	void (*set_termios)(struct uart_port *, struct ktermios *nw,
			    const struct ktermios *old); /* mutex */
	void (*set_ldisc)(struct uart_port *, struct ktermios *); /* optional */
	void (*pm)(struct uart_port *, unsigned int state, unsigned int oldstate);
	const char *(*type)(struct uart_port *);
	void (*release_port)(struct uart_port *);
	int (*request_port)(struct uart_port *);
	void (*config_port)(struct uart_port *, int flags);
	int (*verify_port)(struct uart_port *, struct serial_struct *);
	int (*ioctl)(struct uart_port *, unsigned int cmd, unsigned long arg);
};

/* One hardware port, owned by its driver, which fills it before uart_add_one_port. */
struct uart_port {
	spinlock_t lock;
	unsigned long iobase;
	unsigned char __iomem *membase;
	unsigned int (*serial_in)(struct uart_port *port, int offset);
	void (*serial_out)(struct uart_port *port, int offset, int value);
	void (*set_termios)(struct uart_port *port, struct ktermios *nw,
			    const struct ktermios *old);
	void (*set_ldisc)(struct uart_port *port, struct ktermios *nw);
	unsigned int (*get_mctrl)(struct uart_port *port);
	void (*set_mctrl)(struct uart_port *port, unsigned int mctrl);
	unsigned int (*get_divisor)(struct uart_port *port, unsigned int baud, unsigned int *frac);
	void (*set_divisor)(struct uart_port *port, unsigned int baud, unsigned int quot,
			    unsigned int quot_frac);
	int (*startup)(struct uart_port *port);
	void (*shutdown)(struct uart_port *port);
	void (*throttle)(struct uart_port *port);
	void (*unthrottle)(struct uart_port *port);
	int (*handle_irq)(struct uart_port *port);
	void (*pm)(struct uart_port *port, unsigned int state, unsigned int old);
	void (*handle_break)(struct uart_port *port);
	int (*rs485_config)(struct uart_port *port, struct serial_rs485 *rs485);
	unsigned int irq;
	unsigned long irqflags;
	unsigned int uartclk; /* input clock in Hz; base baud = uartclk / 16 */
	unsigned int fifosize;
	unsigned char x_char __guarded_by(lock); /* pending XON/XOFF, 0 when none */
	unsigned char regshift; /* register n lies at n << regshift */
	unsigned char iotype;	/* UART_IOTYPE_* */
	unsigned char quirks;
	unsigned int read_status_mask;
	unsigned int ignore_status_mask; /* statuses whose characters are dropped */
	struct uart_state *state;
	struct uart_icount icount __guarded_by(lock);
	struct console *cons;
	unsigned long sysrq; /* SysRq deadline after a console break, 0: none */
	unsigned int sysrq_ch;
	upf_t flags;
	upstat_t status;
	int hw_stopped __guarded_by(lock); /* software CTS flow control holds the transmitter */
	unsigned int mctrl __guarded_by(lock); /* outputs as last set */
	unsigned int timeout; /* ticks to send a full FIFO, plus 5 */
	unsigned int type; /* 0: unknown or absent */
	const struct uart_ops *ops;
	unsigned int custom_divisor;
	unsigned int line;
	unsigned int minor;
	phys_addr_t mapbase; /* physical register base */
	phys_addr_t mapsize;
	struct device *dev;
	unsigned char hub6;
	unsigned char suspended;
	const char *name;
	const struct attribute_group *attr_group;
	const struct attribute_group **tty_groups;
	struct serial_rs485 rs485;
	void *private_data;
};

/* One line of a driver. */
struct uart_state {
	struct tty_port port; /* its mutex is the port mutex */
	enum uart_pm_state pm_state;
	struct circ_buf xmit; /* the transmit ring, while the port is started */
	atomic_t refcount; /* 1 while registered, plus transient references */
	wait_queue_head_t remove_wait;
	struct uart_port *uart_port;
};

/* A UART driver: filled by the driver, registered once. */
struct uart_driver {
	struct module *owner;
	const char *driver_name;
	const char *dev_name;
	int major;
	int minor;
	int nr;
	struct console *cons;
	struct uart_state *state; /* nr states, made by uart_register_driver */
	struct tty_driver *tty_driver;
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

/* Registration. */
int uart_register_driver(struct uart_driver *drv);
void uart_unregister_driver(struct uart_driver *drv);
int uart_add_one_port(struct uart_driver *drv, struct uart_port *port);
int uart_remove_one_port(struct uart_driver *drv, struct uart_port *port);
/* 1 when both describe the same hardware. */
int uart_match_port(const struct uart_port *port1, const struct uart_port *port2);
/* Fills rs485 from the device's "rs485-*" properties. */
void uart_get_rs485_mode(struct device *dev, struct serial_rs485 *rs485);

/* Calls for drivers' interrupt handlers (port lock held). */
void uart_write_wakeup(struct uart_port *port);
void uart_insert_char(struct uart_port *port, unsigned int status, unsigned int overrun,
		      unsigned int ch, unsigned int flag) __requires(port->lock);
void uart_handle_dcd_change(struct uart_port *port, unsigned int status) __requires(port->lock);
void uart_handle_cts_change(struct uart_port *port, unsigned int status) __requires(port->lock);
/* 1: the break character is to be dropped. */
int uart_handle_break(struct uart_port *port);
/*
 * A character arriving within the window after a console break goes to
 * the SysRq handler; 1 when it was consumed.
 */
int uart_handle_sysrq_char(struct uart_port *port, unsigned int ch);

/* Settings. */
unsigned int uart_get_baud_rate(struct uart_port *port, struct ktermios *termios,
				const struct ktermios *old, unsigned int min, unsigned int max);
unsigned int uart_get_divisor(struct uart_port *port, unsigned int baud);
void uart_update_timeout(struct uart_port *port, unsigned int cflag, unsigned int baud);
int uart_suspend_port(struct uart_driver *drv, struct uart_port *port);
int uart_resume_port(struct uart_driver *drv, struct uart_port *port);

/* Consoles. */
/*
 * Writes count bytes with putchar, sending CR before every LF. Takes no
 * lock: the console's write does.
 */
void uart_console_write(struct uart_port *port, const char *s, unsigned int count,
			void (*putchar)(struct uart_port *, int));
/* Reads "BAUD[PARITY[BITS[FLOW]]]"; outputs not given keep their values. */
void uart_parse_options(const char *options, int *baud, int *parity, int *bits, int *flow);
/* Programs a console port; always 0. */
int uart_set_options(struct uart_port *port, struct console *co, int baud, int parity,
		     int bits, int flow);
/* The device operation of UART consoles: co->data is the uart_driver. */
struct tty_driver *uart_console_device(struct console *co, int *index);
/* Chooses the console's port among nr ports; co->index == nr when none qualifies. */
struct uart_port *uart_get_console(struct uart_port *ports, int nr, struct console *co);

/* Splits "mmio,ADDR[,OPTIONS]" and its kin; 0 or -EINVAL (nothing set). */
int uart_parse_earlycon(char *p, unsigned char *iotype, phys_addr_t *addr, char **options);

/* Starts the early console from "NAME[,OPTIONS]": 0, -EINVAL, -EALREADY, -ENOENT, -ENODEV. */
int setup_earlycon(char *buf);

/* Starts the early console on a device-tree node (the chosen stdout-path). */
int of_setup_earlycon(const struct earlycon_id *match, unsigned long node, const char *options);

/* The link-time table of early-console entries (pointers, in link order). */
extern const struct earlycon_id *__earlycon_table[];
extern const struct earlycon_id *__earlycon_table_end[];

__END_DECLS

/* Characters pending in the ring, and whether it is empty. */
static inline int uart_circ_chars_pending(const struct circ_buf *circ)
{
	return CIRC_CNT(circ->head, circ->tail, UART_XMIT_SIZE);
}

static inline bool uart_circ_empty(const struct circ_buf *circ)
{
	return circ->head == circ->tail;
}

static inline void uart_circ_clear(struct circ_buf *circ)
{
	circ->head = circ->tail = 0;
}

/* The port is its driver's console line. */
static inline bool uart_console(const struct uart_port *port)
{
	return port->cons && port->cons->index == (short)port->line;
}

/* Software CTS flow control: requested, and not done by the hardware. */
static inline bool uart_softcts_mode(const struct uart_port *port)
{
	upstat_t mask = UPSTAT_CTS_FLOW | UPSTAT_HW_CTS;

	return (port->status & mask) == UPSTAT_CTS_FLOW;
}

/* The transmitter is held: the terminal is stopped, or by software CTS. */
static inline int uart_tx_stopped(struct uart_port *port) __no_thread_safety_analysis
{
	/* The port lock serialises with the terminal's start and stop. */
	struct tty_struct *tty = port->state->port.tty;

	if ((tty && tty->stopped) || port->hw_stopped)
		return 1;
	return 0;
}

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
