// SPDX-License-Identifier: GPL-2.0
/*
 * Terminal files: read, write (in chunks, and the console's redirection),
 * poll, signal-driven I/O and the ioctls the core answers itself, passing
 * the rest to the driver and the line discipline; the service routines that
 * drivers and disciplines call; hangup, which cuts a terminal from its
 * files, and the secure attention key, which kills everything using it.
 *
 * Lock order: atomic_write_lock before the per-terminal lock; the
 * per-terminal lock before files_lock and ctrl_lock; redirect_lock is taken
 * and dropped before the per-terminal lock; flow_lock is a leaf taken with
 * interrupts saved.
 */
#include <norva/bitops.h>
#include <norva/capability.h>
#include <norva/delay.h>
#include <norva/kdev_t.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fdtable.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/timekeeping.h>
#include <norva/tty.h>
#include <norva/tty_audit.h>
#include <norva/tty_driver.h>
#include <norva/tty_flip.h>
#include <norva/tty_ldisc.h>
#include <norva/uaccess.h>
#include <uapi/norva/eventpoll.h>
#include <norva/fcntl.h>
#include <uapi/norva/fcntl.h>
#include <uapi/norva/ioctls.h>

/* The file that receives what is written to the console nodes, if any. */
static DEFINE_SPINLOCK(redirect_lock);
static struct file *redirect __guarded_by(redirect_lock);

/* Flags of a serial-settings record that no longer do anything. */
#define ASYNC_DEPRECATED 0x8700

/* The flags word of the user's serial-settings record (type, line, port, irq, flags). */
#define SERIAL_STRUCT_FLAGS_OFFSET 16

/* The interrupt-counter record of TIOCGICOUNT: 80 bytes. */
#define SERIAL_ICOUNTER_SIZE 80

static inline bool tty_io_error(struct tty_struct *tty)
{
	return test_bit(TTY_FLAG_IO_ERROR, &tty->flags);
}

/* ---------------------------------------------------------------------- */
/* Files of a hung-up terminal. */

static ssize_t hung_up_tty_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	return 0;
}

static ssize_t hung_up_tty_write(struct file *file, const char __user *buf, size_t count,
				 loff_t *ppos)
{
	return -EIO;
}

static __poll_t hung_up_tty_poll(struct file *filp, struct poll_table_struct *wait)
{
	return EPOLLIN | EPOLLOUT | EPOLLERR | EPOLLHUP | EPOLLRDNORM | EPOLLWRNORM;
}

static long hung_up_tty_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	return cmd == TIOCSPGRP ? -ENOTTY : -EIO;
}

static long hung_up_tty_compat_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	return cmd == TIOCSPGRP ? -ENOTTY : -EIO;
}

static int hung_up_tty_fasync(int fd, struct file *file, int on) { return -ENOTTY; }

static ssize_t tty_read(struct file *file, char __user *buf, size_t count, loff_t *ppos);
static ssize_t tty_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos);
static ssize_t redirected_tty_write(struct file *file, const char __user *buf, size_t count,
				    loff_t *ppos);
static __poll_t tty_poll(struct file *filp, struct poll_table_struct *wait);
static long tty_ioctl(struct file *file, unsigned int cmd, unsigned long arg);
static int tty_fasync(int fd, struct file *filp, int on);
static void tty_show_fdinfo(struct seq_file *m, struct file *file);

