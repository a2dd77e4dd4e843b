// SPDX-License-Identifier: GPL-2.0
/*
 * Timers behind descriptors. The expiry callback only counts and wakes; a
 * periodic timer is moved on when its count is read or its setting asked
 * for, so a very short period cannot flood the machine.
 *
 * The alarm clocks run on an alarm timer (real-time or boot-time type),
 * the others on a high-resolution timer of their clock.
 *
 * Cancel-on-set timers sit on cancel_list; a setting of the real-time
 * clock marks each whose recorded monotonic-to-real offset changed (moffs
 * becomes KTIME_MAX), and the next read, arm or set-ticks reports
 * -ECANCELED once.
 */
#include <norva/alarmtimer.h>
#include <norva/anon_inodes.h>
#include <norva/capability.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/hrtimer.h>
#include <norva/poll.h>
#include <norva/rculist.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/timerfd.h>
#include <norva/uaccess.h>
#include <norva/wait.h>

struct timerfd_ctx {
	union {
		struct hrtimer tmr;
		struct alarm alarm;
	} t;
	wait_queue_head_t wqh;
	ktime_t tintv __guarded_by(wqh.lock);
	ktime_t moffs __guarded_by(wqh.lock);
	u64 ticks __guarded_by(wqh.lock);
	int clockid;
	u16 expired __guarded_by(wqh.lock);
	u16 settime_flags __guarded_by(wqh.lock);
	struct rcu_head rcu;
	struct list_head clist;
	spinlock_t cancel_lock;
	bool might_cancel; /* on cancel_list; changed under cancel_lock, read without it */
};

static LIST_HEAD(cancel_list);
static DEFINE_SPINLOCK(cancel_lock);

static bool isalarm(const struct timerfd_ctx *ctx)
{
	return ctx->clockid == CLOCK_REALTIME_ALARM || ctx->clockid == CLOCK_BOOTTIME_ALARM;
}

static enum alarmtimer_type timerfd_alarm_type(const struct timerfd_ctx *ctx)
{
	return ctx->clockid == CLOCK_REALTIME_ALARM ? ALARM_REALTIME : ALARM_BOOTTIME;
}

static ktime_t timerfd_moffs_now(void)
{
	return ktime_mono_to_real(0);
}

/* An expiry counts and wakes; the periodic timer is moved on by its reader. */
static void timerfd_triggered(struct timerfd_ctx *ctx)
{
	nv::guard<spinlock_t, nv::irqsave> g(&ctx->wqh.lock);
	ctx->expired = 1;
	ctx->ticks++;
	__wake_up_locked_key(&ctx->wqh, ST_NORMAL, (void *)(unsigned long)EPOLLIN);
}

static enum hrtimer_restart timerfd_tmrproc(struct hrtimer *htmr)
{
	timerfd_triggered(container_of(htmr, struct timerfd_ctx, t.tmr));
	return HRTIMER_NORESTART;
}

static enum alarmtimer_restart timerfd_alarmproc(struct alarm *alarm, ktime_t now)
{
	timerfd_triggered(container_of(alarm, struct timerfd_ctx, t.alarm));
	return ALARMTIMER_NORESTART;
}

extern "C" void timerfd_clock_was_set(void)
{
	ktime_t moffs = timerfd_moffs_now();
	struct timerfd_ctx *ctx;

	rcu_read_lock();
	list_for_each_entry_rcu(ctx, &cancel_list, clist) {
		if (!ctx->might_cancel)
			continue;
		nv::guard<spinlock_t, nv::irqsave> g(&ctx->wqh.lock);
		if (ctx->moffs != moffs) {
			ctx->moffs = KTIME_MAX;
			ctx->ticks++;
			__wake_up_locked_key(&ctx->wqh, ST_NORMAL, (void *)(unsigned long)EPOLLIN);
		}
	}
	rcu_read_unlock();
}

static void __timerfd_remove_cancel(struct timerfd_ctx *ctx) __requires(&ctx->cancel_lock)
{
	if (ctx->might_cancel) {
		ctx->might_cancel = false;
		nv::guard<spinlock_t> g(&cancel_lock);
		list_del_rcu(&ctx->clist);
	}
}

