// SPDX-License-Identifier: GPL-2.0
/*
 * The services a serial line uses, done simply for the serial tests: one
 * task that never sleeps, a terminal driver that is a record, a port open
 * that runs activate, flip-buffer insertions counted against a settable
 * room and logged, the speed encoding of the settings (exact speed codes,
 * else BOTHER), pages from the slab, and console registration recorded.
 */
#include <norva/bug.h>
#include <norva/console.h>
#include <norva/delay.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/gfp.h>
#include <norva/irq.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/serial_core.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>
#include <asm/page.h>

#include "../../../drivers/tty/serial/serial_internal.h"
#include "services.h"

extern "C" {

char sx_log_buf[4096];
bool sx_privileged;
int sx_register_result;
int sx_device_result;
int sx_flip_room;
struct console *sx_console;

void sx_log(const char *fmt, ...)
{
	size_t n = strlen(sx_log_buf);
	va_list args;

	va_start(args, fmt);
	vsnprintf(sx_log_buf + n, sizeof(sx_log_buf) - n, fmt, args);
	va_end(args);
}

/* ---------------------------------------------------------------------- */
/* One task that never sleeps: nothing in these tests waits. */

union thread_union init_thread_union;
static struct task_struct sx_task;
struct task_struct *get_current(void) { return &sx_task; }
void schedule(void) { BUG(); }
int wake_up_process(struct task_struct *tsk) { return 0; }
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags) { return 0; }
int _cond_resched(void) { return 0; }
unsigned long msleep_interruptible(unsigned int msecs) { BUG(); }
int nr_irqs = 64;

/* ---------------------------------------------------------------------- */
/* The services of the terminal layer, done simply. */

struct ktermios tty_std_termios = {
	.c_iflag = ICRNL | IXON,
	.c_oflag = OPOST | ONLCR,
	.c_cflag = B38400 | CS8 | CREAD | HUPCL,
	.c_lflag = ISIG | ICANON | ECHO,
	.c_ispeed = 38400,
	.c_ospeed = 38400,
};

bool capable(int cap) { return sx_privileged; }

struct tty_driver *__tty_alloc_driver(unsigned int lines, struct module *owner, unsigned long flags)
{
	struct tty_driver *d = (struct tty_driver *)kzalloc(sizeof(*d), GFP_KERNEL);

	if (!d)
		return (struct tty_driver *)ERR_PTR(-ENOMEM);
	d->num = lines;
	return d;
}
void tty_set_operations(struct tty_driver *driver, const struct tty_operations *op) { driver->ops = op; }
int tty_register_driver(struct tty_driver *driver) { return sx_register_result; }
int tty_unregister_driver(struct tty_driver *driver) { return 0; }
void tty_driver_kref_put(struct tty_driver *driver) { kfree(driver); }
int tty_standard_install(struct tty_driver *driver, struct tty_struct *tty) { return 0; }
void tty_kref_put(struct tty_struct *tty) {}
void tty_hangup(struct tty_struct *tty) {}
void tty_vhangup(struct tty_struct *tty) {}
void do_SAK(struct tty_struct *tty) {}
void handle_sysrq(int key) { sx_log("sysrq:%c ", key); }
const char *tty_name(const struct tty_struct *tty) { return tty ? tty->name : "NULL tty"; }
struct tty_ldisc *tty_ldisc_ref(struct tty_struct *tty) { return nullptr; }
void tty_ldisc_deref(struct tty_ldisc *ld) {}

void tty_port_init(struct tty_port *port)
{
	memset(port, 0, sizeof(*port));
	spin_lock_init(&port->lock);
	mutex_init(&port->mutex);
	init_waitqueue_head(&port->open_wait);
	init_waitqueue_head(&port->delta_msr_wait);
	/* An empty chunk: every insertion goes to __tty_insert_flip_char. */
	port->buf.tail = &port->buf.sentinel;
	port->close_delay = HZ / 2;
	port->closing_wait = 30 * HZ;
}
void tty_port_destroy(struct tty_port *port) {}
void tty_port_link_device(struct tty_port *port, struct tty_driver *driver, unsigned index) {}

struct device sx_line_device;

struct device *tty_port_register_device_attr_serdev(struct tty_port *port, struct tty_driver *driver,
						    unsigned index, struct device *device,
						    void *drvdata, const struct attribute_group **attr_grp)
{
	if (sx_device_result)
		return (struct device *)ERR_PTR(sx_device_result);
	dev_set_drvdata(&sx_line_device, drvdata);
	return &sx_line_device;
}
void tty_port_unregister_device(struct tty_port *port, struct tty_driver *driver, unsigned index) {}