extern "C" {

const struct file_operations tty_fops = {
	.llseek = no_llseek,
	.read = tty_read,
	.write = tty_write,
	.poll = tty_poll,
	.unlocked_ioctl = tty_ioctl,
	.open = tty_open,
	.release = tty_release,
	.fasync = tty_fasync,
	.show_fdinfo = tty_show_fdinfo,
};

const struct file_operations console_fops = {
	.llseek = no_llseek,
	.read = tty_read,
	.write = redirected_tty_write,
	.poll = tty_poll,
	.unlocked_ioctl = tty_ioctl,
	.open = tty_open,
	.release = tty_release,
	.fasync = tty_fasync,
};

const struct file_operations hung_up_tty_fops = {
	.llseek = no_llseek,
	.read = hung_up_tty_read,
	.write = hung_up_tty_write,
	.poll = hung_up_tty_poll,
	.unlocked_ioctl = hung_up_tty_ioctl,
	.compat_ioctl = hung_up_tty_compat_ioctl,
	.release = tty_release,
	.fasync = hung_up_tty_fasync,
};

void tty_default_fops(struct file_operations *fops) { *fops = tty_fops; }

int tty_hung_up_p(struct file *filp) { return filp && filp->f_op == &hung_up_tty_fops; }
EXPORT_SYMBOL(tty_hung_up_p);

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Read, write and poll. */

/* Moves a stored inode time to now, in steps of 8 seconds so busy terminals do not dirty it each call. */
static void tty_update_time(struct timespec64 *time)
{
	time64_t sec = ktime_get_real_seconds();

	if ((sec ^ time->tv_sec) & ~7)
		time->tv_sec = sec;
}

static ssize_t tty_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct inode *inode = file_inode(file);
	struct tty_struct *tty = file_tty(file);
	struct tty_ldisc *ld;
	ssize_t i;

	if (tty_paranoia_check(tty, inode, "tty_read"))
		return -EIO;
	if (tty_io_error(tty))
		return -EIO;

	/* No discipline: the terminal was hung up. */
	ld = tty_ldisc_ref_wait(tty);
	if (!ld)
		return 0;
	if (ld->ops->read)
		i = ld->ops->read(tty, file, (unsigned char __user *)buf, count);
	else
		i = -EIO;
	tty_ldisc_deref(ld);

	if (i > 0)
		tty_update_time(&inode->i_atime);
	return i;
}

extern "C" {

void tty_write_unlock(struct tty_struct *tty)
	__no_thread_safety_analysis /* taken by tty_write_lock */
{
	mutex_unlock(&tty->atomic_write_lock);
	wake_up_interruptible_poll(&tty->write_wait, EPOLLOUT);
}

int tty_write_lock(struct tty_struct *tty,
		   int ndelay) __no_thread_safety_analysis /* held on 0 only */
{
	if (!mutex_trylock(&tty->atomic_write_lock)) {
		if (ndelay)
			return -EAGAIN;
		if (mutex_lock_interruptible(&tty->atomic_write_lock))
			return -ERESTARTSYS;
	}
	return 0;
}

} /* extern "C" */

/* The chunked copy of tty_write; the caller holds a discipline reference. */
static ssize_t do_tty_write(struct tty_ldisc *ld, struct tty_struct *tty, struct file *file,
			    const char __user *buf, size_t count)
{
	ssize_t ret, written = 0;
	unsigned int chunk;

	ret = tty_write_lock(tty, file->f_flags & O_NDELAY);
	if (ret < 0)
		return ret;

	chunk = test_bit(TTY_FLAG_NO_WRITE_SPLIT, &tty->flags) ? TTY_WRITE_CHUNK_NO_SPLIT
							       : TTY_WRITE_CHUNK;
	if (count < chunk)
		chunk = (unsigned int)count;

	/* The chunk buffer stays with the terminal and only grows (at least 1 KiB). */
	if (tty->write_cnt < (int)chunk) {
		unsigned char *buf_chunk;

		if (chunk < 1024)
			chunk = 1024;
		buf_chunk = (unsigned char *)kmalloc(chunk, GFP_KERNEL);
		if (!buf_chunk) {
			ret = -ENOMEM;
			goto out;
		}
		kfree(tty->write_buf);
		tty->write_cnt = (int)chunk;
		tty->write_buf = buf_chunk;
	}

	for (;;) {
		size_t size = count;

		if (size > chunk)
			size = chunk;
		ret = -EFAULT;
		if (copy_from_user(tty->write_buf, buf, size))
			break;
		ret = ld->ops->write(tty, file, tty->write_buf, size);
		if (ret <= 0)
			break;
		written += ret;
		buf += ret;
		count -= (size_t)ret;
		if (!count)
			break;
		ret = -ERESTARTSYS;
		if (signal_pending(current))
			break;
		cond_resched();
	}
	if (written) {
		tty_update_time(&file_inode(file)->i_mtime);
		ret = written;
	}
out:
	tty_write_unlock(tty);
	return ret;
}

