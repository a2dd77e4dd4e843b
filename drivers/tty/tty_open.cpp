// SPDX-License-Identifier: GPL-2.0
/*
 * Opening and releasing terminals.
 *
 * The first open of a line creates its tty_struct (tty_init_dev, under
 * tty_mutex), installs it in the driver and opens its line discipline;
 * later opens reopen the live terminal (tty_reopen). Every open counts one
 * in tty->count and attaches a tty_file_private to tty_files. The release
 * that brings the count of both sides of a pair to 0 takes the terminal out
 * of the driver (release_tty); the memory goes with the last reference, in
 * work on the system queue.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/kdev_t.h>
#include <norva/module.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/rwlock.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>
#include <norva/workqueue.h>
#include <uapi/norva/eventpoll.h>
#include <norva/fcntl.h>
#include <uapi/norva/fcntl.h>

#include "tty_core.h"

/* At most 10 messages per 5 seconds for each of this file's warnings. */
#define TTY_RATELIMIT_INTERVAL (5 * HZ)
#define TTY_RATELIMIT_BURST 10

/* The longest step of the release's wait for sleepers before it waits without limit. */
#define TTY_RELEASE_WAIT_MAX (120 * HZ)

int tty_alloc_file(struct file *file)
{
	struct tty_file_private *priv =
		(struct tty_file_private *)kmalloc(sizeof(*priv), GFP_KERNEL);

	if (!priv)
		return -ENOMEM;
	file->private_data = priv;
	return 0;
}

void tty_add_file(struct tty_struct *tty, struct file *file)
{
	struct tty_file_private *priv = (struct tty_file_private *)file->private_data;

	priv->tty = tty;
	priv->file = file;

	nv::guard<spinlock_t> g(&tty->files_lock);
	list_add(&priv->list, &tty->tty_files);
}

void tty_free_file(struct file *file)
{
	struct tty_file_private *priv = (struct tty_file_private *)file->private_data;

	file->private_data = nullptr;
	kfree(priv);
}

static void tty_del_file(struct file *file)
{
	struct tty_file_private *priv = (struct tty_file_private *)file->private_data;
	struct tty_struct *tty = priv->tty;

	{
		nv::guard<spinlock_t> g(&tty->files_lock);
		list_del(&priv->list);
	}
	tty_free_file(file);
}

int check_tty_count(struct tty_struct *tty, const char *routine)
{
	struct list_head *p;
	int count = 0, kopen_count = 0;

	{
		nv::guard<spinlock_t> g(&tty->files_lock);
		list_for_each(p, &tty->tty_files)
			count++;
	}
	if (tty->driver->type == TTY_DRV_TYPE_PTY && tty->driver->subtype == PTY_SUBTYPE_SLAVE &&
	    tty->link && tty->link->count)
		count++;
	if (tty_port_kopened(tty->port))
		kopen_count++;
	if (tty->count != (count + kopen_count)) {
		pr_warn("%s %s: %s: tty->count(%d) != (#fd's(%d) + #kopen's(%d))\n",
			tty_driver_name(tty), tty_name(tty), routine, tty->count, count, kopen_count);
		return count + kopen_count;
	}
	return 0;
}

static void free_tty_struct(struct tty_struct *tty)
{
	tty_ldisc_deinit(tty);
	put_device(tty->dev);
	kfree(tty->write_buf);
	tty->magic = (int)TTY_MAGIC_FREED;
	kfree(tty);
}

struct tty_struct *alloc_tty_struct(struct tty_driver *driver, int idx)
{
	struct tty_struct *tty = (struct tty_struct *)kzalloc(sizeof(*tty), GFP_KERNEL);

	if (!tty)
		return nullptr;

	kref_init(&tty->kref);
	tty->magic = TTY_MAGIC;
	if (tty_ldisc_init(tty)) {
		kfree(tty);
		return nullptr;
	}
	/* Zeroed: no session, no process group. */
	mutex_init(&tty->legacy_mutex);
	mutex_init(&tty->throttle_mutex);
	init_rwsem(&tty->termios_rwsem);
	mutex_init(&tty->winsize_mutex);
	init_ldsem(&tty->ldisc_sem);
	init_waitqueue_head(&tty->write_wait);
	init_waitqueue_head(&tty->read_wait);
	INIT_WORK(&tty->hangup_work, do_tty_hangup);
	mutex_init(&tty->atomic_write_lock);
	spin_lock_init(&tty->ctrl_lock);
	spin_lock_init(&tty->flow_lock);
	spin_lock_init(&tty->files_lock);
	INIT_LIST_HEAD(&tty->tty_files);
	INIT_WORK(&tty->SAK_work, do_SAK_work);

