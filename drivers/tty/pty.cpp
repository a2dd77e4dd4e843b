// SPDX-License-Identifier: GPL-2.0
/*
 * Pseudo-terminals: pairs of terminals joined back to back. Opening the
 * multiplexer ("/dev/ptmx", 5:2) makes a new pair, takes an index in the
 * devpts instance the file belongs to and publishes the slave there; what
 * the master writes is the slave's input and what the slave writes (after
 * its discipline's output processing) is the master's input.
 */
#include <norva/cdev.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/device.h>
#include <norva/devpts_fs.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/module.h>
#include <norva/mount.h>
#include <norva/poll.h>
#include <norva/mutex.h>
#include <norva/open.h>
#include <norva/kernel.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/seq_file.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>
#include <norva/uaccess.h>
#include <uapi/norva/fcntl.h>

#include "tty_core.h"

/* Index allocation, the slave lookup by dentry and the removal of the slave's node. */
static DEFINE_MUTEX(devpts_mutex);

static struct tty_driver *ptm_driver;
static struct tty_driver *pts_driver;
static struct cdev ptmx_cdev;
static struct file_operations ptmx_fops;

/* Each half's input flip buffers hold at most this many characters. */
#define PTY_BUFFER_LIMIT 8192

static bool pty_is_master(const struct tty_struct *tty)
{
	return tty->driver->subtype == PTY_SUBTYPE_MASTER;
}

/* The packet-mode switch of a master. */
static bool pty_packet(struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);
	return tty->packet;
}

static void pty_close(struct tty_struct *tty, struct file *filp)
{
	if (pty_is_master(tty)) {
		WARN_ON(tty->count > 1);
	} else {
		if (test_bit(TTY_FLAG_IO_ERROR, &tty->flags))
			return;
		/* Other openers remain (the master's hold counts as one). */
		if (tty->count > 2)
			return;
	}
	set_bit(TTY_FLAG_IO_ERROR, &tty->flags);
	wake_up_interruptible(&tty->read_wait);
	wake_up_interruptible(&tty->write_wait);
	{
		nv::guard<spinlock_t, nv::irq> g(&tty->ctrl_lock);
		tty->packet = 0;
	}
	if (!tty->link)
		return;
	set_bit(TTY_FLAG_OTHER_CLOSED, &tty->link->flags);
	wake_up_interruptible(&tty->link->read_wait);
	wake_up_interruptible(&tty->link->write_wait);
	if (pty_is_master(tty)) {
		set_bit(TTY_FLAG_OTHER_CLOSED, &tty->flags);
		if (tty->driver == ptm_driver) {
			nv::guard<struct mutex> g(&devpts_mutex);
			if (tty->link->driver_data)
				devpts_pty_kill(static_cast<struct dentry *>(tty->link->driver_data));
			tty->link->driver_data = nullptr;
		}
		tty_vhangup(tty->link);
	}
}

/*
 * The pair stays throttled: every unthrottle check of a reader reaches
 * here, wakes the other half's writer and re-arms.
 */
static void pty_unthrottle(struct tty_struct *tty)
{
	tty_wakeup(tty->link);
	set_bit(TTY_FLAG_THROTTLED, &tty->flags);
}

static bool pty_stopped(struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tty->flow_lock);
	return tty->stopped;
}

static int pty_write(struct tty_struct *tty, const unsigned char *buf, int c)
{
	struct tty_struct *to = tty->link;

	if (pty_stopped(tty))
		return 0;
	if (c > 0) {
		{
			nv::guard<spinlock_t, nv::irqsave> g(&to->port->lock);
			c = tty_insert_flip_string_fixed_flag(to->port, buf, TTY_CHAR_NORMAL, (size_t)c);
		}
		if (c)
			tty_flip_buffer_push(to->port);
	}
	return c;
}

static int pty_write_room(struct tty_struct *tty)
{
	if (pty_stopped(tty))
		return 0;
	return tty_buffer_space_avail(tty->link->port);
}

/* Nothing waits on the writing side. */
static int pty_chars_in_buffer(struct tty_struct *tty) { return 0; }

static void pty_set_ctrl_status(struct tty_struct *tty, unsigned int clear, unsigned int set)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);
	tty->ctrl_status = (tty->ctrl_status & ~clear) | set;
}