static ssize_t tty_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	struct tty_struct *tty = file_tty(file);
	struct tty_ldisc *ld;
	ssize_t ret;

	if (tty_paranoia_check(tty, file_inode(file), "tty_write"))
		return -EIO;
	if (!tty || !tty->ops->write || tty_io_error(tty))
		return -EIO;
	if (tty->ops->write_room == NULL)
		printk(KERN_ERR "%s %s: missing write_room method\n", tty_driver_name(tty),
		       tty_name(tty));

	ld = tty_ldisc_ref_wait(tty);
	if (!ld)
		return -EIO;
	if (!ld->ops->write)
		ret = -EIO;
	else
		ret = do_tty_write(ld, tty, file, buf, count);
	tty_ldisc_deref(ld);
	return ret;
}

static ssize_t redirected_tty_write(struct file *file, const char __user *buf, size_t count,
				    loff_t *ppos)
{
	struct file *p = NULL;

	{
		nv::guard<spinlock_t> g(&redirect_lock);
		if (redirect)
			p = get_file(redirect);
	}

	if (p) {
		ssize_t res = vfs_write(p, buf, count, &p->f_pos);

		fput(p);
		return res;
	}
	return tty_write(file, buf, count, ppos);
}

static __poll_t tty_poll(struct file *filp, struct poll_table_struct *wait)
{
	struct tty_struct *tty = file_tty(filp);
	struct tty_ldisc *ld;
	__poll_t ret = 0;

	if (tty_paranoia_check(tty, file_inode(filp), "tty_poll"))
		return 0;

	ld = tty_ldisc_ref_wait(tty);
	if (!ld)
		return hung_up_tty_poll(filp, wait);
	if (ld->ops->poll)
		ret = ld->ops->poll(tty, filp, wait);
	tty_ldisc_deref(ld);
	return ret;
}

static int __tty_fasync(int fd, struct file *filp, int on)
{
	struct tty_struct *tty = file_tty(filp);
	int retval;

	if (tty_paranoia_check(tty, file_inode(filp), "tty_fasync"))
		return 0;

	retval = fasync_helper(fd, filp, on, &tty->fasync);
	if (retval <= 0)
		return retval;

	if (on) {
		enum pid_type type;
		struct pid *pid;

		{
			nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);
			if (tty->pgrp) {
				pid = tty->pgrp;
				type = PIDTYPE_PGID;
			} else {
				pid = current->thread_pid;
				type = PIDTYPE_TGID;
			}
			get_pid(pid);
		}
		__f_setown(filp, pid, type, 0);
		put_pid(pid);
		retval = 0;
	}
	return retval;
}

static int tty_fasync(int fd, struct file *filp, int on)
{
	struct tty_struct *tty = file_tty(filp);
	int retval = -ENOTTY;

	tty_lock(tty);
	if (!tty_hung_up_p(filp))
		retval = __tty_fasync(fd, filp, on);
	tty_unlock(tty);
	return retval;
}

static void tty_show_fdinfo(struct seq_file *m, struct file *file)
{
	struct tty_struct *tty = file_tty(file);

	if (tty && tty->ops && tty->ops->show_fdinfo)
		tty->ops->show_fdinfo(tty, m);
}

/* ---------------------------------------------------------------------- */
/* Service routines of drivers and disciplines. */