	tty->driver = driver;
	tty->ops = driver->ops;
	tty->index = idx;
	tty_line_name(driver, idx, tty->name);
	tty->dev = tty_get_device(tty);
	return tty;
}

void tty_init_termios(struct tty_struct *tty)
{
	struct ktermios *tp;
	int idx = tty->index;

	if (tty->driver->flags & TTY_DRV_RESET_TERMIOS) {
		tty->termios = tty->driver->init_termios;
	} else {
		/* Settings kept from the line's last close; the discipline restarts as the driver's. */
		tp = tty->driver->termios[idx];
		if (tp != nullptr) {
			tty->termios = *tp;
			tty->termios.c_line = tty->driver->init_termios.c_line;
		} else {
			tty->termios = tty->driver->init_termios;
		}
	}
	tty->termios.c_ispeed = tty_termios_input_baud_rate(&tty->termios);
	tty->termios.c_ospeed = tty_termios_baud_rate(&tty->termios);
}
EXPORT_SYMBOL_GPL(tty_init_termios);

/* Called through the driver's install slot from tty_init_dev, which holds tty_mutex. */
int tty_standard_install(struct tty_driver *driver, struct tty_struct *tty)
	__no_thread_safety_analysis
{
	tty_init_termios(tty);
	tty_driver_kref_get(driver);
	tty->count++;
	driver->ttys[tty->index] = tty;
	return 0;
}
EXPORT_SYMBOL_GPL(tty_standard_install);

static int tty_driver_install_tty(struct tty_driver *driver, struct tty_struct *tty)
{
	return driver->ops->install ? driver->ops->install(driver, tty)
				    : tty_standard_install(driver, tty);
}

static void tty_driver_remove_tty(struct tty_driver *driver, struct tty_struct *tty)
	__requires(tty_mutex)
{
	if (driver->ops->remove)
		driver->ops->remove(driver, tty);
	else
		driver->ttys[tty->index] = nullptr;
}

/* An existing terminal of the line, with a reference; NULL if there is none. */
static struct tty_struct *tty_driver_lookup_tty(struct tty_driver *driver, struct file *file,
						int idx) __requires(tty_mutex)
{
	struct tty_struct *tty;

	if (driver->ops->lookup) {
		if (!file)
			tty = (struct tty_struct *)ERR_PTR(-EIO);
		else
			tty = driver->ops->lookup(driver, file, idx);
	} else {
		tty = driver->ttys[idx];
	}
	if (!IS_ERR(tty))
		tty_kref_get(tty);
	return tty;
}

void tty_save_termios(struct tty_struct *tty)
{
	struct ktermios *tp;
	int idx = tty->index;

	if (tty->driver->flags & TTY_DRV_RESET_TERMIOS)
		return;

	tp = tty->driver->termios[idx];
	if (tp == nullptr) {
		tp = (struct ktermios *)kmalloc(sizeof(*tp), GFP_KERNEL);
		if (tp == nullptr)
			return;
		tty->driver->termios[idx] = tp;
	}
	*tp = tty->termios;
}
EXPORT_SYMBOL_GPL(tty_save_termios);

/* The final free, always in work: the driver's cleanup, references, memory. */
static void release_one_tty(struct work_struct *work)
{
	struct tty_struct *tty = container_of(work, struct tty_struct, hangup_work);
	struct tty_driver *driver = tty->driver;
	struct module *owner = driver->owner;

	if (tty->ops->cleanup)
		tty->ops->cleanup(tty);

	tty->magic = 0;
	tty_driver_kref_put(driver);
	module_ref_put(owner);

	{
		nv::guard<spinlock_t> g(&tty->files_lock);
		list_del_init(&tty->tty_files);
	}

	{
		/* Nobody else can reach the terminal any more. */
		nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);
		put_pid(tty->pgrp);
		put_pid(tty->session);
		tty->pgrp = nullptr;
		tty->session = nullptr;
	}
	free_tty_struct(tty);
}