static void timerfd_setup_cancel(struct timerfd_ctx *ctx, int flags)
{
	nv::guard<spinlock_t> g(&ctx->cancel_lock);
	if ((ctx->clockid == CLOCK_REALTIME || ctx->clockid == CLOCK_REALTIME_ALARM) &&
	    (flags & TFD_TIMER_ABSTIME) && (flags & TFD_TIMER_CANCEL_ON_SET)) {
		if (!ctx->might_cancel) {
			ctx->might_cancel = true;
			nv::guard<spinlock_t> l(&cancel_lock);
			list_add_tail_rcu(&ctx->clist, &cancel_list);
		}
	} else {
		__timerfd_remove_cancel(ctx);
	}
}

/* Whether a cancel-on-set timer was cancelled; clears the state. */
static bool timerfd_canceled(struct timerfd_ctx *ctx) __requires(&ctx->wqh.lock)
{
	if (!READ_ONCE(ctx->might_cancel) || ctx->moffs != KTIME_MAX)
		return false;
	ctx->moffs = timerfd_moffs_now();
	return true;
}

static ktime_t timerfd_get_remaining(struct timerfd_ctx *ctx)
{
	ktime_t remaining = isalarm(ctx) ? alarm_expires_remaining(&ctx->t.alarm)
					 : __hrtimer_get_remaining(&ctx->t.tmr, false);

	return remaining < 0 ? 0 : remaining;
}

/* Moves an expired periodic timer past now: the periods that passed. */
static u64 timerfd_forward_now(struct timerfd_ctx *ctx) __requires(&ctx->wqh.lock)
{
	if (isalarm(ctx))
		return alarm_forward_now(&ctx->t.alarm, ctx->tintv);
	return hrtimer_forward_now(&ctx->t.tmr, ctx->tintv);
}

/* For an expired periodic timer: the periods that passed since, and the timer restarted. */
static u64 timerfd_forward(struct timerfd_ctx *ctx) __requires(&ctx->wqh.lock)
{
	u64 orun = timerfd_forward_now(ctx);

	if (isalarm(ctx))
		alarm_restart(&ctx->t.alarm);
	else
		hrtimer_restart(&ctx->t.tmr);
	return orun;
}

/* Stops the timer unless its callback runs now: as hrtimer_try_to_cancel. */
static int timerfd_try_to_cancel(struct timerfd_ctx *ctx)
{
	if (isalarm(ctx))
		return alarm_try_to_cancel(&ctx->t.alarm);
	return hrtimer_try_to_cancel(&ctx->t.tmr);
}

static void timerfd_init_timer(struct timerfd_ctx *ctx, enum hrtimer_mode htmode)
{
	if (isalarm(ctx)) {
		alarm_init(&ctx->t.alarm, timerfd_alarm_type(ctx), timerfd_alarmproc);
	} else {
		hrtimer_init(&ctx->t.tmr, ctx->clockid, htmode);
		ctx->t.tmr.function = timerfd_tmrproc;
	}
}

static int timerfd_setup(struct timerfd_ctx *ctx, int flags, const struct itimerspec64 *ktmr)
	__requires(&ctx->wqh.lock)
{
	enum hrtimer_mode htmode = (flags & TFD_TIMER_ABSTIME) ? HRTIMER_MODE_ABS : HRTIMER_MODE_REL;
	ktime_t texp = timespec64_to_ns(&ktmr->it_value);

	ctx->expired = 0;
	ctx->ticks = 0;
	ctx->tintv = timespec64_to_ns(&ktmr->it_interval);
	timerfd_init_timer(ctx, htmode);
	if (isalarm(ctx))
		ctx->t.alarm.node.expires = texp;
	else
		hrtimer_set_expires(&ctx->t.tmr, texp);
	if (texp != 0) {
		if (!isalarm(ctx))
			hrtimer_start(&ctx->t.tmr, texp, htmode);
		else if (flags & TFD_TIMER_ABSTIME)
			alarm_start(&ctx->t.alarm, texp);
		else
			alarm_start_relative(&ctx->t.alarm, texp);
		if (timerfd_canceled(ctx))
			return -ECANCELED;
	}
	ctx->settime_flags = (u16)(flags & TFD_SETTIME_FLAGS);
	return 0;
}

static int timerfd_release(struct inode *inode, struct file *file)
{
	struct timerfd_ctx *ctx = static_cast<struct timerfd_ctx *>(file->private_data);

	{
		nv::guard<spinlock_t> g(&ctx->cancel_lock);
		__timerfd_remove_cancel(ctx);
	}
	if (isalarm(ctx))
		alarm_cancel(&ctx->t.alarm);
	else
		hrtimer_cancel(&ctx->t.tmr);
	/* The clock-set walk may still see it. */
	call_rcu(&ctx->rcu, [](struct rcu_head *head) { kfree(container_of(head, struct timerfd_ctx, rcu)); });
	return 0;
}