extern "C" {

void tty_wakeup(struct tty_struct *tty)
{
	struct tty_ldisc *ld;

	if (test_bit(TTY_FLAG_WRITE_WAKEUP, &tty->flags)) {
		ld = tty_ldisc_ref(tty);
		if (ld) {
			if (ld->ops->write_wakeup)
				ld->ops->write_wakeup(tty);
			tty_ldisc_deref(ld);
		}
	}
	wake_up_interruptible_poll(&tty->write_wait, EPOLLOUT);
}
EXPORT_SYMBOL_GPL(tty_wakeup);

int tty_put_char(struct tty_struct *tty, unsigned char ch)
{
	if (tty->ops->put_char)
		return tty->ops->put_char(tty, ch);
	return tty->ops->write(tty, &ch, 1);
}
EXPORT_SYMBOL_GPL(tty_put_char);

/* Locks by hand: tty_write_unlock releases what mutex_lock took. */
void tty_write_message(struct tty_struct *tty, char *msg) __no_thread_safety_analysis
{
	if (tty) {
		mutex_lock(&tty->atomic_write_lock);
		tty_lock(tty);
		if (tty->ops->write && tty->count > 0)
			tty->ops->write(tty, (const unsigned char *)msg, (int)strlen(msg));
		tty_unlock(tty);
		tty_write_unlock(tty);
	}
}

int tty_send_xchar(struct tty_struct *tty, char ch)
{
	bool was_stopped;

	if (tty->ops->send_xchar) {
		down_read(&tty->termios_rwsem);
		tty->ops->send_xchar(tty, ch);
		up_read(&tty->termios_rwsem);
		return 0;
	}

	if (tty_write_lock(tty, 0) < 0)
		return -ERESTARTSYS;

	down_read(&tty->termios_rwsem);
	{
		nv::guard<spinlock_t, nv::irqsave> g(&tty->flow_lock);
		was_stopped = tty->stopped;
	}
	if (was_stopped)
		start_tty(tty);
	tty->ops->write(tty, (const unsigned char *)&ch, 1);
	if (was_stopped)
		stop_tty(tty);
	up_read(&tty->termios_rwsem);
	tty_write_unlock(tty);
	return 0;
}

void __stop_tty(struct tty_struct *tty)
{
	if (tty->stopped)
		return;
	tty->stopped = 1;
	if (tty->ops->stop)
		tty->ops->stop(tty);
}

void stop_tty(struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tty->flow_lock);
	__stop_tty(tty);
}
EXPORT_SYMBOL(stop_tty);

void __start_tty(struct tty_struct *tty)
{
	if (!tty->stopped || tty->flow_stopped)
		return;
	tty->stopped = 0;
	if (tty->ops->start)
		tty->ops->start(tty);
	tty_wakeup(tty);
}

void start_tty(struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tty->flow_lock);
	__start_tty(tty);
}
EXPORT_SYMBOL(start_tty);

int tty_do_resize(struct tty_struct *tty, struct winsize *ws)
{
	struct pid *pgrp;

	nv::guard<struct mutex> g(&tty->winsize_mutex);
	if (!memcmp(ws, &tty->winsize, sizeof(*ws)))
		return 0;

	pgrp = tty_get_pgrp(tty);
	if (pgrp)
		kill_pgrp(pgrp, SIGWINCH, 1);
	put_pid(pgrp);

	tty->winsize = *ws;
	return 0;
}
EXPORT_SYMBOL(tty_do_resize);

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Hangup. */

/*
 * Cuts the terminal from its files (they get the hung-up operations),
 * signals the session, resets the discipline and tells the driver. A
 * terminal carrying the console's file gets close calls instead of hangup,
 * so the console file stays usable. exit_session: the caller's session is
 * exiting (its foreground group also gets SIGHUP).
 */