static void queue_release_one_tty(struct kref *kref)
{
	struct tty_struct *tty = container_of(kref, struct tty_struct, kref);

	/* The hangup work is done with by now: reuse it for the free. */
	INIT_WORK(&tty->hangup_work, release_one_tty);
	schedule_work(&tty->hangup_work);
}

void tty_kref_put(struct tty_struct *tty)
{
	if (tty)
		kref_put(&tty->kref, queue_release_one_tty);
}
EXPORT_SYMBOL(tty_kref_put);

/* Takes the terminal (and its link) out of the driver, under tty_mutex. */
static void release_tty(struct tty_struct *tty, int idx) __requires(tty_mutex)
{
	WARN_ON(tty->index != idx);
	WARN_ON(!mutex_is_locked(&tty_mutex));
	if (tty->ops->shutdown)
		tty->ops->shutdown(tty);
	tty_save_termios(tty);
	tty_driver_remove_tty(tty->driver, tty);
	if (tty->port)
		tty->port->itty = nullptr;
	if (tty->link && tty->link->port)
		tty->link->port->itty = nullptr;
	if (tty->port)
		tty_buffer_cancel_work(tty->port);
	if (tty->link && tty->link->port)
		tty_buffer_cancel_work(tty->link->port);

	tty_kref_put(tty->link);
	tty_kref_put(tty);
}

void tty_flush_works(struct tty_struct *tty)
{
	flush_work(&tty->SAK_work);
	flush_work(&tty->hangup_work);
	if (tty->link) {
		flush_work(&tty->link->SAK_work);
		flush_work(&tty->link->hangup_work);
	}
}

/* Returns the terminal locked (the analysis cannot follow a lock handed to the caller). */
struct tty_struct *tty_init_dev(struct tty_driver *driver, int idx) __no_thread_safety_analysis
{
	struct tty_struct *tty;
	int retval;

	if (!module_ref_get(driver->owner))
		return (struct tty_struct *)ERR_PTR(-ENODEV);

	tty = alloc_tty_struct(driver, idx);
	if (!tty) {
		retval = -ENOMEM;
		goto err_module_put;
	}

	tty_lock(tty);
	retval = tty_driver_install_tty(driver, tty);
	if (retval < 0)
		goto err_free_tty;

	if (!tty->port)
		tty->port = driver->ports ? driver->ports[idx] : nullptr;

	if (!tty->port) {
		static DEFINE_RATELIMIT_STATE(noport_rs, TTY_RATELIMIT_INTERVAL, TTY_RATELIMIT_BURST);

		if (__ratelimit(&noport_rs))
			pr_warn("%s %s: driver does not set tty->port. This would crash the kernel. Fix the driver!\n",
				tty_driver_name(tty), tty_name(tty));
		retval = -EINVAL;
		goto err_release_lock;
	}

	retval = tty_ldisc_lock(tty, TTY_LDISC_LOCK_TIMEOUT);
	if (retval)
		goto err_release_lock;
	tty->port->itty = tty;

	/* The pair's disciplines open together: the master's open holds the slave. */
	retval = tty_ldisc_setup(tty, tty->link);
	if (retval)
		goto err_release_tty;
	tty_ldisc_unlock(tty);
	/* The terminal is returned locked. */
	return tty;

err_free_tty:
	tty_unlock(tty);
	free_tty_struct(tty);
err_module_put:
	module_ref_put(driver->owner);
	return (struct tty_struct *)ERR_PTR(retval);

err_release_tty:
	tty_ldisc_unlock(tty);
	{
		static DEFINE_RATELIMIT_STATE(ldisc_rs, TTY_RATELIMIT_INTERVAL, TTY_RATELIMIT_BURST);

		if (__ratelimit(&ldisc_rs))
			pr_info("%s %s: ldisc open failed (%d), clearing slot %d\n",
				tty_driver_name(tty), tty_name(tty), retval, idx);
	}
err_release_lock:
	tty_unlock(tty);
	release_tty(tty, idx);
	return (struct tty_struct *)ERR_PTR(retval);
}

