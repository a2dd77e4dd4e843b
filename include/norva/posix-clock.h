/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Dynamic POSIX clocks: a clock a driver creates at run time behind a
 * character device. User space opens the device and names the clock by
 * the descriptor, as the clock ID ((~fd) << 3) | 3. Every operation holds
 * the clock's rwsem for reading; unregistration takes it for writing and
 * leaves a zombie whose calls fail with -ENODEV until the last file goes.
 */
#ifndef _NORVA_POSIX_CLOCK_H
#define _NORVA_POSIX_CLOCK_H

#include <norva/cdev.h>
#include <norva/compiler.h>
#include <norva/poll.h>
#include <norva/rwsem.h>
#include <norva/time64.h>
#include <norva/types.h>

struct posix_clock;
struct device;
struct file;
struct module;
struct timex;

/* The driver's operations; any may be NULL. */
struct posix_clock_operations {
	struct module *owner;
	int (*clock_adjtime)(struct posix_clock *pc, struct timex *tx);
	int (*clock_gettime)(struct posix_clock *pc, struct timespec64 *ts);
	int (*clock_getres)(struct posix_clock *pc, struct timespec64 *ts);
	int (*clock_settime)(struct posix_clock *pc, const struct timespec64 *ts);
	long (*ioctl)(struct posix_clock *pc, unsigned int cmd, unsigned long arg);
	int (*open)(struct posix_clock *pc, fmode_t f_mode);
	__poll_t (*poll)(struct posix_clock *pc, struct file *file, poll_table *wait);
	int (*release)(struct posix_clock *pc);
	ssize_t (*read)(struct posix_clock *pc, unsigned int flags, char __user *buf, size_t cnt);
};

/* Embedded in the driver's clock object, which lives until dev's last reference goes. */
struct posix_clock {
	struct posix_clock_operations ops;
	struct cdev cdev;
	struct device *dev;
	struct rw_semaphore rwsem;
	bool zombie; /* unregistered (rwsem) */
};

__BEGIN_DECLS
/* Adds the clock's character device with dev, whose reference the clock takes over: 0 or an error. */
int posix_clock_register(struct posix_clock *clk, struct device *dev);
/* Removes the device; open files see a zombie, and dev's reference is dropped. */
void posix_clock_unregister(struct posix_clock *clk);
__END_DECLS

#endif /* _NORVA_POSIX_CLOCK_H */
