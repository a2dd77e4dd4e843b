// SPDX-License-Identifier: GPL-2.0
/*
 * Line disciplines: the registry of discipline numbers, the per-terminal
 * instance and its references, switching with fall-back, re-creation after
 * a hangup, the final release, the "tty/ldiscs" listing and the
 * "ldisc_autoload" tunable.
 *
 * A terminal's ldisc pointer is guarded by its ldisc_sem: users read-hold
 * it (tty_ldisc_ref*), and whoever replaces or removes the discipline
 * write-holds it after raising TTY_FLAG_LDISC_CHANGING and waking every
 * sleeper, so that readers blocked inside the discipline let go.
 */
#include <norva/bitops.h>
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/kmod.h>
#include <norva/module.h>
#include <norva/printk.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/sysctl.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>
#include <norva/wait.h>
#include <uapi/norva/eventpoll.h>

/* Guards the registry and every registered discipline's refcount. */
static DEFINE_RAW_SPINLOCK(tty_ldiscs_lock);
static struct tty_ldisc_ops *tty_ldiscs[NR_LDISCS] __guarded_by(tty_ldiscs_lock);

/* Unprivileged set-discipline requests may load "tty-ldisc-N" modules. */
int tty_ldisc_autoload = 1;

int tty_register_ldisc(int disc, struct tty_ldisc_ops *new_ldisc)
{
	unsigned long flags;

	if (disc < N_TTY || disc >= NR_LDISCS)
		return -EINVAL;

	raw_spin_lock_irqsave(&tty_ldiscs_lock, flags);
	tty_ldiscs[disc] = new_ldisc;
	new_ldisc->num = disc;
	new_ldisc->refcount = 0;
	raw_spin_unlock_irqrestore(&tty_ldiscs_lock, flags);
	return 0;
}
EXPORT_SYMBOL(tty_register_ldisc);

int tty_unregister_ldisc(int disc)
{
	unsigned long flags;
	int ret = 0;

	if (disc < N_TTY || disc >= NR_LDISCS)
		return -EINVAL;

	raw_spin_lock_irqsave(&tty_ldiscs_lock, flags);
	if (tty_ldiscs[disc] && tty_ldiscs[disc]->refcount)
		ret = -EBUSY;
	else
		tty_ldiscs[disc] = nullptr;
	raw_spin_unlock_irqrestore(&tty_ldiscs_lock, flags);
	return ret;
}
EXPORT_SYMBOL(tty_unregister_ldisc);

static struct tty_ldisc_ops *get_ldops(int disc)
{
	struct tty_ldisc_ops *ldops, *ret;
	unsigned long flags;

	raw_spin_lock_irqsave(&tty_ldiscs_lock, flags);
	ret = (struct tty_ldisc_ops *)ERR_PTR(-EINVAL);
	ldops = tty_ldiscs[disc];
	if (ldops) {
		ret = (struct tty_ldisc_ops *)ERR_PTR(-EAGAIN);
		if (module_ref_get(ldops->owner)) {
			ldops->refcount++;
			ret = ldops;
		}
	}
	raw_spin_unlock_irqrestore(&tty_ldiscs_lock, flags);
	return ret;
}

static void put_ldops(struct tty_ldisc_ops *ldops)
{
	unsigned long flags;

	raw_spin_lock_irqsave(&tty_ldiscs_lock, flags);
	ldops->refcount--;
	module_ref_put(ldops->owner);
	raw_spin_unlock_irqrestore(&tty_ldiscs_lock, flags);
}

/* A new instance of discipline disc for tty, loading its module on demand. */
static struct tty_ldisc *tty_ldisc_get(struct tty_struct *tty, int disc)
{
	struct tty_ldisc *ld;
	struct tty_ldisc_ops *ldops;

	if (disc < N_TTY || disc >= NR_LDISCS)
		return (struct tty_ldisc *)ERR_PTR(-EINVAL);

	ldops = get_ldops(disc);
	if (IS_ERR(ldops)) {
		if (!capable(CAP_SYS_MODULE) && !tty_ldisc_autoload)
			return (struct tty_ldisc *)ERR_PTR(-EPERM);
		request_module("tty-ldisc-%d", disc);
		ldops = get_ldops(disc);
		if (IS_ERR(ldops))
			return (struct tty_ldisc *)ldops;
	}

	ld = (struct tty_ldisc *)kmalloc(sizeof(struct tty_ldisc), GFP_KERNEL | __GFP_NOFAIL);
	ld->ops = ldops;
	ld->tty = tty;
	return ld;
}

static void tty_ldisc_put(struct tty_ldisc *ld)
{
	if (WARN_ON_ONCE(!ld))
		return;
	put_ldops(ld->ops);
	kfree(ld);
}

