// SPDX-License-Identifier: GPL-2.0
/*
 * Job control and the controlling terminal: which session a terminal
 * belongs to and its foreground process group, the background-access check
 * that stops or fails background processes, the signals of hangup and
 * disassociation, and the job-control ioctls.
 *
 * Lock order: tasklist_lock (read), then a task's siglock (interrupts off),
 * then the terminal's ctrl_lock. The per-terminal lock comes before
 * tasklist_lock. Terminal references taken out of tasks under these locks
 * are dropped after the locks are released.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/tty.h>
#include <norva/tty_driver.h>
#include <norva/uaccess.h>
#include <uapi/norva/ioctls.h>

static inline struct pid *task_pgrp_of(struct task_struct *p)
{
	return p->signal->pids[PIDTYPE_PGID];
}

static inline struct pid *task_session_of(struct task_struct *p)
{
	return p->signal->pids[PIDTYPE_SID];
}

/* Every group leader of a session or process group (tasklist_lock held). */
#define for_each_pid_task(pid, type, p) \
	hlist_for_each_entry(p, &(pid)->tasks[type], pid_links[type])

/*
 * The owning session, read under ctrl_lock; it stays while the caller holds
 * the per-terminal lock or tasklist_lock, under which it is changed.
 */
static struct pid *tty_session(struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);
	return tty->session;
}

static bool is_ignored(int sig)
{
	unsigned long bit = 1UL << ((sig - 1) % 32);

	return (current->blocked.sig[(sig - 1) / 32] & bit) ||
	       current->sighand->action[sig - 1].sa.sa_handler == SIG_IGN;
}

static inline bool tty_is_pty_master(struct tty_struct *tty)
{
	return tty->driver->type == TTY_DRV_TYPE_PTY && tty->driver->subtype == PTY_SUBTYPE_MASTER;
}

extern "C" {

int __tty_check_change(struct tty_struct *tty, int sig)
{
	struct pid *pgrp, *tty_pgrp;
	int ret = 0;

	if (current->signal->tty != tty)
		return 0;

	rcu_read_lock();
	pgrp = task_pgrp_of(current);

	{
		nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);
		tty_pgrp = tty->pgrp;
	}

	if (tty_pgrp && pgrp != tty_pgrp) {
		if (is_ignored(sig)) {
			if (sig == SIGTTIN)
				ret = -EIO;
		} else if (is_current_pgrp_orphaned()) {
			ret = -EIO;
		} else {
			kill_pgrp(pgrp, sig, 1);
			set_tsk_thread_flag(current, TIF_SIGPENDING);
			ret = -ERESTARTSYS;
		}
	}
	rcu_read_unlock();

	if (!tty_pgrp)
		printk(KERN_WARNING "%s %s: sig=%d, tty->pgrp == NULL!\n", tty_driver_name(tty),
		       tty_name(tty), sig);

	return ret;
}

int tty_check_change(struct tty_struct *tty) { return __tty_check_change(tty, SIGTTOU); }
EXPORT_SYMBOL(tty_check_change);

} /* extern "C" */

/*
 * Makes tty the caller's controlling terminal, with the caller's session
 * and process group as its owner and foreground group (caller's siglock held).
 */
static void __proc_set_tty(struct tty_struct *tty)
{
	{
		nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);
		put_pid(tty->session);
		put_pid(tty->pgrp);
		tty->pgrp = get_pid(task_pgrp_of(current));
		tty->session = get_pid(task_session_of(current));
	}
	if (current->signal->tty)
		tty_kref_put(current->signal->tty);
	put_pid(current->signal->tty_old_pgrp);
	current->signal->tty = tty_kref_get(tty);
	current->signal->tty_old_pgrp = NULL;
}

static void proc_set_tty(struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irq> g(&current->sighand->siglock);
	__proc_set_tty(tty);
}

extern "C" {

void tty_open_proc_set_tty(struct file *filp, struct tty_struct *tty)
{
	nv::read_guard<rwlock_t> t(&tasklist_lock);
	nv::guard<spinlock_t, nv::irq> g(&current->sighand->siglock);

	/* A file opened write-only never makes its terminal the controlling one. */
	if (current->signal->leader && !current->signal->tty && tty_session(tty) == NULL &&
	    (filp->f_mode & FM_READ))
		__proc_set_tty(tty);
}

struct tty_struct *get_current_tty(void)
{
	nv::guard<spinlock_t, nv::irqsave> g(&current->sighand->siglock);

	return tty_kref_get(current->signal->tty);
}
EXPORT_SYMBOL_GPL(get_current_tty);

void proc_clear_tty(struct task_struct *p)
{
	struct tty_struct *tty;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&p->sighand->siglock);
		tty = p->signal->tty;
		p->signal->tty = NULL;
	}
	tty_kref_put(tty);
}