static void pty_flush_buffer(struct tty_struct *tty)
{
	struct tty_struct *to = tty->link;

	if (!to)
		return;
	tty_buffer_flush(to, nullptr);
	if (pty_packet(to)) {
		pty_set_ctrl_status(tty, 0, TIOCPKT_FLUSHWRITE);
		wake_up_interruptible(&to->read_wait);
	}
}

/* Stop and start are reported to a master in packet mode. */
static void pty_flow_report(struct tty_struct *tty, unsigned int status)
{
	if (tty->link && pty_packet(tty->link)) {
		pty_set_ctrl_status(tty, TIOCPKT_STOP | TIOCPKT_START, status);
		wake_up_interruptible_poll(&tty->link->read_wait, EPOLLIN);
	}
}

static void pty_stop(struct tty_struct *tty) { pty_flow_report(tty, TIOCPKT_STOP); }
static void pty_start(struct tty_struct *tty) { pty_flow_report(tty, TIOCPKT_START); }

static bool pty_standard_flow(const struct ktermios *t)
{
	return (t->c_iflag & IXON) && t->c_cc[VSTOP] == '\023' && t->c_cc[VSTART] == '\021';
}

/* The slave's settings: changes of flow control reach a packet-mode master; 8N1 always. */
static void pty_set_termios(struct tty_struct *tty, struct ktermios *old_termios)
	__requires_shared(tty->termios_rwsem)
{
	if (tty->link && pty_packet(tty->link)) {
		int extproc = (old_termios->c_lflag & EXTPROC) | L_EXTPROC(tty);
		bool old_flow = pty_standard_flow(old_termios);
		bool new_flow = pty_standard_flow(&tty->termios);

		if (old_flow != new_flow || extproc) {
			{
				nv::guard<spinlock_t, nv::irq> g(&tty->ctrl_lock);
				if (old_flow != new_flow) {
					tty->ctrl_status &= ~(TIOCPKT_DOSTOP | TIOCPKT_NOSTOP);
					tty->ctrl_status |= new_flow ? TIOCPKT_DOSTOP : TIOCPKT_NOSTOP;
				}
				if (extproc)
					tty->ctrl_status |= TIOCPKT_IOCTL;
			}
			wake_up_interruptible(&tty->link->read_wait);
		}
	}
	tty->termios.c_cflag &= ~(CSIZE | PARENB);
	tty->termios.c_cflag |= (CS8 | CREAD);
}

/* The master's resize: both halves take the size, both foreground groups hear of it. */
static int pty_resize(struct tty_struct *tty, struct winsize *ws)
{
	struct tty_struct *pty = tty->link;

	nv::guard<struct mutex> g(&tty->winsize_mutex);
	if (!memcmp(ws, &tty->winsize, sizeof(*ws)))
		return 0;

	struct pid *pgrp = tty_get_pgrp(tty);
	struct pid *rpgrp = tty_get_pgrp(pty);
	if (pgrp)
		kill_pgrp(pgrp, SIGWINCH, 1);
	if (rpgrp != pgrp && rpgrp)
		kill_pgrp(rpgrp, SIGWINCH, 1);
	put_pid(pgrp);
	put_pid(rpgrp);

	tty->winsize = *ws;
	{
		/* The slave's copy is written under the master's lock only. */
		nv::guard<struct mutex> gs(&pty->winsize_mutex);
		pty->winsize = *ws;
	}
	return 0;
}

static int pty_open(struct tty_struct *tty, struct file *filp)
{
	if (!tty || !tty->link)
		return -ENODEV;

	if (test_bit(TTY_FLAG_OTHER_CLOSED, &tty->flags) ||
	    test_bit(TTY_FLAG_PTY_LOCK, &tty->link->flags) ||
	    (!pty_is_master(tty) && tty->link->count != 1)) {
		set_bit(TTY_FLAG_IO_ERROR, &tty->flags);
		return -EIO;
	}
	clear_bit(TTY_FLAG_IO_ERROR, &tty->flags);
	clear_bit(TTY_FLAG_OTHER_CLOSED, &tty->link->flags);
	set_bit(TTY_FLAG_THROTTLED, &tty->flags);
	return 0;
}

