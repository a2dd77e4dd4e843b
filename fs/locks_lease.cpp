// SPDX-License-Identifier: GPL-2.0
/*
 * Leases: the holder of an open regular file is told by a signal before
 * another open conflicts with it, and has "lease-break-time" seconds to
 * release (unlock-pending) or downgrade (downgrade-pending) the lease
 * before it is forced. The fcntl set-lease and get-lease commands, the
 * breaking on open, the expiry and the default lease-manager callbacks.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/sysctl.h>
#include <norva/timekeeping.h>
#include "locks_internal.h"

int leases_enable = 1;
int lease_break_time = 45;

static bool lease_break_callback(struct file_lock *fl);
static void lease_setup(struct file_lock *fl, void **priv);

static const struct lock_manager_operations lease_manager_ops = {
	.lm_break = lease_break_callback,
	.lm_change = lease_modify,
	.lm_setup = lease_setup,
};

static struct file_lock *lease_alloc(struct file *filp, long type)
{
	if (type < 0 || type > F_UNLCK)
		return (struct file_lock *)ERR_PTR(-EINVAL);
	struct file_lock *fl = locks_alloc_lock();
	if (!fl)
		return (struct file_lock *)ERR_PTR(-ENOMEM);
	fl->fl_type = (unsigned char)type;
	fl->fl_owner = filp;
	fl->fl_file = filp;
	fl->fl_pid = (unsigned int)current->tgid;
	fl->fl_flags = FL_LEASE;
	fl->fl_start = 0;
	fl->fl_end = OFFSET_MAX;
	fl->fl_lmops = &lease_manager_ops;
	return fl;
}

/* The type the holder sees: where a pending break is taking the lease. */
static int target_leasetype(struct file_lock *fl)
{
	if (fl->fl_flags & FL_UNLOCK_PENDING)
		return F_UNLCK;
	if (fl->fl_flags & FL_DOWNGRADE_PENDING)
		return F_RDLCK;
	return fl->fl_type;
}

extern "C" int lease_modify(struct file_lock *fl, int arg, struct list_head *dispose)
{
	if (arg < 0 || arg > F_UNLCK)
		return -EINVAL;
	fl->fl_type = (unsigned char)arg;
	if (arg == F_UNLCK)
		fl->fl_flags &= ~(FL_UNLOCK_PENDING | FL_DOWNGRADE_PENDING);
	else if (arg == F_RDLCK)
		fl->fl_flags &= ~FL_DOWNGRADE_PENDING;
	locks_wake_up_blocks(fl);
	if (arg == F_UNLCK) {
		struct file *filp = fl->fl_file;

		f_delown(filp);
		filp->f_owner.signum = 0;
		fasync_remove_entry(filp, &fl->fl_fasync);
		if (fl->fl_fasync) {
			pr_err("locks_delete_lock: fasync == %p\n", fl->fl_fasync);
			fl->fl_fasync = nullptr;
		}
		locks_delete_lock_ctx(fl, dispose);
	}
	return 0;
}
EXPORT_SYMBOL(lease_modify);

static bool past_time(unsigned long then)
{
	return then && time_after(jiffies, then);
}

/* Forces the breaks whose deadline passed. The caller holds the context's flc_lock. */
void time_out_leases(struct inode *inode, struct list_head *dispose)
	__no_thread_safety_analysis /* flc_lock is held by the caller */
{
	struct file_lock_context *ctx = locks_inode_context(inode);
	struct file_lock *fl, *tmp;

	list_for_each_entry_safe(fl, tmp, &ctx->flc_lease, fl_list) {
		if (past_time(fl->fl_downgrade_time))
			lease_modify(fl, F_RDLCK, dispose);
		if (past_time(fl->fl_break_time))
			lease_modify(fl, F_UNLCK, dispose);
	}
}

static bool lease_break_callback(struct file_lock *fl)
{
	kill_fasync(&fl->fl_fasync, SIGIO, POLL_MSG);
	return false;
}