void session_clear_tty(struct pid *session)
{
	struct task_struct *p;

	if (session == NULL)
		return;
	for_each_pid_task(session, PIDTYPE_SID, p)
		proc_clear_tty(p);
}

int tty_signal_session_leader(struct tty_struct *tty, int exit_session)
{
	struct task_struct *p;
	int refs = 0;
	struct pid *tty_pgrp = NULL;

	{
		nv::read_guard<rwlock_t> t(&tasklist_lock);
		struct pid *session = tty_session(tty);

		if (session) {
			for_each_pid_task(session, PIDTYPE_SID, p) {
				nv::guard<spinlock_t, nv::irq> g(&p->sighand->siglock);

				if (p->signal->tty == tty) {
					p->signal->tty = NULL;
					/* The caller drops this reference outside the locks. */
					refs++;
				}
				if (!p->signal->leader)
					continue;

				__group_send_sig_info(SIGHUP, SEND_SIG_PRIV, p);
				__group_send_sig_info(SIGCONT, SEND_SIG_PRIV, p);
				put_pid(p->signal->tty_old_pgrp);
				{
					nv::guard<spinlock_t> c(&tty->ctrl_lock);
					tty_pgrp = get_pid(tty->pgrp);
					if (tty->pgrp)
						p->signal->tty_old_pgrp = get_pid(tty->pgrp);
					else
						p->signal->tty_old_pgrp = NULL;
				}
			}
		}
	}

	if (tty_pgrp) {
		if (exit_session)
			kill_pgrp(tty_pgrp, SIGHUP, exit_session);
		put_pid(tty_pgrp);
	}
	return refs;
}

void disassociate_ctty(int on_exit)
{
	struct tty_struct *tty;

	if (!current->signal->leader)
		return;

	tty = get_current_tty();
	if (tty) {
		if (on_exit && tty->driver->type != TTY_DRV_TYPE_PTY) {
			tty_vhangup_session(tty);
		} else {
			struct pid *tty_pgrp = tty_get_pgrp(tty);

			if (tty_pgrp) {
				kill_pgrp(tty_pgrp, SIGHUP, on_exit);
				if (!on_exit)
					kill_pgrp(tty_pgrp, SIGCONT, on_exit);
				put_pid(tty_pgrp);
			}
		}
		tty_kref_put(tty);
	} else if (on_exit) {
		struct pid *old_pgrp;

		{
			nv::guard<spinlock_t, nv::irq> g(&current->sighand->siglock);
			old_pgrp = current->signal->tty_old_pgrp;
			current->signal->tty_old_pgrp = NULL;
		}
		if (old_pgrp) {
			kill_pgrp(old_pgrp, SIGHUP, on_exit);
			kill_pgrp(old_pgrp, SIGCONT, on_exit);
			put_pid(old_pgrp);
		}
		return;
	}

	{
		nv::guard<spinlock_t, nv::irq> g(&current->sighand->siglock);
		put_pid(current->signal->tty_old_pgrp);
		current->signal->tty_old_pgrp = NULL;
		tty = tty_kref_get(current->signal->tty);
	}
	if (tty) {
		tty_lock(tty);
		{
			nv::guard<spinlock_t, nv::irqsave> c(&tty->ctrl_lock);
			put_pid(tty->session);
			put_pid(tty->pgrp);
			tty->session = NULL;
			tty->pgrp = NULL;
		}
		tty_unlock(tty);
		tty_kref_put(tty);
	}

	/* Every task of the caller's session loses its controlling terminal. */
	nv::read_guard<rwlock_t> t(&tasklist_lock);
	session_clear_tty(task_session_of(current));
}

void no_tty(void)
{
	disassociate_ctty(0);
	proc_clear_tty(current);
}
EXPORT_SYMBOL_GPL(no_tty);

struct pid *tty_get_pgrp(struct tty_struct *tty)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);

	return get_pid(tty->pgrp);
}
EXPORT_SYMBOL_GPL(tty_get_pgrp);

} /* extern "C" */