static int pty_unix98_install(struct tty_driver *driver, struct tty_struct *tty)
	__no_thread_safety_analysis /* tty_init_dev holds tty_mutex */
{
	if (driver->subtype != PTY_SUBTYPE_MASTER)
		return -EIO;

	auto *ports0 = static_cast<struct tty_port *>(kzalloc(sizeof(struct tty_port), GFP_KERNEL));
	auto *ports1 = static_cast<struct tty_port *>(kzalloc(sizeof(struct tty_port), GFP_KERNEL));
	struct tty_struct *o_tty = nullptr;

	if (!ports0 || !ports1)
		goto err;
	if (!module_ref_get(driver->other->owner))
		goto err;
	o_tty = alloc_tty_struct(driver->other, tty->index);
	if (!o_tty) {
		module_ref_put(driver->other->owner);
		goto err;
	}

	memset(&tty->termios_locked, 0, sizeof(tty->termios_locked));
	memset(&o_tty->termios_locked, 0, sizeof(o_tty->termios_locked));
	tty->termios = driver->init_termios;
	o_tty->termios = driver->other->init_termios;

	tty_driver_kref_get(driver->other);
	tty->link = o_tty;
	o_tty->link = tty;

	tty_port_init(ports0);
	tty_port_init(ports1);
	tty_buffer_set_limit(ports0, PTY_BUFFER_LIMIT);
	tty_buffer_set_limit(ports1, PTY_BUFFER_LIMIT);
	o_tty->port = ports0;
	ports0->itty = o_tty;
	tty->port = ports1;

	tty_driver_kref_get(driver);
	tty->count++;
	o_tty->count++; /* the master holds the slave */
	return 0;

err:
	kfree(ports0);
	kfree(ports1);
	return -ENOMEM;
}

/* Called as the pair is freed: the index and the instance go back. */
static void pty_unix98_remove(struct tty_driver *driver, struct tty_struct *tty)
{
	struct pts_fs_info *fsi;

	if (pty_is_master(tty))
		fsi = static_cast<struct pts_fs_info *>(tty->driver_data);
	else
		fsi = static_cast<struct pts_fs_info *>(tty->link->driver_data);
	if (fsi) {
		devpts_kill_index(fsi, tty->index);
		devpts_release(fsi);
	}
}

static void pty_cleanup(struct tty_struct *tty) { tty_port_put(tty->port); }

/* Masters exist only through the multiplexer. */
static struct tty_struct *ptm_unix98_lookup(struct tty_driver *driver, struct file *file, int idx)
{
	return (struct tty_struct *)ERR_PTR(-EIO);
}

/* A slave opens through its devpts node: the node holds the slave. */
static struct tty_struct *pts_unix98_lookup(struct tty_driver *driver, struct file *file, int idx)
{
	nv::guard<struct mutex> g(&devpts_mutex);
	auto *tty = static_cast<struct tty_struct *>(devpts_get_priv(file->f_path.dentry));
	if (!tty)
		return (struct tty_struct *)ERR_PTR(-EIO);
	return tty;
}

static int pty_get_lock(struct tty_struct *tty, int __user *arg)
{
	int locked = test_bit(TTY_FLAG_PTY_LOCK, &tty->flags);

	return copy_to_user(arg, &locked, sizeof(locked)) ? -EFAULT : 0;
}

static int pty_set_lock(struct tty_struct *tty, int __user *arg)
{
	int val;

	if (copy_from_user(&val, arg, sizeof(val)))
		return -EFAULT;
	if (val)
		set_bit(TTY_FLAG_PTY_LOCK, &tty->flags);
	else
		clear_bit(TTY_FLAG_PTY_LOCK, &tty->flags);
	return 0;
}

/* The slave's status starts clean before the master sees packet mode on. */
static int pty_set_pktmode(struct tty_struct *tty, int __user *arg)
{
	int pktmode;

	if (copy_from_user(&pktmode, arg, sizeof(pktmode)))
		return -EFAULT;

	nv::guard<spinlock_t, nv::irq> g(&tty->ctrl_lock);
	if (pktmode) {
		if (!tty->packet) {
			{
				nv::guard<spinlock_t> gl(&tty->link->ctrl_lock);
				tty->link->ctrl_status = 0;
			}
			smp_mb();
			tty->packet = 1;
		}
	} else {
		tty->packet = 0;
	}
	return 0;
}

static int pty_get_pktmode(struct tty_struct *tty, int __user *arg)
{
	int pktmode = pty_packet(tty);

	return copy_to_user(arg, &pktmode, sizeof(pktmode)) ? -EFAULT : 0;
}

