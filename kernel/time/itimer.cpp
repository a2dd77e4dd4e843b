// SPDX-License-Identifier: GPL-2.0
/*
 * The interval timers of a process: ITIMER_REAL on the monotonic clock
 * (an hrtimer sending SIGALRM, reloaded by the signal code when the signal
 * is dequeued), ITIMER_VIRTUAL and ITIMER_PROF on the process's user and
 * user-plus-system CPU time (kept by the CPU-timer code, which sends
 * SIGVTALRM and SIGPROF and reloads them). All state is under siglock.
 */
#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/posix-timers.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/time.h>
#include <norva/uaccess.h>

/* One tick in ns: a CPU timer reads as due within one tick. */
#define ITIMER_TICK_NSEC 4000000ULL

namespace {

/* The real timer's time left: 1 µs when its expiry passed but it has not run yet. */
struct timeval itimer_get_remtime(struct hrtimer *timer)
{
	ktime_t rem = __hrtimer_get_remaining(timer, true);

	if (hrtimer_active(timer)) {
		if (rem <= 0)
			rem = 1000;
	} else {
		rem = 0;
	}
	return ns_to_timeval(rem);
}

void get_cpu_itimer(struct task_struct *tsk, unsigned int clock_id, struct itimerval *const value)
{
	struct cpu_itimer *it = &tsk->signal->it[clock_id];
	u64 val, interval;

	spin_lock_irq(&tsk->sighand->siglock);
	val = it->expires;
	interval = it->incr;
	if (val) {
		struct task_cputime cputime;
		u64 t;

		thread_group_cputimer(tsk, &cputime);
		t = clock_id == 0 ? cputime.utime + cputime.stime : cputime.utime;
		val = val < t ? ITIMER_TICK_NSEC : val - t;
	}
	spin_unlock_irq(&tsk->sighand->siglock);
	value->it_value = ns_to_timeval((s64)val);
	value->it_interval = ns_to_timeval((s64)interval);
}

u64 timeval_to_ns_u64(const struct timeval *tv)
{
	return (u64)tv->tv_sec * NSEC_PER_SEC + (u64)tv->tv_usec * NSEC_PER_USEC;
}

void set_cpu_itimer(struct task_struct *tsk, unsigned int clock_id, struct itimerval *value,
		    struct itimerval *ovalue)
{
	struct cpu_itimer *it = &tsk->signal->it[clock_id];
	u64 oval, nval, ointerval, ninterval;

	nval = timeval_to_ns_u64(&value->it_value);
	ninterval = timeval_to_ns_u64(&value->it_interval);

	spin_lock_irq(&tsk->sighand->siglock);
	oval = it->expires;
	ointerval = it->incr;
	if (oval || nval) {
		/* The first tick of the new period is partly spent already. */
		if (nval > 0)
			nval += ITIMER_TICK_NSEC;
		set_process_cpu_timer(tsk, clock_id, &nval, &oval);
	}
	it->expires = nval;
	it->incr = ninterval;
	spin_unlock_irq(&tsk->sighand->siglock);

	if (ovalue) {
		ovalue->it_value = ns_to_timeval((s64)oval);
		ovalue->it_interval = ns_to_timeval((s64)ointerval);
	}
}

bool timeval_valid(const struct timeval *tv)
{
	return tv->tv_sec >= 0 && (unsigned long)tv->tv_usec < USEC_PER_SEC;
}

} /* namespace */

extern "C" {

int do_getitimer(int which, struct itimerval *value)
{
	struct task_struct *tsk = current;

	switch (which) {
	case ITIMER_REAL:
		spin_lock_irq(&tsk->sighand->siglock);
		value->it_value = itimer_get_remtime(&tsk->signal->real_timer);
		value->it_interval = ns_to_timeval(tsk->signal->it_real_incr);
		spin_unlock_irq(&tsk->sighand->siglock);
		break;
	case ITIMER_VIRTUAL:
		get_cpu_itimer(tsk, 1, value);
		break;
	case ITIMER_PROF:
		get_cpu_itimer(tsk, 0, value);
		break;
	default:
		return -EINVAL;
	}
	return 0;
}

long sys_getitimer(int which, struct itimerval __user *value)
{
	struct itimerval get_buffer;
	int error;

	if (!value)
		return -EFAULT;
	error = do_getitimer(which, &get_buffer);
	if (!error && copy_to_user(value, &get_buffer, sizeof(get_buffer)))
		error = -EFAULT;
	return error;
}

enum hrtimer_restart it_real_fn(struct hrtimer *timer)
{
	struct signal_struct *sig = container_of(timer, struct signal_struct, real_timer);

	kill_pid_info(SIGALRM, SEND_SIG_PRIV, sig->pids[PIDTYPE_TGID]);
	return HRTIMER_NORESTART;
}

int do_setitimer(int which, struct itimerval *value, struct itimerval *ovalue)
{
	struct task_struct *tsk = current;
	struct hrtimer *timer;
	ktime_t expires;

	if (!timeval_valid(&value->it_value) || !timeval_valid(&value->it_interval))
		return -EINVAL;

	switch (which) {
	case ITIMER_REAL:
again:
		spin_lock_irq(&tsk->sighand->siglock);
		timer = &tsk->signal->real_timer;
		if (ovalue) {
			ovalue->it_value = itimer_get_remtime(timer);
			ovalue->it_interval = ns_to_timeval(tsk->signal->it_real_incr);
		}
		/* The callback runs on another CPU: let it finish without holding the lock it takes. */
		if (hrtimer_try_to_cancel(timer) < 0) {
			spin_unlock_irq(&tsk->sighand->siglock);
			cpu_relax();
			goto again;
		}
		expires = (ktime_t)timeval_to_ns_u64(&value->it_value);
		if (expires != 0) {
			tsk->signal->it_real_incr = (ktime_t)timeval_to_ns_u64(&value->it_interval);
			hrtimer_start_range_ns(timer, expires, 0, HRTIMER_MODE_REL);
		} else {
			tsk->signal->it_real_incr = 0;
		}
		spin_unlock_irq(&tsk->sighand->siglock);
		break;
	case ITIMER_VIRTUAL:
		set_cpu_itimer(tsk, 1, value, ovalue);
		break;
	case ITIMER_PROF:
		set_cpu_itimer(tsk, 0, value, ovalue);
		break;
	default:
		return -EINVAL;
	}
	return 0;
}

long sys_setitimer(int which, struct itimerval __user *value, struct itimerval __user *ovalue)
{
	struct itimerval set_buffer, get_buffer;
	int error;

	if (value) {
		if (copy_from_user(&set_buffer, value, sizeof(set_buffer)))
			return -EFAULT;
	} else {
		memset(&set_buffer, 0, sizeof(set_buffer));
		printk_once(KERN_WARNING "%s calls setitimer() with new_value NULL pointer."
					 " Misfeature support will be removed\n",
			    current->comm);
	}

	error = do_setitimer(which, &set_buffer, ovalue ? &get_buffer : NULL);
	if (error || !ovalue)
		return error;
	if (copy_to_user(ovalue, &get_buffer, sizeof(get_buffer)))
		return -EFAULT;
	return 0;
}

} /* extern "C" */