static __poll_t timerfd_poll(struct file *file, poll_table *wait)
{
	struct timerfd_ctx *ctx = static_cast<struct timerfd_ctx *>(file->private_data);

	poll_wait(file, &ctx->wqh, wait);
	nv::guard<spinlock_t, nv::irqsave> g(&ctx->wqh.lock);
	return ctx->ticks ? EPOLLIN : 0;
}

static ssize_t timerfd_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct timerfd_ctx *ctx = static_cast<struct timerfd_ctx *>(file->private_data);
	ssize_t res;
	u64 ticks = 0;

	if (count < sizeof(ticks))
		return -EINVAL;
	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
		if (file->f_flags & O_NONBLOCK)
			res = -EAGAIN;
		else
			res = wait_event_interruptible_locked_irq(ctx->wqh, ctx->ticks);
		/* The clock was set under a cancel-on-set timer: report it once, count nothing. */
		if (timerfd_canceled(ctx)) {
			ctx->ticks = 0;
			ctx->expired = 0;
			res = -ECANCELED;
		}
		if (ctx->ticks) {
			ticks = ctx->ticks;
			if (ctx->expired && ctx->tintv) {
				/* The timer stood still since it expired; count the periods missed. */
				ticks += timerfd_forward(ctx) - 1;
			}
			ctx->expired = 0;
			ctx->ticks = 0;
		}
	}
	if (ticks) {
		if (copy_to_user(buf, &ticks, sizeof(ticks))) {
			/* The expirations stay counted for the next read. */
			nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
			ctx->ticks += ticks;
			return -EFAULT;
		}
		return sizeof(ticks);
	}
	return res;
}

static long timerfd_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct timerfd_ctx *ctx = static_cast<struct timerfd_ctx *>(file->private_data);
	u64 ticks;

	if (cmd != TFD_IOC_SET_TICKS)
		return -ENOTTY;
	if (copy_from_user(&ticks, (const void __user *)arg, sizeof(ticks)))
		return -EFAULT;
	if (!ticks)
		return -EINVAL;
	nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
	if (timerfd_canceled(ctx))
		return -ECANCELED;
	ctx->ticks = ticks;
	__wake_up_locked_key(&ctx->wqh, ST_NORMAL, (void *)(unsigned long)EPOLLIN);
	return 0;
}

static void timerfd_show(struct seq_file *m, struct file *file)
{
	struct timerfd_ctx *ctx = static_cast<struct timerfd_ctx *>(file->private_data);
	struct timespec64 value, interval;
	unsigned long long ticks;
	unsigned int flags;

	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
		value = ns_to_timespec64(timerfd_get_remaining(ctx));
		interval = ns_to_timespec64(ctx->tintv);
		ticks = ctx->ticks;
		flags = ctx->settime_flags;
	}
	seq_printf(m,
		   "clockid: %d\nticks: %llu\nsettime flags: 0%o\nit_value: (%llu, %llu)\n"
		   "it_interval: (%llu, %llu)\n",
		   ctx->clockid, ticks, flags, (unsigned long long)value.tv_sec,
		   (unsigned long long)value.tv_nsec, (unsigned long long)interval.tv_sec,
		   (unsigned long long)interval.tv_nsec);
}

static const struct file_operations timerfd_fops = {
	.llseek = noop_llseek,
	.read = timerfd_read,
	.poll = timerfd_poll,
	.unlocked_ioctl = timerfd_ioctl,
	.release = timerfd_release,
	.show_fdinfo = timerfd_show,
};

/* The timerfd behind ufd: 0, -EBADF or -EINVAL (f.file is then put). */
static int timerfd_fget(int fd, struct fd *p)
{
	struct fd f = fdget((unsigned int)fd);

	if (!f.file)
		return -EBADF;
	if (f.file->f_op != &timerfd_fops) {
		fdput(f);
		return -EINVAL;
	}
	*p = f;
	return 0;
}

