// SPDX-License-Identifier: GPL-2.0
/*
 * The CPU-time clocks and timers: a thread's or a process's profiling
 * (user + system), virtual (user) or scheduler (precise runtime) time,
 * named by a negative clock ID. Timers on them are checked by the tick,
 * so they expire with tick granularity; the same check drives the
 * profiling and virtual interval timers and the CPU-time limit.
 *
 * An armed timer sits on one of six lists sorted by expiry (thread or
 * process, by kind), and each list's earliest expiry is cached, so the
 * tick costs a few comparisons while nothing is armed. The lists and
 * caches are under the target's siglock, always taken inside a timer's
 * it_lock; the tick drops the siglock before it takes any it_lock and
 * marks the timers it took as firing, so settime and delete back off.
 */
#include "posix-timers.h"

#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/jiffies.h>
#include <norva/list.h>
#include <norva/math64.h>
#include <norva/pid.h>
#include <norva/posix-timers.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/restart_block.h>
#include <norva/sched.h>
#include <norva/sched/cputime.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/time.h>
#include <uapi/norva/resource.h>

#define TIMER_RETRY 1
#define REQUEUE_PENDING 1
/* One tick in ns: the granularity of the CPU timers. */
#define CPU_TIMER_TICK_NSEC 4000000ULL
/* At most this many timers of one list fire in one tick, less one. */
#define MAX_FIRE 20

namespace {

/* The cache entry of a clock kind: virtual in utime, profiling in stime, scheduler in the runtime. */
u64 *cache_entry(struct task_cputime *cache, int which)
{
	switch (which) {
	case CPUCLOCK_PROF:
		return &cache->stime;
	case CPUCLOCK_VIRT:
		return &cache->utime;
	default:
		return &cache->sum_exec_runtime;
	}
}

/* An expiry cache entry exp is lowered to new when it is 0 (none) or later. */
bool expires_gt(u64 expires, u64 new_exp)
{
	return expires == 0 || new_exp < expires;
}

void lower_cache(struct task_cputime *cache, int which, u64 exp)
{
	u64 *entry = cache_entry(cache, which);

	if (expires_gt(*entry, exp))
		*entry = exp;
}

bool task_cputime_zero(const struct task_cputime *cputime)
{
	return !cputime->utime && !cputime->stime && !cputime->sum_exec_runtime;
}

/* Whether a sample reached any non-zero expiry of the cache. */
bool task_cputime_expired(const struct task_cputime *sample, const struct task_cputime *expires)
{
	if (expires->utime && sample->utime >= expires->utime)
		return true;
	if (expires->stime && sample->utime + sample->stime >= expires->stime)
		return true;
	if (expires->sum_exec_runtime && sample->sum_exec_runtime >= expires->sum_exec_runtime)
		return true;
	return false;
}

bool has_group_leader_pid(struct task_struct *p)
{
	return p->pid == p->tgid;
}

/* t's handler table locked, or NULL once t is released. */
struct sighand_struct *lock_task_sighand(struct task_struct *t, unsigned long *flags)
	__no_thread_safety_analysis
{
	struct sighand_struct *sighand;

	rcu_read_lock();
	sighand = __lock_task_sighand(t, flags);
	rcu_read_unlock();
	return sighand;
}

/* The task a clock ID names, or NULL (RCU held): a thread of the caller's process, or a process leader. */
struct task_struct *lookup_task(const pid_t pid, bool thread, bool gettime)
{
	struct task_struct *p;