static void lease_setup(struct file_lock *fl, void **priv)
{
	struct file *filp = fl->fl_file;
	struct fasync_struct *fa = (struct fasync_struct *)*priv;

	/* A new entry is taken over; one that exists already for this file is reused. */
	if (!fasync_insert_entry(fa->fa_fd, filp, &fl->fl_fasync, fa))
		*priv = nullptr;
	__f_setown(filp, current->signal->pids[PIDTYPE_TGID], PIDTYPE_TGID, 0);
}

/*
 * Whether another open is in the way: a read lease needs no writer; a write
 * lease no other open at all (the taker's own open counted out).
 */
static int check_conflicting_open(struct file *filp, long arg, unsigned int flags)
{
	struct inode *inode = file_inode(filp);
	int self_w = (filp->f_mode & FM_WRITER) ? 1 : 0;
	int self_r = (filp->f_mode & (FM_READ | FM_WRITE)) == FM_READ ? 1 : 0;

	if (flags & FL_LAYOUT)
		return 0;
	if (arg == F_RDLCK)
		return atomic_read(&inode->i_writecount) > 0 ? -EAGAIN : 0;
	if (arg == F_WRLCK && (atomic_read(&inode->i_writecount) != self_w ||
			       atomic_read(&inode->i_readcount) != self_r))
		return -EAGAIN;
	return 0;
}

static int generic_add_lease(struct file *filp, long arg, struct file_lock **flp, void **priv)
	__no_thread_safety_analysis /* the inode lock is taken for delegations only */
{
	struct inode *inode = file_inode(filp);
	struct file_lock *fl, *my_fl = nullptr, *lease = *flp;
	struct file_lock_context *ctx;
	bool is_deleg = lease->fl_flags & FL_DELEG;
	int error;
	LIST_HEAD(dispose);

	ctx = locks_get_lock_context(inode, (int)arg);
	if (!ctx)
		return -ENOMEM;
	if (is_deleg) {
		/* Delegations exclude namespace changes, which hold the inode lock. */
		if (!inode_trylock(inode))
			return -EAGAIN;
		if (arg == F_WRLCK) {
			inode_unlock(inode);
			WARN_ON_ONCE(1);
			return -EINVAL;
		}
	}

	percpu_down_read(&file_rwsem);
	spin_lock(&ctx->flc_lock);
	time_out_leases(inode, &dispose);
	error = check_conflicting_open(filp, arg, lease->fl_flags);
	if (error)
		goto out;

	error = -EAGAIN;
	list_for_each_entry(fl, &ctx->flc_lease, fl_list) {
		if (fl->fl_file == filp && fl->fl_owner == lease->fl_owner) {
			my_fl = fl;
			continue;
		}
		if (arg == F_WRLCK)
			goto out;
		if (fl->fl_flags & FL_UNLOCK_PENDING)
			goto out;
	}

	if (my_fl) {
		lease = my_fl;
		error = lease->fl_lmops->lm_change(lease, (int)arg, &dispose);
		if (error)
			goto out;
		goto out_setup;
	}

	error = -EINVAL;
	if (!leases_enable)
		goto out;
	locks_insert_lock_ctx(lease, &ctx->flc_lease);
	/* Pairs with break_lease: either the opener sees this lease or this sees the open. */
	smp_mb();
	error = check_conflicting_open(filp, arg, lease->fl_flags);
	if (error) {
		locks_unlink_lock_ctx(lease);
		goto out;
	}
out_setup:
	if (lease->fl_lmops->lm_setup)
		lease->fl_lmops->lm_setup(lease, priv);
out:
	spin_unlock(&ctx->flc_lock);
	percpu_up_read(&file_rwsem);
	locks_dispose_list(&dispose);
	if (is_deleg)
		inode_unlock(inode);
	if (!error && !my_fl)
		*flp = nullptr;
	return error;
}

static int generic_delete_lease(struct file *filp, void *owner)
{
	struct inode *inode = file_inode(filp);
	struct file_lock_context *ctx = locks_inode_context(inode);
	struct file_lock *fl, *victim = nullptr;
	int error = -EAGAIN;
	LIST_HEAD(dispose);

	if (!ctx)
		return error;
	percpu_down_read(&file_rwsem);
	spin_lock(&ctx->flc_lock);
	list_for_each_entry(fl, &ctx->flc_lease, fl_list) {
		if (fl->fl_file == filp && fl->fl_owner == owner) {
			victim = fl;
			break;
		}
	}
	if (victim)
		error = victim->fl_lmops->lm_change(victim, F_UNLCK, &dispose);
	spin_unlock(&ctx->flc_lock);
	percpu_up_read(&file_rwsem);
	locks_dispose_list(&dispose);
	return error;
}