/* TIOCSIG: an interrupt, quit or suspend for the slave's foreground group. */
static int pty_signal(struct tty_struct *tty, int sig)
{
	if (sig != SIGINT && sig != SIGQUIT && sig != SIGTSTP)
		return -EINVAL;

	struct pid *pgrp = tty_get_pgrp(tty->link);
	if (pgrp)
		kill_pgrp(pgrp, sig, 1);
	put_pid(pgrp);
	return 0;
}

static int pty_unix98_ioctl(struct tty_struct *tty, unsigned int cmd, unsigned long arg)
{
	switch (cmd) {
	case TIOCSPTLCK: return pty_set_lock(tty, (int __user *)arg);
	case TIOCGPTLCK: return pty_get_lock(tty, (int __user *)arg);
	case TIOCPKT: return pty_set_pktmode(tty, (int __user *)arg);
	case TIOCGPKT: return pty_get_pktmode(tty, (int __user *)arg);
	case TIOCGPTN: {
		unsigned int index = (unsigned int)tty->index;
		return copy_to_user((unsigned int __user *)arg, &index, sizeof(index)) ? -EFAULT : 0;
	}
	case TIOCSIG: return pty_signal(tty, (int)arg);
	}
	return -ENOIOCTLCMD;
}

static void pty_show_fdinfo(struct tty_struct *tty, struct seq_file *m)
{
	seq_printf(m, "tty-index:\t%d\n", tty->index);
}

static const struct tty_operations ptm_unix98_ops = {
	.lookup = ptm_unix98_lookup,
	.install = pty_unix98_install,
	.remove = pty_unix98_remove,
	.open = pty_open,
	.close = pty_close,
	.cleanup = pty_cleanup,
	.write = pty_write,
	.write_room = pty_write_room,
	.chars_in_buffer = pty_chars_in_buffer,
	.ioctl = pty_unix98_ioctl,
	.unthrottle = pty_unthrottle,
	.flush_buffer = pty_flush_buffer,
	.resize = pty_resize,
	.show_fdinfo = pty_show_fdinfo,
};

static const struct tty_operations pty_unix98_ops = {
	.lookup = pts_unix98_lookup,
	.install = pty_unix98_install,
	.remove = pty_unix98_remove,
	.open = pty_open,
	.close = pty_close,
	.cleanup = pty_cleanup,
	.write = pty_write,
	.write_room = pty_write_room,
	.chars_in_buffer = pty_chars_in_buffer,
	.set_termios = pty_set_termios,
	.unthrottle = pty_unthrottle,
	.stop = pty_stop,
	.start = pty_start,
	.flush_buffer = pty_flush_buffer,
};

extern "C" int ptm_open_peer(struct file *master, struct tty_struct *tty, int flags)
{
	if (tty->driver != ptm_driver)
		return -EIO;

	int fd = get_unused_fd_flags((unsigned int)flags);
	if (fd < 0)
		return fd;

	struct vfsmount *mnt = devpts_mntget(master, static_cast<struct pts_fs_info *>(tty->driver_data));
	if (IS_ERR(mnt)) {
		put_unused_fd((unsigned int)fd);
		return (int)PTR_ERR(mnt);
	}

	/* The caller's master file keeps the slave's node (removed at the master's last close). */
	struct path path = {mnt, static_cast<struct dentry *>(tty->link->driver_data)};
	struct file *filp = dentry_open(&path, flags, current_cred());
	mntput(mnt);
	if (IS_ERR(filp)) {
		put_unused_fd((unsigned int)fd);
		return (int)PTR_ERR(filp);
	}
	fd_install((unsigned int)fd, filp);
	return fd;
}