	if (!pid)
		return thread ? current : current->group_leader;
	p = find_task_by_vpid(pid);
	if (!p)
		return NULL;
	if (thread)
		return same_thread_group(p, current) ? p : NULL;
	/* A process clock may also be read through the caller's own thread ID. */
	if (gettime && p == current)
		return p;
	return has_group_leader_pid(p) ? p : NULL;
}

int check_clock(const clockid_t clock)
{
	struct task_struct *p;

	if (CPUCLOCK_WHICH(clock) >= CPUCLOCK_MAX)
		return -EINVAL;
	rcu_read_lock();
	p = lookup_task(CPUCLOCK_PID(clock), CPUCLOCK_PERTHREAD(clock), true);
	rcu_read_unlock();
	return p ? 0 : -EINVAL;
}

u64 cpu_clock_sample(const int which, struct task_struct *p)
{
	switch (which) {
	case CPUCLOCK_PROF:
		return READ_ONCE(p->utime) + READ_ONCE(p->stime);
	case CPUCLOCK_VIRT:
		return READ_ONCE(p->utime);
	default:
		return task_sched_runtime(p);
	}
}

u64 select_sample(const int which, const struct task_cputime *cputime)
{
	switch (which) {
	case CPUCLOCK_PROF:
		return cputime->utime + cputime->stime;
	case CPUCLOCK_VIRT:
		return cputime->utime;
	default:
		return cputime->sum_exec_runtime;
	}
}

/* The process's totals as the timers see them (process-wide timing started). */
u64 cpu_timer_sample_group(const int which, struct task_struct *p)
{
	struct task_cputime cputime;

	thread_group_cputimer(p, &cputime);
	return select_sample(which, &cputime);
}

/* Raises the atomic total to sum; never lowers it. */
void update_gt_cputime_one(atomic64_t *cputime, u64 sum)
{
	s64 curr = atomic64_read(cputime);

	while ((u64)curr < sum) {
		s64 old = cmpxchg64_relaxed(&cputime->counter, curr, (s64)sum);

		if (old == curr)
			break;
		curr = old;
	}
}

void sample_cputime_atomic(struct task_cputime *times, struct task_cputime_atomic *atomic_times)
{
	times->utime = (u64)atomic64_read(&atomic_times->utime);
	times->stime = (u64)atomic64_read(&atomic_times->stime);
	times->sum_exec_runtime = (u64)atomic64_read(&atomic_times->sum_exec_runtime);
}

void cleanup_timers(struct list_head *head)
{
	for (int i = 0; i < CPUCLOCK_NR_KINDS; i++) {
		struct cpu_timer_list *timer, *next;

		list_for_each_entry_safe(timer, next, &head[i], entry)
			list_del_init(&timer->entry);
	}
}

/* Moves the expiry past now on the reload grid, counting the overruns, in O(log) steps. */
void bump_cpu_timer(struct k_itimer *timer, u64 now)
{
	u64 delta, incr;
	int i;

	if (timer->it.cpu.incr == 0 || now < timer->it.cpu.expires)
		return;
	incr = timer->it.cpu.incr;
	delta = now + incr - timer->it.cpu.expires;
	for (i = 0; incr < delta - incr; i++)
		incr = incr << 1;
	for (; i >= 0; incr >>= 1, i--) {
		if (delta < incr)
			continue;
		timer->it.cpu.expires += incr;
		timer->it_overrun += 1LL << i;
		delta -= incr;
	}
}

/* Inserts the timer after every one not later (siglock held) and lowers the cache if it leads. */
void arm_timer(struct k_itimer *timer)
{
	struct task_struct *p = timer->it.cpu.task;
	struct cpu_timer_list *const nt = &timer->it.cpu;
	struct task_cputime *cputime_expires;
	struct list_head *head, *listpos;
	struct cpu_timer_list *next;
	const int which = CPUCLOCK_WHICH(timer->it_clock);

	if (CPUCLOCK_PERTHREAD(timer->it_clock)) {
		head = p->cpu_timers;
		cputime_expires = &p->cputime_expires;
	} else {
		head = p->signal->cpu_timers;
		cputime_expires = &p->signal->cputime_expires;
	}
	head += which;
	listpos = head;
	list_for_each_entry(next, head, entry) {
		if (nt->expires < next->expires)
			break;
		listpos = &next->entry;
	}
	list_add(&nt->entry, listpos);
	if (listpos == head)
		lower_cache(cputime_expires, which, nt->expires);
}

void posix_cpu_timer_rearm(struct k_itimer *timer);

/* The timer's expiry (its it_lock held). */
void cpu_timer_fire(struct k_itimer *timer)
{
	if ((timer->it_sigev_notify & ~SIGEV_THREAD_ID) == SIGEV_NONE) {
		timer->it.cpu.expires = 0;
	} else if (unlikely(!timer->sigq)) {
		/* A CPU-clock sleep: wake the sleeper. */
		wake_up_process(timer->it_process);
		timer->it.cpu.expires = 0;
	} else if (timer->it.cpu.incr == 0) {
		posix_timer_event(timer, 0);
		timer->it.cpu.expires = 0;
	} else if (posix_timer_event(timer, ++timer->it_requeue_pending)) {
		/* Ignored: re-arm now, as no dequeue will. */
		posix_cpu_timer_rearm(timer);
		++timer->it_requeue_pending;
	}
}

int posix_cpu_clock_getres(const clockid_t which_clock, struct timespec64 *tp)
{
	int error = check_clock(which_clock);

	if (!error) {
		tp->tv_sec = 0;
		tp->tv_nsec = CPUCLOCK_WHICH(which_clock) == CPUCLOCK_SCHED ? 1 : (long)CPU_TIMER_TICK_NSEC;
	}
	return error;
}

int posix_cpu_clock_set(const clockid_t clock, const struct timespec64 *tp)
{
	int error = check_clock(clock);

	return error ? error : -EPERM;
}

int posix_cpu_clock_get(const clockid_t clock, struct timespec64 *tp)
{
	const int which = CPUCLOCK_WHICH(clock);
	struct task_struct *p;
	u64 t;

	if (which >= CPUCLOCK_MAX)
		return -EINVAL;
	rcu_read_lock();
	p = lookup_task(CPUCLOCK_PID(clock), CPUCLOCK_PERTHREAD(clock), true);
	if (!p) {
		rcu_read_unlock();
		return -EINVAL;
	}
	if (CPUCLOCK_PERTHREAD(clock)) {
		t = cpu_clock_sample(which, p);
	} else {
		struct task_cputime cputime;

		thread_group_cputime(p, &cputime);
		t = select_sample(which, &cputime);
	}
	rcu_read_unlock();
	*tp = ns_to_timespec64((s64)t);
	return 0;
}

int posix_cpu_timer_create(struct k_itimer *new_timer)
{
	const pid_t pid = CPUCLOCK_PID(new_timer->it_clock);
	struct task_struct *p;
	int ret = 0;

	if (CPUCLOCK_WHICH(new_timer->it_clock) >= CPUCLOCK_MAX)
		return -EINVAL;
	new_timer->kclock = &clock_posix_cpu;
	INIT_LIST_HEAD(&new_timer->it.cpu.entry);

	rcu_read_lock();
	p = lookup_task(pid, CPUCLOCK_PERTHREAD(new_timer->it_clock), false);
	new_timer->it.cpu.task = p;
	if (p)
		get_task_struct(p);
	else
		ret = -EINVAL;
	rcu_read_unlock();
	return ret;
}

int posix_cpu_timer_del(struct k_itimer *timer)
{
	struct task_struct *p = timer->it.cpu.task;
	struct sighand_struct *sighand;
	unsigned long flags;
	int ret = 0;

	if (WARN_ON_ONCE(!p))
		return -EINVAL;
	sighand = lock_task_sighand(p, &flags);
	if (unlikely(!sighand)) {
		/* Reaped: the exit clean-up unlinked it already. */
		WARN_ON_ONCE(!list_empty(&timer->it.cpu.entry));
	} else {
		if (timer->it.cpu.firing)
			ret = TIMER_RETRY;
		else
			list_del(&timer->it.cpu.entry);
		unlock_task_sighand(p, &flags);
	}
	if (!ret)
		put_task_struct(p);
	return ret;
}

int posix_cpu_timer_set(struct k_itimer *timer, int timer_flags, struct itimerspec64 *new_setting,
			struct itimerspec64 *old)
{
	struct task_struct *p = timer->it.cpu.task;
	const int which = CPUCLOCK_WHICH(timer->it_clock);
	u64 old_expires, new_expires, old_incr, val;
	struct sighand_struct *sighand;
	unsigned long flags;
	int ret;