/* Reopens a live terminal, its tty_lock held. */
static int tty_reopen(struct tty_struct *tty) __requires(tty->legacy_mutex)
{
	struct tty_driver *driver = tty->driver;
	struct tty_ldisc *ld;
	int retval = 0;

	if (driver->type == TTY_DRV_TYPE_PTY && driver->subtype == PTY_SUBTYPE_MASTER)
		return -EIO;

	/* Being released: the open retries. */
	if (!tty->count)
		return -EAGAIN;

	if (test_bit(TTY_FLAG_EXCLUSIVE, &tty->flags) && !capable(CAP_SYS_ADMIN))
		return -EBUSY;

	ld = tty_ldisc_ref_wait(tty);
	if (ld) {
		tty_ldisc_deref(ld);
	} else {
		/* A hangup removed the discipline: re-create the one the settings name. */
		retval = tty_ldisc_lock(tty, TTY_LDISC_LOCK_TIMEOUT);
		if (retval)
			return retval;

		if (!tty->ldisc)
			retval = tty_ldisc_reinit(tty, tty->termios.c_line);
		tty_ldisc_unlock(tty);
	}

	if (retval == 0)
		tty->count++;
	return retval;
}

/* "/dev/tty": the caller's controlling terminal, locked; NULL when there is none. */
static struct tty_struct *tty_open_current_tty(dev_t device, struct file *filp)
	__no_thread_safety_analysis /* returns the terminal locked */
{
	struct tty_struct *tty;
	int retval;

	if (device != MKDEV(5, 0))
		return nullptr;

	tty = get_current_tty();
	if (!tty)
		return (struct tty_struct *)ERR_PTR(-ENXIO);

	filp->f_flags |= O_NONBLOCK; /* do not block on a modem line */
	tty_lock(tty);
	tty_kref_put(tty); /* safe to drop the kref now: the lock holds one */

	retval = tty_reopen(tty);
	if (retval < 0) {
		tty_unlock(tty);
		tty = (struct tty_struct *)ERR_PTR(retval);
	}
	return tty;
}

/* Any other number: the driver's existing terminal or a new one, locked. */
static struct tty_struct *tty_open_by_driver(dev_t device, struct file *filp)
	__no_thread_safety_analysis /* returns the terminal locked */
{
	struct tty_struct *tty;
	struct tty_driver *driver = nullptr;
	int index = -1;
	int retval;

	mutex_lock(&tty_mutex);
	driver = tty_lookup_driver(device, filp, &index);
	if (IS_ERR(driver)) {
		mutex_unlock(&tty_mutex);
		return (struct tty_struct *)driver;
	}

	tty = tty_driver_lookup_tty(driver, filp, index);
	if (IS_ERR(tty)) {
		mutex_unlock(&tty_mutex);
		goto out;
	}

	if (tty) {
		if (tty_port_kopened(tty->port)) {
			tty_kref_put(tty);
			mutex_unlock(&tty_mutex);
			tty = (struct tty_struct *)ERR_PTR(-EBUSY);
			goto out;
		}
		mutex_unlock(&tty_mutex);
		retval = tty_lock_interruptible(tty);
		tty_kref_put(tty); /* drop the lookup's reference */
		if (retval) {
			if (retval == -EINTR)
				retval = -ERESTARTSYS;
			tty = (struct tty_struct *)ERR_PTR(retval);
			goto out;
		}
		retval = tty_reopen(tty);
		if (retval < 0) {
			tty_unlock(tty);
			tty = (struct tty_struct *)ERR_PTR(retval);
		}
	} else {
		tty = tty_init_dev(driver, index);
		mutex_unlock(&tty_mutex);
	}
out:
	tty_driver_kref_put(driver);
	return tty;
}