extern "C" long sys_timerfd_create(int clockid, int flags)
{
	struct timerfd_ctx *ctx;
	int ufd;

	if ((flags & ~TFD_CREATE_FLAGS) ||
	    (clockid != CLOCK_MONOTONIC && clockid != CLOCK_REALTIME && clockid != CLOCK_REALTIME_ALARM &&
	     clockid != CLOCK_BOOTTIME && clockid != CLOCK_BOOTTIME_ALARM))
		return -EINVAL;
	if ((clockid == CLOCK_REALTIME_ALARM || clockid == CLOCK_BOOTTIME_ALARM) && !capable(CAP_WAKE_ALARM))
		return -EPERM;

	ctx = static_cast<struct timerfd_ctx *>(kzalloc(sizeof(*ctx), GFP_KERNEL));
	if (!ctx)
		return -ENOMEM;
	init_waitqueue_head(&ctx->wqh);
	spin_lock_init(&ctx->cancel_lock);
	INIT_LIST_HEAD(&ctx->clist);
	ctx->clockid = clockid;
	timerfd_init_timer(ctx, HRTIMER_MODE_ABS);
	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
		ctx->moffs = timerfd_moffs_now();
	}

	ufd = anon_inode_getfd("[timerfd]", &timerfd_fops, ctx, O_RDWR | (flags & TFD_SHARED_FCNTL_FLAGS));
	if (ufd < 0)
		kfree(ctx);
	return ufd;
}

static int do_timerfd_settime(int ufd, int flags, const struct itimerspec64 *new_,
			      struct itimerspec64 *old)
{
	struct timerfd_ctx *ctx;
	struct fd f;
	int ret;

	if ((flags & ~TFD_SETTIME_FLAGS) || !timespec64_valid(&new_->it_value) ||
	    !timespec64_valid(&new_->it_interval))
		return -EINVAL;
	ret = timerfd_fget(ufd, &f);
	if (ret)
		return ret;
	ctx = static_cast<struct timerfd_ctx *>(f.file->private_data);
	if (isalarm(ctx) && !capable(CAP_WAKE_ALARM)) {
		fdput(f);
		return -EPERM;
	}

	timerfd_setup_cancel(ctx, flags);

	/* A callback running now would count on the old setting: let it finish. */
	for (;;) {
		spin_lock_irq(&ctx->wqh.lock);
		if (timerfd_try_to_cancel(ctx) >= 0)
			break;
		spin_unlock_irq(&ctx->wqh.lock);
		cpu_relax();
	}
	/* Move an expired periodic timer on, so the old setting shows its next expiry. */
	if (ctx->expired && ctx->tintv)
		timerfd_forward_now(ctx);
	old->it_value = ns_to_timespec64(timerfd_get_remaining(ctx));
	old->it_interval = ns_to_timespec64(ctx->tintv);
	ret = timerfd_setup(ctx, flags, new_);
	spin_unlock_irq(&ctx->wqh.lock);
	fdput(f);
	return ret;
}

static int do_timerfd_gettime(int ufd, struct itimerspec64 *t)
{
	struct timerfd_ctx *ctx;
	struct fd f;
	int ret = timerfd_fget(ufd, &f);

	if (ret)
		return ret;
	ctx = static_cast<struct timerfd_ctx *>(f.file->private_data);
	{
		nv::guard<spinlock_t, nv::irq> g(&ctx->wqh.lock);
		if (ctx->expired && ctx->tintv) {
			ctx->expired = 0;
			ctx->ticks += timerfd_forward(ctx) - 1;
		}
		t->it_value = ns_to_timespec64(timerfd_get_remaining(ctx));
		t->it_interval = ns_to_timespec64(ctx->tintv);
	}
	fdput(f);
	return 0;
}

extern "C" long sys_timerfd_settime(int ufd, int flags, const struct itimerspec __user *utmr,
				    struct itimerspec __user *otmr)
{
	struct itimerspec64 new_, old;
	int ret;

	if (get_itimerspec64(&new_, utmr))
		return -EFAULT;
	ret = do_timerfd_settime(ufd, flags, &new_, &old);
	if (ret)
		return ret;
	if (otmr && put_itimerspec64(&old, otmr))
		return -EFAULT;
	return 0;
}

extern "C" long sys_timerfd_gettime(int ufd, struct itimerspec __user *otmr)
{
	struct itimerspec64 kotmr;
	int ret = do_timerfd_gettime(ufd, &kotmr);

	if (ret)
		return ret;
	return put_itimerspec64(&kotmr, otmr) ? -EFAULT : 0;
}