/* The listing's positions are the numbers 0..NR_LDISCS-1. */
static void *tty_ldiscs_seq_start(struct seq_file *m, loff_t *pos)
{
	return (*pos < NR_LDISCS) ? pos : nullptr;
}

static void *tty_ldiscs_seq_next(struct seq_file *m, void *v, loff_t *pos)
{
	(*pos)++;
	return (*pos < NR_LDISCS) ? pos : nullptr;
}

static void tty_ldiscs_seq_stop(struct seq_file *m, void *v) {}

static int tty_ldiscs_seq_show(struct seq_file *m, void *v)
{
	int i = (int)*(loff_t *)v;
	struct tty_ldisc_ops *ldops = get_ldops(i);

	if (IS_ERR(ldops))
		return 0;
	seq_printf(m, "%-10s %2d\n", ldops->name ? ldops->name : "???", i);
	put_ldops(ldops);
	return 0;
}

const struct seq_operations tty_ldiscs_seq_ops = {
	.start = tty_ldiscs_seq_start,
	.stop = tty_ldiscs_seq_stop,
	.next = tty_ldiscs_seq_next,
	.show = tty_ldiscs_seq_show,
};

struct tty_ldisc *tty_ldisc_ref_wait(struct tty_struct *tty) __no_thread_safety_analysis
{
	struct tty_ldisc *ld;

	ldsem_down_read(&tty->ldisc_sem, MAX_SCHEDULE_TIMEOUT);
	ld = tty->ldisc;
	if (!ld)
		ldsem_up_read(&tty->ldisc_sem);
	return ld;
}
EXPORT_SYMBOL(tty_ldisc_ref_wait);

struct tty_ldisc *tty_ldisc_ref(struct tty_struct *tty) __no_thread_safety_analysis
{
	struct tty_ldisc *ld = nullptr;

	if (ldsem_down_read_trylock(&tty->ldisc_sem)) {
		ld = tty->ldisc;
		if (!ld)
			ldsem_up_read(&tty->ldisc_sem);
	}
	return ld;
}
EXPORT_SYMBOL(tty_ldisc_ref);

void tty_ldisc_deref(struct tty_ldisc *ld) __no_thread_safety_analysis
{
	ldsem_up_read(&ld->tty->ldisc_sem);
}
EXPORT_SYMBOL(tty_ldisc_deref);

/* Halts the discipline: the held write side is released by tty_ldisc_unlock. */
int tty_ldisc_lock(struct tty_struct *tty, unsigned long timeout) __no_thread_safety_analysis
{
	int ret;

	/* Kick readers and writers sleeping in the discipline so they drop their references. */
	set_bit(TTY_FLAG_LDISC_CHANGING, &tty->flags);
	wake_up_interruptible_all(&tty->read_wait);
	wake_up_interruptible_all(&tty->write_wait);

	ret = ldsem_down_write(&tty->ldisc_sem, (long)timeout);
	if (!ret)
		return -EBUSY;
	set_bit(TTY_FLAG_LDISC_HALTED, &tty->flags);
	return 0;
}

void tty_ldisc_unlock(struct tty_struct *tty) __no_thread_safety_analysis
{
	clear_bit(TTY_FLAG_LDISC_HALTED, &tty->flags);
	/* Only the changing flag keeps readers out once the semaphore is released. */
	clear_bit(TTY_FLAG_LDISC_CHANGING, &tty->flags);
	ldsem_up_write(&tty->ldisc_sem);
}

/* Both terminals of a pair, the one at the lower address first. */
static void tty_ldisc_lock_pair_forever(struct tty_struct *tty, struct tty_struct *tty2)
	__no_thread_safety_analysis
{
	if (tty < tty2) {
		ldsem_down_write(&tty->ldisc_sem, MAX_SCHEDULE_TIMEOUT);
		ldsem_down_write(&tty2->ldisc_sem, MAX_SCHEDULE_TIMEOUT);
	} else {
		ldsem_down_write(&tty2->ldisc_sem, MAX_SCHEDULE_TIMEOUT);
		ldsem_down_write(&tty->ldisc_sem, MAX_SCHEDULE_TIMEOUT);
	}
}

static void tty_ldisc_lock_pair(struct tty_struct *tty, struct tty_struct *tty2)
	__no_thread_safety_analysis
{
	if (!tty2) {
		ldsem_down_write(&tty->ldisc_sem, MAX_SCHEDULE_TIMEOUT);
	} else {
		WARN_ON_ONCE(tty == tty2);
		if (tty == tty2)
			ldsem_down_write(&tty->ldisc_sem, MAX_SCHEDULE_TIMEOUT);
		else
			tty_ldisc_lock_pair_forever(tty, tty2);
		set_bit(TTY_FLAG_LDISC_HALTED, &tty2->flags);
	}
	set_bit(TTY_FLAG_LDISC_HALTED, &tty->flags);
}