	if (WARN_ON_ONCE(!p))
		return -EINVAL;
	new_expires = (u64)timespec64_to_ns(&new_setting->it_value);

	sighand = lock_task_sighand(p, &flags);
	if (unlikely(!sighand))
		return -ESRCH;

	old_incr = timer->it.cpu.incr;
	old_expires = timer->it.cpu.expires;
	if (unlikely(timer->it.cpu.firing)) {
		/* The tick took it: void that firing and retry. */
		timer->it.cpu.firing = -1;
		ret = TIMER_RETRY;
	} else {
		list_del_init(&timer->it.cpu.entry);
		ret = 0;
	}

	val = CPUCLOCK_PERTHREAD(timer->it_clock) ? cpu_clock_sample(which, p) : cpu_timer_sample_group(which, p);

	if (old) {
		if (old_expires == 0) {
			old->it_value.tv_sec = 0;
			old->it_value.tv_nsec = 0;
		} else {
			bump_cpu_timer(timer, val);
			if (val < timer->it.cpu.expires) {
				old->it_value = ns_to_timespec64((s64)(timer->it.cpu.expires - val));
			} else {
				old->it_value.tv_sec = 0;
				old->it_value.tv_nsec = 1;
			}
		}
	}
	if (unlikely(ret)) {
		unlock_task_sighand(p, &flags);
		goto out;
	}