int tty_open(struct inode *inode, struct file *filp)
	__no_thread_safety_analysis /* the terminal comes locked from the lookups */
{
	struct tty_struct *tty;
	int noctty, retval;
	dev_t device = inode->i_rdev;
	unsigned saved_flags = filp->f_flags;

	/* Terminals are not seekable. */
	filp->f_mode &= ~(FM_LSEEK | FM_PREAD | FM_PWRITE);

retry_open:
	retval = tty_alloc_file(filp);
	if (retval)
		return -ENOMEM;

	tty = tty_open_current_tty(device, filp);
	if (!tty)
		tty = tty_open_by_driver(device, filp);

	if (IS_ERR(tty)) {
		tty_free_file(filp);
		retval = (int)PTR_ERR(tty);
		if (retval != -EAGAIN || signal_pending(current))
			return retval;
		schedule();
		goto retry_open;
	}

	tty_add_file(tty, filp);

	check_tty_count(tty, "tty_open");
	if (tty->ops->open)
		retval = tty->ops->open(tty, filp);
	else
		retval = -ENODEV;
	/* O_NONBLOCK set for the console or "/dev/tty" lasts only for the driver's open. */
	filp->f_flags = saved_flags;

	if (retval) {
		tty_unlock(tty); /* need to call tty_release without the lock */
		tty_release(inode, filp);
		if (retval != -ERESTARTSYS)
			return retval;

		if (signal_pending(current))
			return retval;

		schedule();
		/* A hangup meanwhile gave the file the hung-up operations. */
		if (tty_hung_up_p(filp))
			filp->f_op = &tty_fops;
		goto retry_open;
	}
	clear_bit(TTY_FLAG_HUNG_UP, &tty->flags);

	noctty = (filp->f_flags & O_NOCTTY) || device == MKDEV(4, 0) || device == MKDEV(5, 1) ||
		 (tty->driver->type == TTY_DRV_TYPE_PTY &&
		  tty->driver->subtype == PTY_SUBTYPE_MASTER);
	if (!noctty)
		tty_open_proc_set_tty(filp, tty);
	tty_unlock(tty);
	return 0;
}

struct tty_struct *tty_kopen(dev_t device) __no_thread_safety_analysis /* returns it locked */
{
	struct tty_struct *tty;
	struct tty_driver *driver;
	int index = -1;

	mutex_lock(&tty_mutex);
	driver = tty_lookup_driver(device, nullptr, &index);
	if (IS_ERR(driver)) {
		mutex_unlock(&tty_mutex);
		return (struct tty_struct *)driver;
	}

	/* Only a line nobody has open, of a driver that keeps its terminals in ttys. */
	tty = tty_driver_lookup_tty(driver, nullptr, index);
	if (IS_ERR(tty) || tty) {
		if (!IS_ERR(tty)) {
			tty_kref_put(tty);
			tty = (struct tty_struct *)ERR_PTR(-EBUSY);
		}
	} else {
		tty = tty_init_dev(driver, index);
		if (!IS_ERR(tty))
			set_bit(PORT_IFLAG_KOPENED, &tty->port->iflags);
	}
	mutex_unlock(&tty_mutex);
	tty_driver_kref_put(driver);
	return tty;
}
EXPORT_SYMBOL_GPL(tty_kopen);

void tty_kclose(struct tty_struct *tty)
{
	tty_ldisc_release(tty);
	tty_flush_works(tty);

	mutex_lock(&tty_mutex);
	clear_bit(PORT_IFLAG_KOPENED, &tty->port->iflags);
	release_tty(tty, tty->index);
	mutex_unlock(&tty_mutex);
}
EXPORT_SYMBOL_GPL(tty_kclose);

void tty_release_struct(struct tty_struct *tty, int idx)
{
	tty_ldisc_release(tty);
	tty_flush_works(tty);

	mutex_lock(&tty_mutex);
	release_tty(tty, idx);
	mutex_unlock(&tty_mutex);
}
EXPORT_SYMBOL_GPL(tty_release_struct);

/* The driver tables still describe this terminal (and its pair); otherwise nothing is torn down. */
static int tty_release_checks(struct tty_struct *tty, int idx) __requires(tty_mutex)
{
	if (idx < 0 || (unsigned int)idx >= tty->driver->num) {
		pr_debug("%s %s: bad idx %d\n", tty_driver_name(tty), tty_name(tty), idx);
		return -1;
	}

	/* The pty master's lines live in devpts: no table to check. */
	if (tty->driver->flags & TTY_DRV_DEVPTS_MEM)
		return 0;

	if (tty != tty->driver->ttys[idx]) {
		pr_debug("%s %s: bad driver table[%d] = %p\n", tty_driver_name(tty), tty_name(tty),
			 idx, tty->driver->ttys[idx]);
		return -1;
	}
	if (tty->driver->other) {
		struct tty_struct *o_tty = tty->link;

		if (o_tty != tty->driver->other->ttys[idx]) {
			pr_debug("%s %s: bad other table[%d] = %p\n", tty_driver_name(tty),
				 tty_name(tty), idx, tty->driver->other->ttys[idx]);
			return -1;
		}
		if (o_tty->link != tty) {
			pr_debug("%s %s: bad link = %p\n", tty_driver_name(tty), tty_name(tty),
				 o_tty->link);
			return -1;
		}
	}
	return 0;
}

