/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Terminal drivers.
 *
 * A driver allocates a tty_driver for its lines (tty_alloc_driver), gives
 * it a tty_operations table and registers it; the core then maps its device
 * numbers (major:minor_start .. + num) to lines, creates the lines'
 * character devices and class devices, and calls the driver's operations.
 * An absent slot in tty_operations means the operation is not supported.
 */
#ifndef _NORVA_TTY_DRIVER_H
#define _NORVA_TTY_DRIVER_H

#include <norva/compiler.h>
#include <norva/err.h>
#include <norva/kref.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/types.h>
#include <uapi/norva/termbits.h>

struct tty_struct;
struct tty_driver;
struct tty_port;
struct file;
struct module;
struct cdev;
struct device;
struct attribute_group;
struct proc_dir_entry;
struct seq_file;
struct serial_icounter_struct;

/* Terminal settings: the termios2 record with the kernel's names. */
struct ktermios {
	tcflag_t c_iflag;
	tcflag_t c_oflag;
	tcflag_t c_cflag;
	tcflag_t c_lflag;
	cc_t c_line;
	cc_t c_cc[NCCS];
	speed_t c_ispeed;
	speed_t c_ospeed;
};
static_assert(sizeof(struct ktermios) == sizeof(struct termios2), "ktermios is termios2");

struct tty_operations {
	struct tty_struct *(*lookup)(struct tty_driver *driver, struct file *filp, int idx);
	int (*install)(struct tty_driver *driver, struct tty_struct *tty);
	void (*remove)(struct tty_driver *driver, struct tty_struct *tty);
	int (*open)(struct tty_struct *tty, struct file *filp);
	void (*close)(struct tty_struct *tty, struct file *filp);
	void (*shutdown)(struct tty_struct *tty);
	void (*cleanup)(struct tty_struct *tty);
	int (*write)(struct tty_struct *tty, const unsigned char *buf, int count);
	int (*put_char)(struct tty_struct *tty, unsigned char ch);
	void (*flush_chars)(struct tty_struct *tty);
	int (*write_room)(struct tty_struct *tty);
	int (*chars_in_buffer)(struct tty_struct *tty);
	int (*ioctl)(struct tty_struct *tty, unsigned int cmd, unsigned long arg);
	long (*compat_ioctl)(struct tty_struct *tty, unsigned int cmd, unsigned long arg);
	void (*set_termios)(struct tty_struct *tty, struct ktermios *old);
	void (*throttle)(struct tty_struct *tty);
	void (*unthrottle)(struct tty_struct *tty);
	void (*stop)(struct tty_struct *tty);
	void (*start)(struct tty_struct *tty);
	void (*hangup)(struct tty_struct *tty);
	int (*break_ctl)(struct tty_struct *tty, int state);
	void (*flush_buffer)(struct tty_struct *tty);
	void (*set_ldisc)(struct tty_struct *tty);
	void (*wait_until_sent)(struct tty_struct *tty, int timeout);
	void (*send_xchar)(struct tty_struct *tty, char ch);
	int (*tiocmget)(struct tty_struct *tty);
	int (*tiocmset)(struct tty_struct *tty, unsigned int set, unsigned int clear);
	int (*resize)(struct tty_struct *tty, struct winsize *ws);
	int (*set_termiox)(struct tty_struct *tty, struct termiox *tnew);
	int (*get_icount)(struct tty_struct *tty, struct serial_icounter_struct *icount);
	void (*show_fdinfo)(struct tty_struct *tty, struct seq_file *m);
	int (*proc_show)(struct seq_file *m, void *v);
};

#define TTY_DRIVER_MAGIC 0x5402

