// SPDX-License-Identifier: GPL-2.0
/*
 * Sleeping on an hrtimer: the sleeper that wakes its task, the timed
 * sleeps of poll-like waits, and nanosleep with its restart after a signal
 * that ran no handler.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/hrtimer.h>
#include <norva/restart_block.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/time.h>
#include <norva/time64.h>

namespace {

enum hrtimer_restart hrtimer_wakeup(struct hrtimer *timer)
{
	struct hrtimer_sleeper *t = container_of(timer, struct hrtimer_sleeper, timer);
	struct task_struct *task = t->task;

	t->task = NULL;
	if (task)
		wake_up_process(task);
	return HRTIMER_NORESTART;
}

int do_nanosleep(struct hrtimer_sleeper *t, enum hrtimer_mode mode)
{
	hrtimer_init_sleeper(t, current);
	do {
		set_current_state(TASK_INTERRUPTIBLE);
		hrtimer_start_expires(&t->timer, mode);
		if (likely(t->task))
			schedule();
		hrtimer_cancel(&t->timer);
		/* A spurious wake-up sleeps again, to the same absolute expiry. */
		mode = HRTIMER_MODE_ABS;
	} while (t->task && !signal_pending(current));

	__set_current_state(TASK_RUNNING);
	if (!t->task)
		return 0;
	return nanosleep_interrupted(hrtimer_expires_remaining(&t->timer));
}

long hrtimer_nanosleep_restart(struct restart_block *restart)
{
	struct hrtimer_sleeper t;

	hrtimer_init(&t.timer, restart->nanosleep.clockid, HRTIMER_MODE_ABS);
	/* The slack was applied to the first sleep already. */
	hrtimer_set_expires(&t.timer, (ktime_t)restart->nanosleep.expires);
	return do_nanosleep(&t, HRTIMER_MODE_ABS);
}

/* A seconds value a ktime_t cannot hold sleeps for ever. */
ktime_t timespec64_to_ktime_safe(const struct timespec64 *ts)
{
	if (ts->tv_sec >= KTIME_SEC_MAX)
		return KTIME_MAX;
	return ts->tv_sec * NSEC_PER_SEC + ts->tv_nsec;
}

} /* namespace */

extern "C" {

void hrtimer_init_sleeper(struct hrtimer_sleeper *sl, struct task_struct *task)
{
	sl->timer.function = hrtimer_wakeup;
	sl->task = task;
}
EXPORT_SYMBOL_GPL(hrtimer_init_sleeper);

int schedule_hrtimeout_range_clock(ktime_t *expires, u64 delta, const enum hrtimer_mode mode,
				   int clock_id)
{
	struct hrtimer_sleeper t;

	/* A zero timeout never sleeps, whatever the mode. */
	if (expires && *expires == 0) {
		__set_current_state(TASK_RUNNING);
		return 0;
	}
	/* No timeout: until someone wakes us. */
	if (!expires) {
		schedule();
		return -EINTR;
	}

	hrtimer_init(&t.timer, clock_id, mode);
	hrtimer_set_expires_range_ns(&t.timer, *expires, delta);
	hrtimer_init_sleeper(&t, current);
	hrtimer_start_expires(&t.timer, mode);
	if (likely(t.task))
		schedule();
	hrtimer_cancel(&t.timer);
	__set_current_state(TASK_RUNNING);
	return !t.task ? 0 : -EINTR;
}

int schedule_hrtimeout_range(ktime_t *expires, u64 delta, const enum hrtimer_mode mode)
{
	return schedule_hrtimeout_range_clock(expires, delta, mode, CLOCK_MONOTONIC);
}
EXPORT_SYMBOL_GPL(schedule_hrtimeout_range);

int schedule_hrtimeout(ktime_t *expires, const enum hrtimer_mode mode)
{
	return schedule_hrtimeout_range(expires, 0, mode);
}
EXPORT_SYMBOL_GPL(schedule_hrtimeout);

int nanosleep_copyout(struct restart_block *restart, struct timespec64 *ts)
{
	switch (restart->nanosleep.type) {
	case TT_NATIVE:
		if (put_timespec64(ts, restart->nanosleep.rmtp))
			return -EFAULT;
		break;
	default:
		BUG();
	}
	return -ERESTART_RESTARTBLOCK;
}

int nanosleep_interrupted(ktime_t rem)
{
	struct restart_block *restart = &current->restart_block;
	struct timespec64 rmt;

	if (restart->nanosleep.type == TT_NONE)
		return -ERESTART_RESTARTBLOCK;
	if (rem <= 0)
		return 0;
	rmt = ns_to_timespec64(rem);
	return nanosleep_copyout(restart, &rmt);
}

long hrtimer_nanosleep(const struct timespec64 *rqtp, const enum hrtimer_mode mode,
		       const clockid_t clockid)
{
	struct restart_block *restart;
	struct hrtimer_sleeper t;
	u64 slack = current->timer_slack_ns;
	long ret;

	/* Real-time and deadline tasks sleep without slack. */
	if (current->prio < MAX_RT_PRIO)
		slack = 0;

	hrtimer_init(&t.timer, clockid, mode);
	hrtimer_set_expires_range_ns(&t.timer, timespec64_to_ktime_safe(rqtp), slack);
	ret = do_nanosleep(&t, mode);
	if (ret != -ERESTART_RESTARTBLOCK)
		return ret;

	/* An absolute sleep restarts with the same time, or fails with EINTR after a handler. */
	if (mode == HRTIMER_MODE_ABS)
		return -ERESTARTNOHAND;

	restart = &current->restart_block;
	restart->fn = hrtimer_nanosleep_restart;
	restart->nanosleep.clockid = t.timer.base->clockid;
	restart->nanosleep.expires = (u64)hrtimer_get_expires(&t.timer);
	return ret;
}

long sys_nanosleep(struct timespec __user *rqtp, struct timespec __user *rmtp)
{
	struct timespec64 tu;

	if (get_timespec64(&tu, rqtp))
		return -EFAULT;
	if (!timespec64_valid(&tu))
		return -EINVAL;

	current->restart_block.nanosleep.type = rmtp ? TT_NATIVE : TT_NONE;
	current->restart_block.nanosleep.rmtp = rmtp;
	return hrtimer_nanosleep(&tu, HRTIMER_MODE_REL, CLOCK_MONOTONIC);
}

} /* extern "C" */