static void __tty_hangup(struct tty_struct *tty, int exit_session)
{
	struct file *cons_filp = NULL;
	struct file *filp, *f = NULL;
	struct tty_file_private *priv;
	int closecount = 0, n;
	int refs;

	if (!tty)
		return;

	{
		nv::guard<spinlock_t> g(&redirect_lock);
		if (redirect && file_tty(redirect) == tty) {
			f = redirect;
			redirect = NULL;
		}
	}

	tty_lock(tty);

	if (test_bit(TTY_FLAG_HUNG_UP, &tty->flags)) {
		tty_unlock(tty);
		if (f)
			fput(f);
		return;
	}

	/* Keeps a concurrent open from finding the terminal half hung up. */
	set_bit(TTY_FLAG_HANGING_UP, &tty->flags);

	check_tty_count(tty, "tty_hangup");

	{
		nv::guard<spinlock_t> g(&tty->files_lock);
		list_for_each_entry(priv, &tty->tty_files, list) {
			filp = priv->file;
			if (filp->f_op->write == redirected_tty_write)
				cons_filp = filp;
			if (filp->f_op->write != tty_write)
				continue;
			closecount++;
			__tty_fasync(-1, filp, 0);
			filp->f_op = &hung_up_tty_fops;
		}
	}

	refs = tty_signal_session_leader(tty, exit_session);
	while (refs--)
		tty_kref_put(tty);

	tty_ldisc_hangup(tty, cons_filp != NULL);

	{
		nv::guard<spinlock_t, nv::irq> g(&tty->ctrl_lock);
		clear_bit(TTY_FLAG_THROTTLED, &tty->flags);
		clear_bit(TTY_FLAG_WRITE_WAKEUP, &tty->flags);
		put_pid(tty->session);
		put_pid(tty->pgrp);
		tty->session = NULL;
		tty->pgrp = NULL;
		tty->ctrl_status = 0;
	}

	/*
	 * With the console's file open the driver's hangup is not called:
	 * close once per hung-up file keeps the driver and port counts right.
	 */
	if (cons_filp) {
		if (tty->ops->close)
			for (n = 0; n < closecount; n++)
				tty->ops->close(tty, cons_filp);
	} else if (tty->ops->hangup) {
		tty->ops->hangup(tty);
	}

	set_bit(TTY_FLAG_HUNG_UP, &tty->flags);
	clear_bit(TTY_FLAG_HANGING_UP, &tty->flags);
	tty_unlock(tty);

	if (f)
		fput(f);
}