static void tty_ldisc_unlock_pair(struct tty_struct *tty, struct tty_struct *tty2)
	__no_thread_safety_analysis
{
	ldsem_up_write(&tty->ldisc_sem);
	if (tty2 && tty2 != tty)
		ldsem_up_write(&tty2->ldisc_sem);
}

void tty_ldisc_flush(struct tty_struct *tty)
{
	struct tty_ldisc *ld = tty_ldisc_ref(tty);

	tty_buffer_flush(tty, ld);
	if (ld)
		tty_ldisc_deref(ld);
}
EXPORT_SYMBOL(tty_ldisc_flush);

/* Records the discipline number in the settings; the new discipline starts from nothing. */
static void tty_set_termios_ldisc(struct tty_struct *tty, int disc)
{
	down_write(&tty->termios_rwsem);
	tty->termios.c_line = (cc_t)disc;
	up_write(&tty->termios_rwsem);

	tty->disc_data = nullptr;
	tty->receive_room = 0;
}

static int tty_ldisc_open(struct tty_struct *tty, struct tty_ldisc *ld)
{
	WARN_ON(test_and_set_bit(TTY_FLAG_LDISC_OPEN, &tty->flags));
	if (ld->ops->open) {
		int ret = ld->ops->open(tty);

		if (ret)
			clear_bit(TTY_FLAG_LDISC_OPEN, &tty->flags);
		return ret;
	}
	return 0;
}

static void tty_ldisc_close(struct tty_struct *tty, struct tty_ldisc *ld)
{
	WARN_ON(!test_bit(TTY_FLAG_LDISC_OPEN, &tty->flags));
	clear_bit(TTY_FLAG_LDISC_OPEN, &tty->flags);
	if (ld->ops->close)
		ld->ops->close(tty);
}

/* Attaches and opens discipline ld; a failed open leaves ldisc to be replaced by the next try. */
static int tty_ldisc_failto(struct tty_struct *tty, int ld)
{
	struct tty_ldisc *disc = tty_ldisc_get(tty, ld);
	int r;

	if (IS_ERR(disc))
		return (int)PTR_ERR(disc);
	tty->ldisc = disc;
	tty_set_termios_ldisc(tty, ld);
	r = tty_ldisc_open(tty, disc);
	if (r < 0)
		tty_ldisc_put(disc);
	return r;
}

/* The new discipline failed to open: the old one, then N_TTY, then N_NULL. */
static void tty_ldisc_restore(struct tty_struct *tty, struct tty_ldisc *old)
{
	if (tty_ldisc_failto(tty, old->ops->num) < 0) {
		const char *name = tty_name(tty);

		pr_warn("Falling back ldisc for %s.\n", name);
		if (tty_ldisc_failto(tty, N_TTY) < 0 && tty_ldisc_failto(tty, N_NULL) < 0)
			panic("Couldn't open N_NULL ldisc for %s.", name);
	}
}

int tty_set_ldisc(struct tty_struct *tty, int disc)
{
	struct tty_ldisc *old_ldisc, *new_ldisc;
	int retval;

	new_ldisc = tty_ldisc_get(tty, disc);
	if (IS_ERR(new_ldisc))
		return (int)PTR_ERR(new_ldisc);

	tty_lock(tty);
	retval = tty_ldisc_lock(tty, TTY_LDISC_LOCK_TIMEOUT);
	if (retval)
		goto err;

	if (!tty->ldisc) {
		retval = -EIO;
		goto out;
	}

	/* Already this discipline: nothing changes. */
	if (tty->ldisc->ops->num == disc)
		goto out;

	if (test_bit(TTY_FLAG_HUNG_UP, &tty->flags)) {
		/* A hangup came first. */
		retval = -EIO;
		goto out;
	}

	old_ldisc = tty->ldisc;

	tty_ldisc_close(tty, old_ldisc);

	tty->ldisc = new_ldisc;
	tty_set_termios_ldisc(tty, disc);

	retval = tty_ldisc_open(tty, new_ldisc);
	if (retval < 0) {
		tty_ldisc_put(new_ldisc);
		tty_ldisc_restore(tty, old_ldisc);
	}

	if (tty->ldisc->ops->num != old_ldisc->ops->num && tty->ops->set_ldisc) {
		down_read(&tty->termios_rwsem);
		tty->ops->set_ldisc(tty);
		up_read(&tty->termios_rwsem);
	}

	/* The old instance is the spare now (closed, or replaced by a restored copy). */
	new_ldisc = old_ldisc;
out:
	tty_ldisc_unlock(tty);

	/* Deliver the input queued while the discipline was halted. */
	tty_buffer_restart_work(tty->port);
err:
	tty_ldisc_put(new_ldisc);
	tty_unlock(tty);
	return retval;
}
EXPORT_SYMBOL_GPL(tty_set_ldisc);