/* The table checks read ttys, which tty_mutex guards; the release itself holds only tty_lock. */
static int tty_release_checks_locked(struct tty_struct *tty, int idx)
	__no_thread_safety_analysis
{
	return tty_release_checks(tty, idx);
}

int tty_release(struct inode *inode, struct file *filp)
	__no_thread_safety_analysis /* the slave's lock is taken only for a pty master */
{
	struct tty_struct *tty = file_tty(filp);
	struct tty_struct *o_tty = nullptr;
	int do_sleep, final;
	int idx;
	long timeout = 0;
	int once = 1;

	if (tty_paranoia_check(tty, inode, "tty_release"))
		return 0;

	tty_lock(tty);
	check_tty_count(tty, "tty_release");

	/* Off the terminal's SIGIO list. */
	fasync_helper(-1, filp, 0, &tty->fasync);

	idx = tty->index;
	if (tty->driver->type == TTY_DRV_TYPE_PTY && tty->driver->subtype == PTY_SUBTYPE_MASTER)
		o_tty = tty->link;

	if (tty_release_checks_locked(tty, idx)) {
		tty_unlock(tty);
		return 0;
	}

	if (tty->ops->close)
		tty->ops->close(tty, filp);

	/* A pty slave is locked after its master. */
	tty_lock_slave(o_tty);

	/*
	 * Sleepers on a terminal whose last file is going must let go before
	 * the final close: wake them and wait (0, 1, 3, 7, ... ticks, then
	 * without limit) until none is left.
	 */
	while (1) {
		do_sleep = 0;

		if (tty->count <= 1) {
			if (waitqueue_active(&tty->read_wait)) {
				wake_up_poll(&tty->read_wait, EPOLLIN);
				do_sleep++;
			}
			if (waitqueue_active(&tty->write_wait)) {
				wake_up_poll(&tty->write_wait, EPOLLOUT);
				do_sleep++;
			}
		}
		if (o_tty && o_tty->count <= 1) {
			if (waitqueue_active(&o_tty->read_wait)) {
				wake_up_poll(&o_tty->read_wait, EPOLLIN);
				do_sleep++;
			}
			if (waitqueue_active(&o_tty->write_wait)) {
				wake_up_poll(&o_tty->write_wait, EPOLLOUT);
				do_sleep++;
			}
		}
		if (!do_sleep)
			break;

		if (once) {
			once = 0;
			pr_warn("%s %s: read/write wait queue active!\n", tty_driver_name(tty),
				tty_name(tty));
		}
		schedule_timeout_killable(timeout);
		if (timeout < TTY_RELEASE_WAIT_MAX)
			timeout = 2 * timeout + 1;
		else
			timeout = MAX_SCHEDULE_TIMEOUT;
	}

	if (o_tty) {
		if (--o_tty->count < 0) {
			pr_warn("%s %s: bad slave count (%d)\n", tty_driver_name(o_tty),
				tty_name(o_tty), o_tty->count);
			o_tty->count = 0;
		}
	}
	if (--tty->count < 0) {
		pr_warn("%s %s: bad tty->count (%d)\n", tty_driver_name(tty), tty_name(tty),
			tty->count);
		tty->count = 0;
	}

	/* The file is no longer attached: the hangup cannot reach it. */
	tty_del_file(filp);

	/* The last close of this terminal ends its controlling-terminal role. */
	if (!tty->count) {
		struct pid *session, *o_session = nullptr;

		{
			nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);
			session = tty->session;
		}
		if (o_tty) {
			nv::guard<spinlock_t, nv::irqsave> g(&o_tty->ctrl_lock);
			o_session = o_tty->session;
		}
		read_lock(&tasklist_lock);
		session_clear_tty(session);
		if (o_tty)
			session_clear_tty(o_session);
		read_unlock(&tasklist_lock);
	}

	/* Final when both sides of a pair are unused. */
	final = !tty->count && !(o_tty && o_tty->count);

	tty_unlock_slave(o_tty);
	tty_unlock(tty);

	/* With count 0 on both sides no new open can find the terminal (it gets -EAGAIN). */
	if (final)
		tty_release_struct(tty, idx);
	return 0;
}