extern "C" {

void do_tty_hangup(struct work_struct *work)
{
	struct tty_struct *tty = container_of(work, struct tty_struct, hangup_work);

	__tty_hangup(tty, 0);
}

void tty_hangup(struct tty_struct *tty) { schedule_work(&tty->hangup_work); }
EXPORT_SYMBOL(tty_hangup);

void tty_vhangup(struct tty_struct *tty) { __tty_hangup(tty, 0); }
EXPORT_SYMBOL(tty_vhangup);

void tty_vhangup_self(void)
{
	struct tty_struct *tty;

	tty = get_current_tty();
	if (tty) {
		tty_vhangup(tty);
		tty_kref_put(tty);
	}
}

void tty_vhangup_session(struct tty_struct *tty) { __tty_hangup(tty, 1); }

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Secure attention key. */

static int this_tty(const void *t, struct file *file, unsigned fd)
{
	if (likely(file->f_op->read != tty_read))
		return 0;
	return file_tty(file) != t ? 0 : fd + 1;
}

extern "C" {

void __do_SAK(struct tty_struct *tty)
{
	struct task_struct *g, *p;
	struct pid *session;
	int i;

	if (!tty)
		return;

	{
		nv::guard<spinlock_t, nv::irqsave> c(&tty->ctrl_lock);
		session = get_pid(tty->session);
	}

	tty_ldisc_flush(tty);
	tty_driver_flush_buffer(tty);

	{
		nv::read_guard<rwlock_t> t(&tasklist_lock);

		/* Kill the entire session. */
		if (session) {
			hlist_for_each_entry(p, &session->tasks[PIDTYPE_SID], pid_links[PIDTYPE_SID]) {
				printk(KERN_NOTICE
				       "%s %s: SAK: killed process %d (%s): by session\n",
				       tty_driver_name(tty), tty_name(tty), pid_nr(p->thread_pid),
				       p->comm);
				send_sig(SIGKILL, p, 1);
			}
		}

		/* Then every thread that has the terminal or a file open on it. */
		for_each_process(g) {
			for_each_thread(g, p) {
				if (p->signal->tty == tty) {
					printk(KERN_NOTICE
					       "%s %s: SAK: killed process %d (%s): by controlling tty\n",
					       tty_driver_name(tty), tty_name(tty),
					       pid_nr(p->thread_pid), p->comm);
					send_sig(SIGKILL, p, 1);
					continue;
				}
				task_lock(p);
				i = p->files ? iterate_fd(p->files, 0, this_tty, tty) : 0;
				if (i != 0) {
					printk(KERN_NOTICE
					       "%s %s: SAK: killed process %d (%s): by fd#%d\n",
					       tty_driver_name(tty), tty_name(tty),
					       pid_nr(p->thread_pid), p->comm, i - 1);
					force_sig(SIGKILL, p);
				}
				task_unlock(p);
			}
		}
	}
	put_pid(session);
}

void do_SAK_work(struct work_struct *work)
{
	struct tty_struct *tty = container_of(work, struct tty_struct, SAK_work);

	__do_SAK(tty);
}

void do_SAK(struct tty_struct *tty)
{
	if (!tty)
		return;
	schedule_work(&tty->SAK_work);
}
EXPORT_SYMBOL(do_SAK);

} /* extern "C" */

/* ---------------------------------------------------------------------- */
/* Ioctls. */

/*
 * TIOCSTI: one byte of input, as if received. Only into the caller's own
 * controlling terminal, or with CAP_SYS_ADMIN.
 */
static int tiocsti(struct tty_struct *tty, char __user *p)
{
	char ch, mbz = 0;
	struct tty_ldisc *ld;

	if ((current->signal->tty != tty) && !capable(CAP_SYS_ADMIN))
		return -EPERM;
	if (copy_from_user(&ch, p, 1))
		return -EFAULT;
	tty_audit_tiocsti(tty, ch);
	ld = tty_ldisc_ref_wait(tty);
	if (!ld)
		return -EIO;
	if (ld->ops->receive_buf) {
		tty_buffer_lock_exclusive(tty->port);
		ld->ops->receive_buf(tty, (const unsigned char *)&ch, &mbz, 1);
		tty_buffer_unlock_exclusive(tty->port);
	}
	tty_ldisc_deref(ld);
	return 0;
}

static int tiocgwinsz(struct tty_struct *tty, struct winsize __user *arg)
{
	struct winsize ws;

	{
		nv::guard<struct mutex> g(&tty->winsize_mutex);
		ws = tty->winsize;
	}
	return copy_to_user(arg, &ws, sizeof(ws)) ? -EFAULT : 0;
}

static int tiocswinsz(struct tty_struct *tty, struct winsize __user *arg)
{
	struct winsize tmp_ws;

	if (copy_from_user(&tmp_ws, arg, sizeof(*arg)))
		return -EFAULT;
	if (tty->ops->resize)
		return tty->ops->resize(tty, &tmp_ws);
	return tty_do_resize(tty, &tmp_ws);
}

/* TIOCCONS: makes this file the console's redirection target, or ends it. */
static int tioccons(struct file *file)
{
	if (!capable(CAP_SYS_ADMIN))
		return -EPERM;
	if (file->f_op->write == redirected_tty_write) {
		struct file *f;

		{
			nv::guard<spinlock_t> g(&redirect_lock);
			f = redirect;
			redirect = NULL;
		}
		if (f)
			fput(f);
		return 0;
	}

	nv::guard<spinlock_t> g(&redirect_lock);
	if (redirect)
		return -EBUSY;
	redirect = get_file(file);
	return 0;
}

static int fionbio(struct file *file, int __user *p)
{
	int nonblock;

	if (copy_from_user(&nonblock, p, sizeof(nonblock)))
		return -EFAULT;

	nv::guard<spinlock_t> g(&file->f_lock);
	if (nonblock)
		file->f_flags |= O_NONBLOCK;
	else
		file->f_flags &= ~O_NONBLOCK;
	return 0;
}

static int tiocgetd(struct tty_struct *tty, int __user *p)
{
	struct tty_ldisc *ld;
	int ret;

	ld = tty_ldisc_ref_wait(tty);
	if (!ld)
		return -EIO;
	ret = ld->ops->num;
	tty_ldisc_deref(ld);
	return copy_to_user(p, &ret, sizeof(ret)) ? -EFAULT : 0;
}

static int tiocsetd(struct tty_struct *tty, int __user *p)
{
	int disc;

	if (copy_from_user(&disc, p, sizeof(disc)))
		return -EFAULT;
	return tty_set_ldisc(tty, disc);
}

/* A break of duration milliseconds, timed here unless the driver times it. */
static int send_break(struct tty_struct *tty, unsigned int duration)
{
	int retval;

	if (tty->ops->break_ctl == NULL)
		return 0;

	if (tty->driver->flags & TTY_DRV_HARDWARE_BREAK)
		return tty->ops->break_ctl(tty, (int)duration);

	/* The write lock keeps the break from cutting into a write. */
	if (tty_write_lock(tty, 0) < 0)
		return -EINTR;
	retval = tty->ops->break_ctl(tty, -1);
	if (retval)
		goto out;
	if (!signal_pending(current))
		msleep_interruptible(duration);
	retval = tty->ops->break_ctl(tty, 0);
out:
	tty_write_unlock(tty);
	if (signal_pending(current))
		retval = -EINTR;
	return retval;
}

static int tty_tiocmget(struct tty_struct *tty, int __user *p)
{
	int retval;

	if (!tty->ops->tiocmget)
		return -ENOTTY;
	retval = tty->ops->tiocmget(tty);
	if (retval >= 0)
		retval = copy_to_user(p, &retval, sizeof(retval)) ? -EFAULT : 0;
	return retval;
}

static int tty_tiocmset(struct tty_struct *tty, unsigned int cmd, unsigned __user *p)
{
	unsigned int set, clear, val;

	if (tty->ops->tiocmset == NULL)
		return -ENOTTY;
	if (copy_from_user(&val, p, sizeof(val)))
		return -EFAULT;

	set = clear = 0;
	switch (cmd) {
	case TIOCMBIS: set = val; break;
	case TIOCMBIC: clear = val; break;
	case TIOCMSET:
		set = val;
		clear = ~val;
		break;
	}
	set &= TIOCM_DTR | TIOCM_RTS | TIOCM_OUT1 | TIOCM_OUT2 | TIOCM_LOOP;
	clear &= TIOCM_DTR | TIOCM_RTS | TIOCM_OUT1 | TIOCM_OUT2 | TIOCM_LOOP;
	return tty->ops->tiocmset(tty, set, clear);
}

/* TIOCGICOUNT: the driver's counters; -EINVAL or no get_icount lets the command pass on. */
static int tty_tiocgicount(struct tty_struct *tty, void __user *arg)
{
	int icount[SERIAL_ICOUNTER_SIZE / sizeof(int)];
	int retval;

	if (!tty->ops->get_icount)
		return -EINVAL;
	memset(icount, 0, sizeof(icount));
	retval = tty->ops->get_icount(tty, (struct serial_icounter_struct *)icount);
	if (retval != 0)
		return retval;
	if (copy_to_user(arg, icount, sizeof(icount)))
		return -EFAULT;
	return 0;
}

static void tty_warn_deprecated_flags(struct serial_struct __user *ss)
{
	static DEFINE_RATELIMIT_STATE(depr_flags, 5 * HZ, 10);
	char comm[TASK_COMM_LEN];
	int flags;

	memcpy(comm, current->comm, sizeof(comm));
	comm[sizeof(comm) - 1] = 0;

	if (copy_from_user(&flags, (char __user *)ss + SERIAL_STRUCT_FLAGS_OFFSET, sizeof(flags)))
		return;

	flags &= ASYNC_DEPRECATED;
	if (flags && ___ratelimit(&depr_flags, "tty_warn_deprecated_flags"))
		printk(KERN_WARNING
		       "%s: '%s' is using deprecated serial flags (with no effect): %.8x\n",
		       "tty_warn_deprecated_flags", comm, flags);
}

/* The real terminal of an ioctl: the slave for a pseudo-terminal master. */
static struct tty_struct *tty_pair_get_tty(struct tty_struct *tty)
{
	if (tty->driver->type == TTY_DRV_TYPE_PTY && tty->driver->subtype == PTY_SUBTYPE_MASTER)
		return tty->link;
	return tty;
}

static long tty_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct tty_struct *tty = file_tty(file);
	struct tty_struct *real_tty;
	void __user *p = (void __user *)arg;
	int retval;
	struct tty_ldisc *ld;

	if (tty_paranoia_check(tty, file_inode(file), "tty_ioctl"))
		return -EINVAL;

	real_tty = tty_pair_get_tty(tty);

	/* Break and discipline changes wait for background-access checks and the drain. */
	switch (cmd) {
	case TIOCSETD:
	case TIOCSBRK:
	case TIOCCBRK:
	case TCSBRK:
	case TCSBRKP:
		retval = tty_check_change(tty);
		if (retval)
			return retval;
		if (cmd != TIOCCBRK) {
			tty_wait_until_sent(tty, 0);
			if (signal_pending(current))
				return -EINTR;
		}
		break;
	}

	switch (cmd) {
	case TIOCSTI: return tiocsti(tty, (char __user *)p);
	case TIOCGWINSZ: return tiocgwinsz(real_tty, (struct winsize __user *)p);
	case TIOCSWINSZ: return tiocswinsz(real_tty, (struct winsize __user *)p);
	case TIOCCONS: return real_tty != tty ? -EINVAL : tioccons(file);
	case FIONBIO: return fionbio(file, (int __user *)p);
	case TIOCEXCL: set_bit(TTY_FLAG_EXCLUSIVE, &tty->flags); return 0;
	case TIOCNXCL: clear_bit(TTY_FLAG_EXCLUSIVE, &tty->flags); return 0;
	case TIOCGEXCL: {
		int excl = test_bit(TTY_FLAG_EXCLUSIVE, &tty->flags);

		return copy_to_user(p, &excl, sizeof(excl)) ? -EFAULT : 0;
	}
	case TIOCGETD: return tiocgetd(tty, (int __user *)p);
	case TIOCSETD: return tiocsetd(tty, (int __user *)p);
	case TIOCVHANGUP:
		if (!capable(CAP_SYS_ADMIN))
			return -EPERM;
		tty_vhangup(tty);
		return 0;
	case TIOCGDEV: {
		dev_t dev = tty_devnum(real_tty);
		unsigned int ret =
			(MINOR(dev) & 0xff) | (MAJOR(dev) << 8) | ((MINOR(dev) & ~0xffu) << 12);

		return copy_to_user(p, &ret, sizeof(ret)) ? -EFAULT : 0;
	}
	/* Break handling. */
	case TIOCSBRK:
		if (tty->ops->break_ctl)
			return tty->ops->break_ctl(tty, -1);
		return 0;
	case TIOCCBRK:
		if (tty->ops->break_ctl)
			return tty->ops->break_ctl(tty, 0);
		return 0;
	case TCSBRK:
		/* SVID: a non-zero argument only drains, done above. */
		if (!arg)
			return send_break(tty, 250);
		return 0;
	case TCSBRKP: return send_break(tty, arg ? (unsigned int)arg * 100 : 250);

	case TIOCMGET: return tty_tiocmget(tty, (int __user *)p);
	case TIOCMSET:
	case TIOCMBIC:
	case TIOCMBIS: return tty_tiocmset(tty, cmd, (unsigned __user *)p);
	case TIOCGICOUNT:
		retval = tty_tiocgicount(tty, p);
		/* For the driver's or discipline's own answer. */
		if (retval != -EINVAL)
			return retval;
		break;
	case TCFLSH:
		switch (arg) {
		case TCIFLUSH:
		case TCIOFLUSH:
			/* The discipline flushes its own part when the command reaches it. */
			tty_buffer_flush(tty, NULL);
			break;
		}
		break;
	case TIOCSSERIAL: tty_warn_deprecated_flags((struct serial_struct __user *)p); break;
	case TIOCGPTPEER: return ptm_open_peer(file, tty, (int)arg);
	default:
		retval = tty_jobctrl_ioctl(tty, real_tty, file, cmd, arg);
		if (retval != -ENOIOCTLCMD)
			return retval;
	}

	if (tty->ops->ioctl) {
		retval = tty->ops->ioctl(tty, cmd, arg);
		if (retval != -ENOIOCTLCMD)
			return retval;
	}
	ld = tty_ldisc_ref_wait(tty);
	if (!ld)
		return hung_up_tty_ioctl(file, cmd, arg);
	retval = -EINVAL;
	if (ld->ops->ioctl) {
		retval = ld->ops->ioctl(tty, file, cmd, arg);
		if (retval == -ENOIOCTLCMD)
			retval = -ENOTTY;
	}
	tty_ldisc_deref(ld);
	return retval;
}