extern "C" {

int generic_setlease(struct file *filp, long arg, struct file_lock **flp, void **priv)
{
	struct inode *inode = file_inode(filp);
	int error;

	if (!uid_eq(current_fsuid(), inode->i_uid) && !capable(CAP_LEASE))
		return -EACCES;
	if (!S_ISREG(inode->i_mode))
		return -EINVAL;
	error = security_file_lock(filp, (unsigned int)arg);
	if (error)
		return error;
	switch (arg) {
	case F_UNLCK:
		return generic_delete_lease(filp, *priv);
	case F_RDLCK:
	case F_WRLCK:
		if (!(*flp)->fl_lmops->lm_break) {
			WARN_ON_ONCE(1);
			return -ENOLCK;
		}
		return generic_add_lease(filp, arg, flp, priv);
	default:
		return -EINVAL;
	}
}
EXPORT_SYMBOL(generic_setlease);

int vfs_setlease(struct file *filp, long arg, struct file_lock **lease, void **priv)
{
	if (filp->f_op->setlease)
		return filp->f_op->setlease(filp, arg, lease, priv);
	return generic_setlease(filp, arg, lease, priv);
}
EXPORT_SYMBOL_GPL(vfs_setlease);

int fcntl_setlease(unsigned int fd, struct file *filp, long arg)
{
	if (arg == F_UNLCK) {
		void *owner = filp;

		return vfs_setlease(filp, F_UNLCK, nullptr, &owner);
	}
	struct file_lock *fl = lease_alloc(filp, arg);
	if (IS_ERR(fl))
		return (int)PTR_ERR(fl);
	struct fasync_struct *fa = fasync_alloc();
	if (!fa) {
		locks_free_lock(fl);
		return -ENOMEM;
	}
	fa->fa_fd = (int)fd;
	void *priv = fa;
	int error = vfs_setlease(filp, arg, &fl, &priv);
	if (fl)
		locks_free_lock(fl);
	if (priv)
		fasync_free((struct fasync_struct *)priv);
	return error;
}

int fcntl_getlease(struct file *filp)
{
	struct inode *inode = file_inode(filp);
	struct file_lock_context *ctx = locks_inode_context(inode);
	struct file_lock *fl;
	int type = F_UNLCK;
	LIST_HEAD(dispose);

	if (ctx && locks_list_peek(&ctx->flc_lease)) {
		percpu_down_read(&file_rwsem);
		spin_lock(&ctx->flc_lock);
		time_out_leases(inode, &dispose);
		list_for_each_entry(fl, &ctx->flc_lease, fl_list) {
			if (fl->fl_file != filp)
				continue;
			type = target_leasetype(fl);
			break;
		}
		spin_unlock(&ctx->flc_lock);
		percpu_up_read(&file_rwsem);
		locks_dispose_list(&dispose);
	}
	return type;
}

/*
 * Breaks the leases in the way of an open with mode (open flags) and waits,
 * unless the open is non-blocking, until they are released, downgraded or
 * forced at their deadline.
 */
int __break_lease(struct inode *inode, unsigned int mode, unsigned int type)
{
	bool want_write = (mode & O_ACCMODE) != O_RDONLY;
	struct file_lock *new_fl, *fl, *tmp;
	struct file_lock_context *ctx;
	int error = 0;
	LIST_HEAD(dispose);

	new_fl = lease_alloc(nullptr, want_write ? F_WRLCK : F_RDLCK);
	if (IS_ERR(new_fl))
		return (int)PTR_ERR(new_fl);
	new_fl->fl_flags = type;

	ctx = locks_inode_context(inode);
	if (!ctx) {
		WARN_ON_ONCE(1);
		locks_free_lock(new_fl);
		return 0;
	}

	percpu_down_read(&file_rwsem);
	spin_lock(&ctx->flc_lock);
	time_out_leases(inode, &dispose);
	if (!any_leases_conflict(inode, new_fl))
		goto out;

	{
		unsigned long break_time = 0;

		if (lease_break_time > 0) {
			break_time = jiffies + (unsigned long)lease_break_time * HZ;
			if (break_time == 0)
				break_time++;
		}
		list_for_each_entry_safe(fl, tmp, &ctx->flc_lease, fl_list) {
			if (!leases_conflict(fl, new_fl))
				continue;
			if (want_write) {
				if (fl->fl_flags & FL_UNLOCK_PENDING)
					continue;
				fl->fl_flags |= FL_UNLOCK_PENDING;
				fl->fl_break_time = break_time;
			} else {
				if (lease_breaking(fl))
					continue;
				fl->fl_flags |= FL_DOWNGRADE_PENDING;
				fl->fl_downgrade_time = break_time;
			}
			if (fl->fl_lmops->lm_break(fl))
				locks_delete_lock_ctx(fl, &dispose);
		}
	}

	if (list_empty(&ctx->flc_lease))
		goto out;
	if (mode & O_NONBLOCK) {
		error = -EWOULDBLOCK;
		goto out;
	}

	for (;;) {
		fl = list_first_entry(&ctx->flc_lease, struct file_lock, fl_list);
		long timeout = 0;

		if (fl->fl_break_time)
			timeout = (long)(fl->fl_break_time - jiffies);
		if (timeout <= 0)
			timeout = 1;
		locks_insert_block(fl, new_fl);
		spin_unlock(&ctx->flc_lock);
		percpu_up_read(&file_rwsem);
		locks_dispose_list(&dispose);
		error = wait_event_interruptible_timeout(new_fl->fl_wait, !READ_ONCE(new_fl->fl_next),
							 timeout);
		percpu_down_read(&file_rwsem);
		spin_lock(&ctx->flc_lock);
		locks_delete_block(new_fl);
		if (error < 0)
			break;
		if (error == 0)
			time_out_leases(inode, &dispose);
		error = 0;
		if (!any_leases_conflict(inode, new_fl))
			break;
	}
out:
	spin_unlock(&ctx->flc_lock);
	percpu_up_read(&file_rwsem);
	locks_dispose_list(&dispose);
	locks_free_lock(new_fl);
	return error;
}
EXPORT_SYMBOL(__break_lease);

void lease_get_mtime(struct inode *inode, struct timespec64 *time)
{
	struct file_lock_context *ctx = locks_inode_context(inode);
	bool has_write_lease = false;

	if (ctx && locks_list_peek(&ctx->flc_lease)) {
		nv::guard<spinlock_t> g(&ctx->flc_lock);
		struct file_lock *fl = list_first_entry_or_null(&ctx->flc_lease, struct file_lock, fl_list);
		has_write_lease = fl && fl->fl_type == F_WRLCK;
	}
	if (has_write_lease)
		*time = current_time(inode);
}
EXPORT_SYMBOL(lease_get_mtime);

} /* extern "C" */

/* The last close of filp removes its leases. */
void locks_remove_lease(struct file *filp, struct file_lock_context *ctx)
{
	struct file_lock *fl, *tmp;
	LIST_HEAD(dispose);

	if (!locks_list_peek(&ctx->flc_lease))
		return;
	percpu_down_read(&file_rwsem);
	spin_lock(&ctx->flc_lock);
	list_for_each_entry_safe(fl, tmp, &ctx->flc_lease, fl_list) {
		if (fl->fl_file == filp)
			lease_modify(fl, F_UNLCK, &dispose);
	}
	spin_unlock(&ctx->flc_lock);
	percpu_up_read(&file_rwsem);
	locks_dispose_list(&dispose);
}

static struct ctl_table lease_table[] = {
	{
		.procname = "leases-enable",
		.data = &leases_enable,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "lease-break-time",
		.data = &lease_break_time,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{}
};

static int __init lease_sysctl_init(void)
{
	return register_sysctl("fs", lease_table) ? 0 : -ENOMEM;
}
fs_initcall(lease_sysctl_init);