/* TIOCSCTTY: the caller, a session leader, takes tty as its controlling terminal. */
static int tiocsctty(struct tty_struct *tty, struct file *file, int arg)
{
	tty_lock(tty);
	nv::read_guard<rwlock_t> t(&tasklist_lock);
	int ret = 0;

	struct pid *session = tty_session(tty);

	if (current->signal->leader && task_session_of(current) == session)
		goto unlock;

	if (!current->signal->leader || current->signal->tty) {
		ret = -EPERM;
		goto unlock;
	}

	if (session) {
		/* Another session owns it: only an administrator asking to steal it may. */
		if (arg == 1 && capable(CAP_SYS_ADMIN)) {
			session_clear_tty(session);
		} else {
			ret = -EPERM;
			goto unlock;
		}
	}

	/* A file not opened for reading needs administrator rights. */
	if (!(file->f_mode & FM_READ) && !capable(CAP_SYS_ADMIN)) {
		ret = -EPERM;
		goto unlock;
	}

	proc_set_tty(tty);
unlock:
	t.unlock();
	tty_unlock(tty);
	return ret;
}

/* The session of the process group pgrp: that of its leader, or of any member. */
static struct pid *session_of_pgrp(struct pid *pgrp)
{
	struct task_struct *p;

	p = pid_task(pgrp, PIDTYPE_PGID);
	if (p == NULL)
		p = pid_task(pgrp, PIDTYPE_PID);
	return p ? task_session_of(p) : NULL;
}

/* TIOCGPGRP: the foreground group's id in the caller's namespace (0 when none). */
static int tiocgpgrp(struct tty_struct *tty, struct tty_struct *real_tty, pid_t __user *p)
{
	struct pid *pid;

	if (tty == real_tty && current->signal->tty != real_tty)
		return -ENOTTY;
	pid_t nr;

	pid = tty_get_pgrp(real_tty);
	nr = (pid_t)pid_vnr(pid);
	put_pid(pid);
	return copy_to_user(p, &nr, sizeof(nr)) ? -EFAULT : 0;
}

/* TIOCSPGRP: makes a process group of the caller's session the foreground group. */
static int tiocspgrp(struct tty_struct *tty, struct tty_struct *real_tty, pid_t __user *p)
{
	struct pid *pgrp;
	pid_t pgrp_nr;
	int retval = tty_check_change(real_tty);

	if (retval == -EIO)
		return -ENOTTY;
	if (retval)
		return retval;

	if (copy_from_user(&pgrp_nr, p, sizeof(pgrp_nr)))
		return -EFAULT;
	if (pgrp_nr < 0)
		return -EINVAL;

	nv::guard<spinlock_t, nv::irq> g(&real_tty->ctrl_lock);
	if (current->signal->tty != real_tty || real_tty->session != task_session_of(current))
		return -ENOTTY;

	rcu_read_lock();
	pgrp = find_vpid(pgrp_nr);
	retval = -ESRCH;
	if (!pgrp)
		goto out_unlock;
	retval = -EPERM;
	if (session_of_pgrp(pgrp) != task_session_of(current))
		goto out_unlock;
	retval = 0;
	put_pid(real_tty->pgrp);
	real_tty->pgrp = get_pid(pgrp);
out_unlock:
	rcu_read_unlock();
	return retval;
}

/* TIOCGSID: the owning session's id in the caller's namespace. */
static int tiocgsid(struct tty_struct *tty, struct tty_struct *real_tty, pid_t __user *p)
{
	pid_t sid;

	if (tty == real_tty && current->signal->tty != real_tty)
		return -ENOTTY;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&real_tty->ctrl_lock);
		if (!real_tty->session)
			return -ENOTTY;
		sid = (pid_t)pid_vnr(real_tty->session);
	}
	return copy_to_user(p, &sid, sizeof(sid)) ? -EFAULT : 0;
}

extern "C" int tty_jobctrl_ioctl(struct tty_struct *tty, struct tty_struct *real_tty,
				 struct file *file, unsigned int cmd, unsigned long arg)
{
	void __user *p = (void __user *)arg;

	switch (cmd) {
	case TIOCNOTTY:
		if (current->signal->tty != tty)
			return -ENOTTY;
		no_tty();
		return 0;
	case TIOCSCTTY: return tiocsctty(real_tty, file, (int)arg);
	case TIOCGPGRP: return tiocgpgrp(tty, real_tty, (pid_t __user *)p);
	case TIOCSPGRP: return tiocspgrp(tty, real_tty, (pid_t __user *)p);
	case TIOCGSID: return tiocgsid(tty, real_tty, (pid_t __user *)p);
	}
	return -ENOIOCTLCMD;
}