/* tty_driver.flags */
#define TTY_DRV_INSTALLED 0x0001
#define TTY_DRV_RESET_TERMIOS 0x0002
#define TTY_DRV_REAL_RAW 0x0004
#define TTY_DRV_DYNAMIC_DEV 0x0008
#define TTY_DRV_DEVPTS_MEM 0x0010
#define TTY_DRV_HARDWARE_BREAK 0x0020
#define TTY_DRV_DYNAMIC_ALLOC 0x0040
#define TTY_DRV_UNNUMBERED_NODE 0x0080

/* tty_driver.type */
#define TTY_DRV_TYPE_SYSTEM 0x0001
#define TTY_DRV_TYPE_CONSOLE 0x0002
#define TTY_DRV_TYPE_SERIAL 0x0003
#define TTY_DRV_TYPE_PTY 0x0004

/* tty_driver.subtype */
#define SERIAL_SUBTYPE_NORMAL 1
#define PTY_SUBTYPE_MASTER 0x0001
#define PTY_SUBTYPE_SLAVE 0x0002

__BEGIN_DECLS
/* Guards tty_drivers, every driver's ttys table, terminal installation and final release. */
extern struct mutex tty_mutex;
__END_DECLS

struct tty_driver {
	int magic;
	struct kref kref;
	struct cdev **cdevs; /* one per line; one entry for TTY_DRV_DYNAMIC_ALLOC */
	struct module *owner;
	const char *driver_name;
	const char *name; /* node-name prefix */
	int name_base;
	int major; /* 0: allocated at registration */
	int minor_start;
	unsigned int num; /* lines */
	short type;
	short subtype;
	struct ktermios init_termios;
	unsigned long flags; /* TTY_DRV_* */
	struct proc_dir_entry *proc_entry;
	struct tty_driver *other; /* the pty peer driver */
	/* Live terminal of each line (non-counting), NULL for TTY_DRV_DEVPTS_MEM. */
	struct tty_struct **ttys __pt_guarded_by(tty_mutex);
	struct tty_port **ports; /* NULL for TTY_DRV_DYNAMIC_ALLOC */
	struct ktermios **termios; /* settings saved at last close; NULL for DEVPTS_MEM */
	void *driver_state;
	const struct tty_operations *ops;
	struct list_head tty_drivers;
};

__BEGIN_DECLS

extern struct list_head tty_drivers;
extern struct ktermios tty_std_termios;

/* A driver of lines lines, or an error pointer (-EINVAL, -ENOMEM). */
struct tty_driver *__tty_alloc_driver(unsigned int lines, struct module *owner,
				      unsigned long flags);
void tty_set_operations(struct tty_driver *driver, const struct tty_operations *op);
int tty_register_driver(struct tty_driver *driver);
int tty_unregister_driver(struct tty_driver *driver);
void tty_driver_kref_put(struct tty_driver *driver);
void put_tty_driver(struct tty_driver *driver);

struct device *tty_register_device(struct tty_driver *driver, unsigned index,
				   struct device *device);
struct device *tty_register_device_attr(struct tty_driver *driver, unsigned index,
					struct device *device, void *drvdata,
					const struct attribute_group **attr_grp);
void tty_unregister_device(struct tty_driver *driver, unsigned index);

/* The driver for a device number with a new reference; caller holds tty_mutex. */
struct tty_driver *tty_lookup_driver(dev_t device, struct file *filp, int *index)
	__requires(tty_mutex);
/* "ttyS1" to its device number: 0, -EINVAL or -ENODEV. */
int tty_dev_name_to_number(const char *name, dev_t *number);
/* Formats the node name of a line; returns its length. */
ssize_t tty_line_name(struct tty_driver *driver, int index, char *p);

__END_DECLS

#define tty_alloc_driver(lines, flags) __tty_alloc_driver(lines, nullptr, flags)
#define alloc_tty_driver(lines) __tty_alloc_driver(lines, nullptr, 0)

static inline struct tty_driver *tty_driver_kref_get(struct tty_driver *d)
{
	kref_get(&d->kref);
	return d;
}

#endif /* _NORVA_TTY_DRIVER_H */