/* Opening the multiplexer: a new pair, its index and the slave's node. */
static int ptmx_open(struct inode *inode, struct file *filp)
	__no_thread_safety_analysis /* tty_init_dev returns the master locked */
{
	struct pts_fs_info *fsi;
	struct tty_struct *tty;
	struct dentry *dentry;
	int retval, index;

	nonseekable_open(inode, filp);
	filp->f_mode |= FM_NONOTIFY;

	retval = tty_alloc_file(filp);
	if (retval)
		return retval;

	fsi = devpts_acquire(filp);
	if (IS_ERR(fsi)) {
		retval = (int)PTR_ERR(fsi);
		goto out_free_file;
	}

	{
		nv::guard<struct mutex> g(&devpts_mutex);
		index = devpts_new_index(fsi);
	}
	retval = index;
	if (index < 0)
		goto out_put_fsi;

	mutex_lock(&tty_mutex);
	tty = tty_init_dev(ptm_driver, index);
	mutex_unlock(&tty_mutex);
	if (IS_ERR(tty)) {
		retval = (int)PTR_ERR(tty);
		goto out;
	}

	/* The slave stays closed until the master unlocks it. */
	set_bit(TTY_FLAG_PTY_LOCK, &tty->flags);
	tty->driver_data = fsi;
	tty_add_file(tty, filp);

	dentry = devpts_pty_new(fsi, index, tty->link);
	if (IS_ERR(dentry)) {
		retval = (int)PTR_ERR(dentry);
		goto err_release;
	}
	tty->link->driver_data = dentry;

	retval = ptm_driver->ops->open(tty, filp);
	if (retval)
		goto err_release;

	tty_unlock(tty);
	return 0;

err_release:
	tty_unlock(tty);
	/* The release frees the pair, the index and the instance. */
	tty_release(inode, filp);
	return retval;
out:
	devpts_kill_index(fsi, index);
out_put_fsi:
	devpts_release(fsi);
out_free_file:
	tty_free_file(filp);
	return retval;
}

static struct tty_driver *pty_alloc_driver(const char *what)
{
	struct tty_driver *d =
		tty_alloc_driver(NR_UNIX98_PTY_MAX, TTY_DRV_RESET_TERMIOS | TTY_DRV_REAL_RAW |
							    TTY_DRV_DYNAMIC_DEV | TTY_DRV_DEVPTS_MEM |
							    TTY_DRV_DYNAMIC_ALLOC);
	if (IS_ERR(d))
		panic("Couldn't allocate Unix98 %s driver", what);
	return d;
}

static void __init unix98_pty_init(void)
{
	ptm_driver = pty_alloc_driver("ptm");
	pts_driver = pty_alloc_driver("pts");

	ptm_driver->driver_name = "pty_master";
	ptm_driver->name = "ptm";
	ptm_driver->major = UNIX98_PTY_MASTER_MAJOR;
	ptm_driver->minor_start = 0;
	ptm_driver->type = TTY_DRV_TYPE_PTY;
	ptm_driver->subtype = PTY_SUBTYPE_MASTER;
	ptm_driver->init_termios = tty_std_termios;
	ptm_driver->init_termios.c_iflag = 0;
	ptm_driver->init_termios.c_oflag = 0;
	ptm_driver->init_termios.c_cflag = B38400 | CS8 | CREAD;
	ptm_driver->init_termios.c_lflag = 0;
	ptm_driver->init_termios.c_ispeed = 38400;
	ptm_driver->init_termios.c_ospeed = 38400;
	ptm_driver->other = pts_driver;
	tty_set_operations(ptm_driver, &ptm_unix98_ops);

	pts_driver->driver_name = "pty_slave";
	pts_driver->name = "pts";
	pts_driver->major = UNIX98_PTY_SLAVE_MAJOR;
	pts_driver->minor_start = 0;
	pts_driver->type = TTY_DRV_TYPE_PTY;
	pts_driver->subtype = PTY_SUBTYPE_SLAVE;
	pts_driver->init_termios = tty_std_termios;
	pts_driver->init_termios.c_cflag = B38400 | CS8 | CREAD;
	pts_driver->init_termios.c_ispeed = 38400;
	pts_driver->init_termios.c_ospeed = 38400;
	pts_driver->other = ptm_driver;
	tty_set_operations(pts_driver, &pty_unix98_ops);

	if (tty_register_driver(ptm_driver))
		panic("Couldn't register Unix98 ptm driver");
	if (tty_register_driver(pts_driver))
		panic("Couldn't register Unix98 pts driver");

	/* The multiplexer: the terminal operations with its own open. */
	tty_default_fops(&ptmx_fops);
	ptmx_fops.open = ptmx_open;

	cdev_init(&ptmx_cdev, &ptmx_fops);
	if (cdev_add(&ptmx_cdev, MKDEV(TTYAUX_MAJOR, PTMX_MINOR), 1) ||
	    register_chrdev_region(MKDEV(TTYAUX_MAJOR, PTMX_MINOR), 1, "/dev/ptmx") < 0)
		panic("Couldn't register /dev/ptmx driver");
	device_create(tty_class, nullptr, MKDEV(TTYAUX_MAJOR, PTMX_MINOR), nullptr, "ptmx");
}

static int __init pty_init(void)
{
	unix98_pty_init();
	return 0;
}
device_initcall(pty_init);