	if (new_expires != 0 && !(timer_flags & TIMER_ABSTIME))
		new_expires += val;
	timer->it.cpu.expires = new_expires;
	if (new_expires != 0 && val < new_expires)
		arm_timer(timer);
	unlock_task_sighand(p, &flags);

	timer->it.cpu.incr = (u64)timespec64_to_ns(&new_setting->it_interval);
	timer->it_interval = (ktime_t)timer->it.cpu.incr;
	timer->it_requeue_pending = (timer->it_requeue_pending + 2) & ~REQUEUE_PENDING;
	timer->it_overrun_last = 0;
	timer->it_overrun = -1;

	/* Already due: fire now, even if the clock never advances again. */
	if (new_expires != 0 && !(val < new_expires))
		cpu_timer_fire(timer);
	ret = 0;
out:
	if (old)
		old->it_interval = ns_to_timespec64((s64)old_incr);
	return ret;
}

void posix_cpu_timer_get(struct k_itimer *timer, struct itimerspec64 *itp)
{
	struct task_struct *p = timer->it.cpu.task;
	const int which = CPUCLOCK_WHICH(timer->it_clock);
	u64 now;

	if (WARN_ON_ONCE(!p))
		return;
	itp->it_interval = ns_to_timespec64((s64)timer->it.cpu.incr);
	if (!timer->it.cpu.expires)
		return;

	if (CPUCLOCK_PERTHREAD(timer->it_clock)) {
		now = cpu_clock_sample(which, p);
	} else {
		struct sighand_struct *sighand;
		unsigned long flags;

		sighand = lock_task_sighand(p, &flags);
		if (unlikely(!sighand)) {
			/* The process was reaped: the timer is disarmed. */
			timer->it.cpu.expires = 0;
			return;
		}
		now = cpu_timer_sample_group(which, p);
		unlock_task_sighand(p, &flags);
	}
	if (now < timer->it.cpu.expires) {
		itp->it_value = ns_to_timespec64((s64)(timer->it.cpu.expires - now));
	} else {
		itp->it_value.tv_sec = 0;
		itp->it_value.tv_nsec = 1;
	}
}

void posix_cpu_timer_rearm(struct k_itimer *timer)
{
	struct task_struct *p = timer->it.cpu.task;
	const int which = CPUCLOCK_WHICH(timer->it_clock);
	struct sighand_struct *sighand;
	unsigned long flags;
	u64 now;

	if (WARN_ON_ONCE(!p))
		return;
	if (CPUCLOCK_PERTHREAD(timer->it_clock)) {
		now = cpu_clock_sample(which, p);
		bump_cpu_timer(timer, now);
		if (unlikely(p->exit_state))
			return;
		sighand = lock_task_sighand(p, &flags);
		if (!sighand)
			return;
	} else {
		sighand = lock_task_sighand(p, &flags);
		if (unlikely(!sighand)) {
			timer->it.cpu.expires = 0;
			return;
		}
		if (unlikely(p->exit_state) && thread_group_empty(p)) {
			unlock_task_sighand(p, &flags);
			return;
		}
		now = cpu_timer_sample_group(which, p);
		bump_cpu_timer(timer, now);
	}
	arm_timer(timer);
	unlock_task_sighand(p, &flags);
}

/* Moves the due timers of one list to firing; the next expiry, or 0. */
u64 check_timers_list(struct list_head *timers, struct list_head *firing, u64 curr)
{
	int maxfire = MAX_FIRE;

	while (!list_empty(timers)) {
		struct cpu_timer_list *t = list_first_entry(timers, struct cpu_timer_list, entry);

		if (!--maxfire || curr < t->expires)
			return t->expires;
		t->firing = 1;
		list_move_tail(&t->entry, firing);
	}
	return 0;
}

/*
 * The thread's own timers. The real-time limit (RLIMIT_RTTIME) needs the
 * real-time class's count of ticks run without sleeping, which is not
 * kept, so it is not checked.
 */
void check_thread_timers(struct task_struct *tsk, struct list_head *firing)
{
	struct list_head *timers = tsk->cpu_timers;
	struct task_cputime *tsk_expires = &tsk->cputime_expires;

	if (task_cputime_zero(tsk_expires))
		return;
	tsk_expires->stime = check_timers_list(&timers[CPUCLOCK_PROF], firing, tsk->utime + tsk->stime);
	tsk_expires->utime = check_timers_list(&timers[CPUCLOCK_VIRT], firing, tsk->utime);
	tsk_expires->sum_exec_runtime = check_timers_list(&timers[CPUCLOCK_SCHED], firing, tsk->se.sum_exec_runtime);
}

void check_cpu_itimer(struct task_struct *tsk, struct cpu_itimer *it, u64 *expires, u64 cur_time, int signo)
{
	if (!it->expires)
		return;
	if (cur_time >= it->expires) {
		if (it->incr)
			it->expires += it->incr;
		else
			it->expires = 0;
		__group_send_sig_info(signo, SEND_SIG_PRIV, tsk);
	}
	if (it->expires && expires_gt(*expires, it->expires))
		*expires = it->expires;
}

/* The process's timers, interval timers and CPU-time limit. */
void check_process_timers(struct task_struct *tsk, struct list_head *firing)
{
	struct signal_struct *const sig = tsk->signal;
	struct list_head *timers = sig->cpu_timers;
	u64 utime, ptime, prof_expires, virt_expires, sched_expires;
	struct task_cputime cputime;
	unsigned long soft;

	if (!READ_ONCE(sig->cputimer.running))
		return;
	sig->cputimer.checking_timer = true;

	thread_group_cputimer(tsk, &cputime);
	utime = cputime.utime;
	ptime = utime + cputime.stime;
	prof_expires = check_timers_list(&timers[CPUCLOCK_PROF], firing, ptime);
	virt_expires = check_timers_list(&timers[CPUCLOCK_VIRT], firing, utime);
	sched_expires = check_timers_list(&timers[CPUCLOCK_SCHED], firing, cputime.sum_exec_runtime);

	check_cpu_itimer(tsk, &sig->it[CPUCLOCK_PROF], &prof_expires, ptime, SIGPROF);
	check_cpu_itimer(tsk, &sig->it[CPUCLOCK_VIRT], &virt_expires, utime, SIGVTALRM);

	soft = READ_ONCE(sig->rlim[RLIMIT_CPU].rlim_cur);
	if (soft != RLIM_INFINITY) {
		unsigned long psecs = (unsigned long)div_u64(ptime, NSEC_PER_SEC);
		unsigned long hard = READ_ONCE(sig->rlim[RLIMIT_CPU].rlim_max);
		u64 x;

		if (psecs >= hard) {
			if (print_fatal_signals)
				pr_info("CPU Watchdog Timeout (hard): %s[%d]\n", tsk->comm, task_pid_vnr(tsk));
			__group_send_sig_info(SIGKILL, SEND_SIG_PRIV, tsk);
			return;
		}
		if (psecs >= soft) {
			if (print_fatal_signals)
				pr_info("CPU Watchdog Timeout (soft): %s[%d]\n", tsk->comm, task_pid_vnr(tsk));
			__group_send_sig_info(SIGXCPU, SEND_SIG_PRIV, tsk);
			/* Once more after every further CPU second, up to the hard limit. */
			if (soft < hard) {
				soft++;
				sig->rlim[RLIMIT_CPU].rlim_cur = soft;
			}
		}
		x = (u64)soft * NSEC_PER_SEC;
		if (expires_gt(prof_expires, x))
			prof_expires = x;
	}

	sig->cputime_expires.stime = prof_expires;
	sig->cputime_expires.utime = virt_expires;
	sig->cputime_expires.sum_exec_runtime = sched_expires;
	/* Nothing process-wide is armed: the threads stop adding to the totals. */
	if (task_cputime_zero(&sig->cputime_expires))
		WRITE_ONCE(sig->cputimer.running, false);
	sig->cputimer.checking_timer = false;
}

/* Whether a thread or process expiry may be due: no lock, a few comparisons. */
bool fastpath_timer_check(struct task_struct *tsk)
{
	struct signal_struct *sig = tsk->signal;

	if (!task_cputime_zero(&tsk->cputime_expires)) {
		struct task_cputime task_sample = {
			.utime = tsk->utime,
			.stime = tsk->stime,
			.sum_exec_runtime = tsk->se.sum_exec_runtime,
		};

		if (task_cputime_expired(&task_sample, &tsk->cputime_expires))
			return true;
	}
	if (READ_ONCE(sig->cputimer.running) && !READ_ONCE(sig->cputimer.checking_timer)) {
		struct task_cputime group_sample;

		sample_cputime_atomic(&group_sample, &sig->cputimer.cputime_atomic);
		if (task_cputime_expired(&group_sample, &sig->cputime_expires))
			return true;
	}
	return false;
}

/* A sleep on a CPU clock, through an on-stack timer without a signal. */
int do_cpu_nanosleep(const clockid_t which_clock, int flags, const struct timespec64 *rqtp)
{
	struct itimerspec64 it;
	struct k_itimer timer;
	struct restart_block *restart;
	u64 expires;
	int error;

	memset(&timer, 0, sizeof(timer));
	spin_lock_init(&timer.it_lock);
	timer.it_clock = which_clock;
	timer.it_overrun = -1;
	error = posix_cpu_timer_create(&timer);
	if (error)
		return error;
	timer.it_process = current;

	memset(&it, 0, sizeof(it));
	it.it_value = *rqtp;
	spin_lock_irq(&timer.it_lock);
	error = posix_cpu_timer_set(&timer, flags, &it, NULL);
	if (error) {
		/* The target was reaped: only its reference is left to drop. */
		posix_cpu_timer_del(&timer);
		spin_unlock_irq(&timer.it_lock);
		return error;
	}
	while (!signal_pending(current)) {
		if (timer.it.cpu.expires == 0) {
			/* Fired: the timer is off its list. */
			posix_cpu_timer_del(&timer);
			spin_unlock_irq(&timer.it_lock);
			return 0;
		}
		__set_current_state(TASK_INTERRUPTIBLE);
		spin_unlock_irq(&timer.it_lock);
		schedule();
		spin_lock_irq(&timer.it_lock);
	}

	/* Interrupted: disarm, collecting the time left, and delete. */
	expires = timer.it.cpu.expires;
	{
		struct itimerspec64 zero_it;

		memset(&zero_it, 0, sizeof(zero_it));
		error = posix_cpu_timer_set(&timer, 0, &zero_it, &it);
	}
	if (!error)
		posix_cpu_timer_del(&timer);
	spin_unlock_irq(&timer.it_lock);
	while (error == TIMER_RETRY) {
		spin_lock_irq(&timer.it_lock);
		error = posix_cpu_timer_del(&timer);
		spin_unlock_irq(&timer.it_lock);
	}
	if ((it.it_value.tv_sec | it.it_value.tv_nsec) == 0)
		return 0;

	restart = &current->restart_block;
	restart->nanosleep.expires = expires;
	if (restart->nanosleep.type != TT_NONE)
		return nanosleep_copyout(restart, &it.it_value);
	return -ERESTART_RESTARTBLOCK;
}

long posix_cpu_nsleep_restart(struct restart_block *restart_block)
{
	clockid_t which_clock = restart_block->nanosleep.clockid;
	struct timespec64 t = ns_to_timespec64((s64)restart_block->nanosleep.expires);

	return do_cpu_nanosleep(which_clock, TIMER_ABSTIME, &t);
}

int posix_cpu_nsleep(const clockid_t which_clock, int flags, const struct timespec64 *rqtp)
{
	struct restart_block *restart_block = &current->restart_block;
	int error;

	/* A thread cannot wait for its own CPU time to pass while it sleeps. */
	if (CPUCLOCK_PERTHREAD(which_clock) &&
	    (CPUCLOCK_PID(which_clock) == 0 || CPUCLOCK_PID(which_clock) == task_pid_vnr(current)))
		return -EINVAL;

	error = do_cpu_nanosleep(which_clock, flags, rqtp);
	if (error == -ERESTART_RESTARTBLOCK) {
		if (flags & TIMER_ABSTIME)
			return -ERESTARTNOHAND;
		restart_block->fn = posix_cpu_nsleep_restart;
		restart_block->nanosleep.clockid = which_clock;
	}
	return error;
}

#define PROCESS_CLOCK MAKE_PROCESS_CPUCLOCK(0, CPUCLOCK_SCHED)
#define THREAD_CLOCK MAKE_THREAD_CPUCLOCK(0, CPUCLOCK_SCHED)

int process_cpu_clock_getres(const clockid_t which_clock, struct timespec64 *tp)
{
	return posix_cpu_clock_getres(PROCESS_CLOCK, tp);
}

int process_cpu_clock_get(const clockid_t which_clock, struct timespec64 *tp)
{
	return posix_cpu_clock_get(PROCESS_CLOCK, tp);
}

int process_cpu_timer_create(struct k_itimer *timer)
{
	timer->it_clock = PROCESS_CLOCK;
	return posix_cpu_timer_create(timer);
}

int process_cpu_nsleep(const clockid_t which_clock, int flags, const struct timespec64 *rqtp)
{
	return posix_cpu_nsleep(PROCESS_CLOCK, flags, rqtp);
}

int thread_cpu_clock_getres(const clockid_t which_clock, struct timespec64 *tp)
{
	return posix_cpu_clock_getres(THREAD_CLOCK, tp);
}

int thread_cpu_clock_get(const clockid_t which_clock, struct timespec64 *tp)
{
	return posix_cpu_clock_get(THREAD_CLOCK, tp);
}

int thread_cpu_timer_create(struct k_itimer *timer)
{
	timer->it_clock = THREAD_CLOCK;
	return posix_cpu_timer_create(timer);
}

} /* namespace */

