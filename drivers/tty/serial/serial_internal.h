/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the serial core's files share: port references, power states,
 * start-up and shut-down of a line, the application of settings, and the
 * operation tables installed at driver registration.
 */
#ifndef _DRIVERS_TTY_SERIAL_INTERNAL_H
#define _DRIVERS_TTY_SERIAL_INTERNAL_H

#include <norva/bitops.h>
#include <norva/guard.h>
#include <norva/serial_core.h>
#include <norva/tty.h>

#include "pending_serial.h"

/* The serial state the TTY port's iflags carry. */
static inline void uart_tport_set(struct tty_port *port, int bit, bool on)
{
	if (on)
		set_bit(bit, &port->iflags);
	else
		clear_bit(bit, &port->iflags);
}
#define tty_port_set_initialized(port, on) uart_tport_set(port, PORT_IFLAG_INITIALIZED, on)
#define tty_port_set_suspended(port, on) uart_tport_set(port, PORT_IFLAG_SUSPENDED, on)
#define tty_port_set_active(port, on) uart_tport_set(port, PORT_IFLAG_ACTIVE, on)
#define tty_port_suspended(port) test_bit(PORT_IFLAG_SUSPENDED, &(port)->iflags)

/* Reads, writes and most ioctls fail with -EIO. */
static inline bool uart_tty_io_error(struct tty_struct *tty)
{
	return test_bit(TTY_FLAG_IO_ERROR, &tty->flags);
}

/*
 * A reference to the attached port for use outside the port mutex: NULL
 * when no port is attached (refcount already 0). uart_port_deref wakes the
 * remover when the last reference goes.
 */
struct uart_port *uart_port_ref(struct uart_state *state);
void uart_port_deref(struct uart_port *uport);

/* The attached port under the port mutex, or NULL. */
static inline struct uart_port *uart_port_check(struct uart_state *state)
{
	return state->uart_port;
}

/* Gives the port power state pm_state (calls the driver's pm on a change). */
void uart_change_pm(struct uart_state *state, enum uart_pm_state pm_state);

/* Sets and clears modem-control outputs; set_mctrl only on a change. */
void uart_update_mctrl(struct uart_port *port, unsigned int set, unsigned int clear);
#define uart_set_mctrl(port, set) uart_update_mctrl(port, set, 0)
#define uart_clear_mctrl(port, clear) uart_update_mctrl(port, 0, clear)

/* Raises or lowers DTR and RTS, following the RS485 rules. */
void uart_port_dtr_rts(struct uart_port *uport, int raise);

/* Starts a line (port mutex held): 0, 1 (nothing to start) or an error. */
int uart_startup(struct tty_struct *tty, struct uart_state *state, int init_hw);
/* Shuts a line down (port mutex held); tty may be NULL. */
void uart_shutdown(struct tty_struct *tty, struct uart_state *state);
/* Applies the terminal's settings to the port (port mutex held). */
void uart_change_speed(struct tty_struct *tty, struct uart_state *state,
		       const struct ktermios *old_termios);
/* Starts the transmitter unless it is held; port lock held. */
void __uart_start(struct tty_struct *tty);
/* Empties the transmit ring and wakes writers. */
void uart_flush_buffer(struct tty_struct *tty);

/* The line's snapshot; -ENODEV (record zero) without an attached port. */
int uart_get_info(struct tty_port *port, struct serial_struct *retinfo);

/* TTY operations defined in the settings file. */
void uart_set_termios(struct tty_struct *tty, struct ktermios *old_termios);
void uart_set_ldisc(struct tty_struct *tty);
int uart_ioctl(struct tty_struct *tty, unsigned int cmd, unsigned long arg);

/* The driver's proc file. */
int uart_proc_show(struct seq_file *m, void *v);

/* The TTY operations and TTY-port operations of every serial line. */
extern const struct tty_operations uart_ops;
extern const struct tty_port_operations uart_port_ops;

/* The core's sysfs attribute group of every line. */
extern const struct attribute_group tty_dev_attr_group;

/* The port type's name, "unknown" when the driver gives none. */
const char *uart_type(struct uart_port *port);

#endif /* _DRIVERS_TTY_SERIAL_INTERNAL_H */