/* Counts the open; the first one activates the port. */
int tty_port_open(struct tty_port *port, struct tty_struct *tty, struct file *filp)
	__no_thread_safety_analysis
{
	spin_lock_irq(&port->lock);
	port->count++;
	spin_unlock_irq(&port->lock);
	if (tty_port_initialized(port))
		return 0;
	mutex_lock(&port->mutex);
	int ret = port->ops->activate(port, tty);
	if (ret == 0)
		set_bit(PORT_IFLAG_INITIALIZED, &port->iflags);
	mutex_unlock(&port->mutex);
	return ret;
}
void tty_port_close(struct tty_port *port, struct tty_struct *tty, struct file *filp) {}
void tty_port_tty_wakeup(struct tty_port *port) { sx_log("wakeup "); }
struct tty_struct *tty_port_tty_get(struct tty_port *port) { return nullptr; }
void tty_port_tty_set(struct tty_port *port, struct tty_struct *tty) {}

/* A flip buffer with sx_flip_room places left. */
int __tty_insert_flip_char(struct tty_port *port, unsigned char ch, char flag)
{
	if (sx_flip_room == 0)
		return 0;
	sx_flip_room--;
	sx_log("rx:%02x/%d ", ch, flag);
	return 1;
}
void tty_flip_buffer_push(struct tty_port *port) {}

/* Speed codes: exact rates only, anything else as BOTHER with the rate itself. */
static const speed_t sx_rates[] = {0,	  50,	 75,	 110,	 134,	  150,	   200,	    300,
				   600,	  1200,	 1800,	 2400,	 4800,	  9600,	   19200,   38400,
				   57600, 115200, 230400, 460800, 500000, 576000, 921600, 1000000};
static const unsigned int sx_codes[] = {B0,	B50,	 B75,	  B110,	   B134,    B150,
					B200,	B300,	 B600,	  B1200,   B1800,   B2400,
					B4800,	B9600,	 B19200,  B38400,  B57600,  B115200,
					B230400, B460800, B500000, B576000, B921600, B1000000};

speed_t tty_termios_baud_rate(const struct ktermios *termios)
{
	unsigned int cbaud = termios->c_cflag & CBAUD;

	if (cbaud == BOTHER)
		return termios->c_ospeed;
	for (unsigned int i = 0; i < ARRAY_SIZE(sx_codes); i++)
		if (sx_codes[i] == cbaud)
			return sx_rates[i];
	return 0;
}

void tty_termios_encode_baud_rate(struct ktermios *termios, speed_t ibaud, speed_t obaud)
{
	termios->c_ispeed = ibaud;
	termios->c_ospeed = obaud;
	termios->c_cflag &= ~(CBAUD | CIBAUD);
	for (unsigned int i = 0; i < ARRAY_SIZE(sx_rates); i++) {
		if (sx_rates[i] == obaud) {
			termios->c_cflag |= sx_codes[i];
			return;
		}
	}
	termios->c_cflag |= BOTHER;
}

/* The page allocator, the device model and the proc file, simply. */
unsigned long get_zeroed_page(gfp_t gfp_mask) { return (unsigned long)kzalloc(PAGE_SIZE, gfp_mask); }
void free_pages(unsigned long addr, unsigned int order) { kfree((void *)addr); }
int device_set_wakeup_capable(struct device *dev, bool capable) { return 0; }
bool device_property_present(struct device *dev, const char *propname) { return false; }
int device_property_read_u32_array(struct device *dev, const char *propname, u32 *val, size_t nval)
{
	return -EINVAL;
}
bool of_console_check(struct device_node *dn, char *name, int index) { return false; }
void register_console(struct console *co)
{
	/* As printk does when no console was chosen: the first that starts. */
	sx_console = co;
	if (co->index < 0)
		co->index = 0;
	if (!co->setup || co->setup(co, nullptr) == 0)
		co->flags |= CONSOLE_FLAG_ENABLED;
}
int unregister_console(struct console *co)
{
	co->flags &= ~CONSOLE_FLAG_ENABLED;
	sx_console = nullptr;
	return 0;
}
void synchronize_irq(unsigned int irq) {}
void _dev_err(const struct device *dev, const char *fmt, ...) { sx_log("dev_err "); }
void _dev_alert(const struct device *dev, const char *fmt, ...) { sx_log("dev_alert "); }
void _dev_notice(const struct device *dev, const char *fmt, ...) { sx_log("dev_notice "); }
/* The proc file's text goes into the seq_file's buffer, as seq_printf does. */
void seq_printf(struct seq_file *m, const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	m->count += vsnprintf(m->buf + m->count, m->size - m->count, fmt, args);
	va_end(args);
	if (m->count > m->size)
		m->count = m->size;
}
void seq_puts(struct seq_file *m, const char *s) { seq_printf(m, "%s", s); }
void seq_putc(struct seq_file *m, char c) { seq_printf(m, "%c", c); }

} /* extern "C" */