static void tty_ldisc_kill(struct tty_struct *tty)
{
	if (!tty->ldisc)
		return;
	tty_ldisc_close(tty, tty->ldisc);
	tty_ldisc_put(tty->ldisc);
	tty->ldisc = nullptr;
}

static void tty_reset_termios(struct tty_struct *tty)
{
	down_write(&tty->termios_rwsem);
	tty->termios = tty->driver->init_termios;
	tty->termios.c_ispeed = tty_termios_input_baud_rate(&tty->termios);
	tty->termios.c_ospeed = tty_termios_baud_rate(&tty->termios);
	up_write(&tty->termios_rwsem);
}

int tty_ldisc_reinit(struct tty_struct *tty, int disc)
{
	struct tty_ldisc *ld;
	int retval;

	if (disc < N_TTY || disc >= NR_LDISCS)
		return -EINVAL;

	ld = tty_ldisc_get(tty, disc);
	if (IS_ERR(ld)) {
		BUG_ON(disc == N_TTY);
		return (int)PTR_ERR(ld);
	}

	if (tty->ldisc) {
		tty_ldisc_close(tty, tty->ldisc);
		tty_ldisc_put(tty->ldisc);
	}

	tty->ldisc = ld;
	tty_set_termios_ldisc(tty, disc);
	retval = tty_ldisc_open(tty, tty->ldisc);
	if (retval) {
		tty_ldisc_put(tty->ldisc);
		tty->ldisc = nullptr;
	}
	return retval;
}

void tty_ldisc_hangup(struct tty_struct *tty, bool reinit) __no_thread_safety_analysis
{
	struct tty_ldisc *ld = tty_ldisc_ref(tty);

	if (ld) {
		if (ld->ops->flush_buffer)
			ld->ops->flush_buffer(tty);
		tty_driver_flush_buffer(tty);
		if (test_bit(TTY_FLAG_WRITE_WAKEUP, &tty->flags) && ld->ops->write_wakeup)
			ld->ops->write_wakeup(tty);
		if (ld->ops->hangup)
			ld->ops->hangup(tty);
		tty_ldisc_deref(ld);
	}

	wake_up_interruptible_poll(&tty->write_wait, EPOLLOUT);
	wake_up_interruptible_poll(&tty->read_wait, EPOLLIN);

	tty_ldisc_lock(tty, MAX_SCHEDULE_TIMEOUT);

	if (tty->driver->flags & TTY_DRV_RESET_TERMIOS)
		tty_reset_termios(tty);

	if (tty->ldisc) {
		if (reinit) {
			if (tty_ldisc_reinit(tty, tty->termios.c_line) < 0 &&
			    tty_ldisc_reinit(tty, N_TTY) < 0)
				WARN_ON(tty_ldisc_reinit(tty, N_NULL) < 0);
		} else {
			tty_ldisc_kill(tty);
		}
	}
	tty_ldisc_unlock(tty);
}

int tty_ldisc_setup(struct tty_struct *tty, struct tty_struct *o_tty)
{
	int retval = tty_ldisc_open(tty, tty->ldisc);

	if (retval)
		return retval;

	if (o_tty) {
		retval = tty_ldisc_open(o_tty, o_tty->ldisc);
		if (retval) {
			tty_ldisc_close(tty, tty->ldisc);
			return retval;
		}
	}
	return 0;
}

void tty_ldisc_release(struct tty_struct *tty)
{
	struct tty_struct *o_tty = tty->link;

	tty_ldisc_lock_pair(tty, o_tty);
	tty_ldisc_kill(tty);
	if (o_tty)
		tty_ldisc_kill(o_tty);
	tty_ldisc_unlock_pair(tty, o_tty);
}
EXPORT_SYMBOL_GPL(tty_ldisc_release);

int tty_ldisc_init(struct tty_struct *tty)
{
	struct tty_ldisc *ld = tty_ldisc_get(tty, N_TTY);

	if (IS_ERR(ld))
		return (int)PTR_ERR(ld);
	tty->ldisc = ld;
	return 0;
}

void tty_ldisc_deinit(struct tty_struct *tty)
{
	if (tty->ldisc)
		tty_ldisc_put(tty->ldisc);
	tty->ldisc = nullptr;
}

static int zero;
static int one = 1;

static struct ctl_table tty_table[] = {
	{
		.procname = "ldisc_autoload",
		.data = &tty_ldisc_autoload,
		.maxlen = sizeof(tty_ldisc_autoload),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
		.extra2 = &one,
	},
	{}
};

void tty_sysctl_init(void)
{
	register_sysctl("dev/tty", tty_table);
}