extern "C" {

const struct k_clock clock_posix_cpu = {
	.clock_getres = posix_cpu_clock_getres,
	.clock_set = posix_cpu_clock_set,
	.clock_get = posix_cpu_clock_get,
	.timer_create = posix_cpu_timer_create,
	.nsleep = posix_cpu_nsleep,
	.timer_set = posix_cpu_timer_set,
	.timer_del = posix_cpu_timer_del,
	.timer_get = posix_cpu_timer_get,
	.timer_rearm = posix_cpu_timer_rearm,
};

const struct k_clock clock_process = {
	.clock_getres = process_cpu_clock_getres,
	.clock_get = process_cpu_clock_get,
	.timer_create = process_cpu_timer_create,
	.nsleep = process_cpu_nsleep,
};

const struct k_clock clock_thread = {
	.clock_getres = thread_cpu_clock_getres,
	.clock_get = thread_cpu_clock_get,
	.timer_create = thread_cpu_timer_create,
};

void posix_cpu_timers_init(struct task_struct *tsk)
{
	memset(&tsk->cputime_expires, 0, sizeof(tsk->cputime_expires));
	for (int i = 0; i < CPUCLOCK_NR_KINDS; i++)
		INIT_LIST_HEAD(&tsk->cpu_timers[i]);
}

void posix_cpu_timers_init_group(struct signal_struct *sig)
{
	unsigned long cpu_limit = READ_ONCE(sig->rlim[RLIMIT_CPU].rlim_cur);

	/* An inherited CPU-time limit is watched from the start. */
	if (cpu_limit != RLIM_INFINITY) {
		sig->cputime_expires.stime = (u64)cpu_limit * NSEC_PER_SEC;
		sig->cputimer.running = true;
	}
	for (int i = 0; i < CPUCLOCK_NR_KINDS; i++)
		INIT_LIST_HEAD(&sig->cpu_timers[i]);
}

void thread_group_cputimer(struct task_struct *tsk, struct task_cputime *times)
{
	struct thread_group_cputimer *cputimer = &tsk->signal->cputimer;

	if (!READ_ONCE(cputimer->running)) {
		struct task_cputime sum;

		/* Restart the totals from the true sums, so absolute expiries stay in step. */
		thread_group_cputime(tsk, &sum);
		update_gt_cputime_one(&cputimer->cputime_atomic.utime, sum.utime);
		update_gt_cputime_one(&cputimer->cputime_atomic.stime, sum.stime);
		update_gt_cputime_one(&cputimer->cputime_atomic.sum_exec_runtime, sum.sum_exec_runtime);
		WRITE_ONCE(cputimer->running, true);
	}
	sample_cputime_atomic(times, &cputimer->cputime_atomic);
}

void set_process_cpu_timer(struct task_struct *tsk, unsigned int clock_idx, u64 *newval, u64 *oldval)
{
	u64 now;

	if (WARN_ON_ONCE(clock_idx >= CPUCLOCK_SCHED))
		return;
	now = cpu_timer_sample_group((int)clock_idx, tsk);
	if (oldval) {
		/* The old absolute expiry becomes the time left; one tick if already due. */
		if (*oldval) {
			if (*oldval <= now)
				*oldval = CPU_TIMER_TICK_NSEC;
			else
				*oldval -= now;
		}
		if (!*newval)
			return;
		*newval += now;
	}
	lower_cache(&tsk->signal->cputime_expires, (int)clock_idx, *newval);
}

int update_rlimit_cpu(struct task_struct *task, unsigned long rlim_new)
{
	u64 nsecs = (u64)rlim_new * NSEC_PER_SEC;

	spin_lock_irq(&task->sighand->siglock);
	set_process_cpu_timer(task, CPUCLOCK_PROF, &nsecs, NULL);
	spin_unlock_irq(&task->sighand->siglock);
	return 0;
}

void posix_cpu_timers_exit(struct task_struct *tsk)
{
	cleanup_timers(tsk->cpu_timers);
}

void posix_cpu_timers_exit_group(struct task_struct *tsk)
{
	cleanup_timers(tsk->signal->cpu_timers);
}

void run_posix_cpu_timers(struct task_struct *tsk)
{
	LIST_HEAD(firing);
	struct k_itimer *timer, *next;
	unsigned long flags;

	if (!fastpath_timer_check(tsk))
		return;
	if (!lock_task_sighand(tsk, &flags))
		return;
	check_thread_timers(tsk, &firing);
	check_process_timers(tsk, &firing);
	unlock_task_sighand(tsk, &flags);

	/* With the siglock dropped: a settime meanwhile voided its timer's firing (-1). */
	list_for_each_entry_safe(timer, next, &firing, it.cpu.entry) {
		int cpu_firing;

		spin_lock(&timer->it_lock);
		list_del_init(&timer->it.cpu.entry);
		cpu_firing = timer->it.cpu.firing;
		timer->it.cpu.firing = 0;
		if (likely(cpu_firing >= 0))
			cpu_timer_fire(timer);
		spin_unlock(&timer->it_lock);
	}
}

} /* extern "C" */
