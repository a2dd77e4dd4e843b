// SPDX-License-Identifier: GPL-2.0
/*
 * The one-shot tick and tickless idle. A CPU switches at one of its
 * periodic ticks to high-resolution mode (its tick becomes the hrtimer
 * sched_timer) or, with high resolution off, to low-resolution tickless
 * mode (the device is programmed for each tick). Either way an idle CPU
 * may then stop its tick until its next timer, and the ticks it skipped
 * are accounted as idle time when it restarts.
 */
#include "tick-sched.h"

#include <norva/bug.h>
#include <norva/cmdline.h>
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/irq_work.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/kernel_stat.h>
#include <norva/kstrtox.h>
#include <norva/nmi.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/loadavg.h>
#include <norva/tick.h>
#include <norva/timekeeping.h>
#include <norva/timer.h>
#include <norva/vmstat.h>
#include <asm/irq.h>
#include <asm/ptrace.h>

#include "tick-internal.h"

extern "C" {

DEFINE_PER_CPU(struct tick_sched, tick_cpu_sched);
ktime_t last_jiffies_update;
bool tick_nohz_enabled = true;
unsigned long tick_nohz_active;
int sched_skew_tick;

/* Provided by the profiler, bound weakly until it is built. */
void profile_tick(int type) __weak;

} /* extern "C" */

namespace {

constexpr int CPU_PROFILING = 1;

/* At most this many pending-softirq warnings per boot. */
constexpr int NOHZ_SOFTIRQ_WARN_LIMIT = 10;
int ratelimit;

int __init setup_tick_nohz(char *str)
{
	return kstrtobool(str, &tick_nohz_enabled) == 0;
}
__setup("nohz=", setup_tick_nohz);

int __init skew_tick(char *str)
{
	get_option(&str, &sched_skew_tick);
	return 0;
}
early_param("skew_tick", skew_tick);

int interrupted_user_mode(struct pt_regs *regs) { return regs && user_mode(regs); }

/* Idle accounting. */

void update_ts_time_stats(int cpu, struct tick_sched *ts, ktime_t now, u64 *last_update_time)
{
	if (ts->idle_active) {
		ktime_t delta = now - ts->idle_entrytime;

		if (nr_iowait_cpu(cpu) > 0)
			ts->iowait_sleeptime += delta;
		else
			ts->idle_sleeptime += delta;
		ts->idle_entrytime = now;
	}
	if (last_update_time)
		*last_update_time = (u64)(now / NSEC_PER_USEC);
}

void tick_nohz_start_idle(struct tick_sched *ts)
{
	ts->idle_entrytime = ktime_get();
	ts->idle_active = 1;
}

void tick_nohz_stop_idle(struct tick_sched *ts, ktime_t now)
{
	update_ts_time_stats(smp_processor_id(), ts, now, NULL);
	ts->idle_active = 0;
}

u64 get_cpu_sleep_time_us(int cpu, bool iowait, u64 *last_update_time)
{
	struct tick_sched *ts = &per_cpu(tick_cpu_sched, cpu);
	ktime_t now, total;

	if (!tick_nohz_active)
		return (u64)-1;

	now = ktime_get();
	if (last_update_time) {
		update_ts_time_stats(cpu, ts, now, last_update_time);
		total = iowait ? ts->iowait_sleeptime : ts->idle_sleeptime;
	} else {
		total = iowait ? ts->iowait_sleeptime : ts->idle_sleeptime;
		bool io = nr_iowait_cpu(cpu) > 0;
		if (ts->idle_active && io == iowait)
			total += now - ts->idle_entrytime;
	}
	return (u64)(total / NSEC_PER_USEC);
}

/* Stopping and restarting the tick. */

bool can_stop_idle_tick(int cpu, struct tick_sched *ts)
{
	if (unlikely(!cpu_online(cpu))) {
		if (cpu == tick_do_timer_cpu)
			tick_do_timer_cpu = TICK_DO_TIMER_NONE;
		ts->next_tick = 0;
		return false;
	}
	if (unlikely(ts->nohz_mode == NOHZ_MODE_INACTIVE))
		return false;
	if (need_resched())
		return false;

	unsigned int pending = this_cpu_ptr(&irq_stat)->__softirq_pending;
	if (unlikely(pending)) {
		if (ratelimit < NOHZ_SOFTIRQ_WARN_LIMIT && (pending & ~(1U << RCU_SOFTIRQ))) {
			pr_warn("NOHZ: local_softirq_pending %02x\n", pending);
			ratelimit++;
		}
		return false;
	}
	return true;
}

ktime_t tick_nohz_next_event(struct tick_sched *ts, int cpu)
{
	u64 basemono, next_tick, next_tmr, next_rcu = KTIME_MAX, delta, expires;
	unsigned long basejiff;
	unsigned int seq;

	do {
		seq = read_seqbegin(&jiffies_lock);
		basemono = (u64)last_jiffies_update;
		basejiff = jiffies;
	} while (read_seqretry(&jiffies_lock, seq));
	ts->last_jiffies = basejiff;
	ts->timer_expires_base = basemono;

	bool rcu_busy = rcu_needs_cpu(basemono, &next_rcu);
	bool timer_pending = this_cpu_ptr(&irq_stat)->__softirq_pending & (1U << TIMER_SOFTIRQ);
	if (rcu_busy || irq_work_needs_cpu() || timer_pending) {
		next_tick = basemono + TICK_NSEC;
	} else {
		next_tmr = get_next_timer_interrupt(basejiff, basemono);
		ts->next_timer = next_tmr;
		next_tick = next_rcu < next_tmr ? next_rcu : next_tmr;
	}

	/* Within one tick: keep ticking. */
	if (next_tick - basemono <= (u64)TICK_NSEC) {
		timer_clear_idle();
		if (!ts->tick_stopped) {
			ts->timer_expires = 0;
			return 0;
		}
	}

	/* Only the do-timer CPU, or the last one, bounds its sleep by timekeeping's limit. */
	delta = timekeeping_max_deferment();
	if (cpu != tick_do_timer_cpu && (tick_do_timer_cpu != TICK_DO_TIMER_NONE || !ts->do_timer_last))
		delta = KTIME_MAX;

	if (delta < (u64)(KTIME_MAX - basemono))
		expires = basemono + delta;
	else
		expires = KTIME_MAX;

	ts->timer_expires = expires < next_tick ? expires : next_tick;
	return (ktime_t)ts->timer_expires;
}

void tick_nohz_stop_tick(struct tick_sched *ts, int cpu)
{
	struct clock_event_device *dev = __this_cpu_read(tick_cpu_device.evtdev);
	u64 basemono = ts->timer_expires_base;
	u64 expires = ts->timer_expires;
	ktime_t tick = (ktime_t)expires;

	ts->timer_expires_base = 0;

	if (cpu == tick_do_timer_cpu) {
		tick_do_timer_cpu = TICK_DO_TIMER_NONE;
		ts->do_timer_last = 1;
	} else if (tick_do_timer_cpu != TICK_DO_TIMER_NONE) {
		ts->do_timer_last = 0;
	}

	if (ts->tick_stopped && tick == ts->next_tick) {
		if (tick == KTIME_MAX || ts->next_tick == hrtimer_get_expires(&ts->sched_timer))
			return;
		WARN_ON_ONCE(1);
		printk_once("basemono: %llu ts->next_tick: %llu dev->next_event: %llu timer->active: %d timer->expires: %llu\n",
			    (unsigned long long)basemono, (unsigned long long)ts->next_tick,
			    (unsigned long long)dev->next_event, hrtimer_active(&ts->sched_timer),
			    (unsigned long long)hrtimer_get_expires(&ts->sched_timer));
	}

	if (!ts->tick_stopped) {
		calc_load_nohz_start();
		quiet_vmstat();
		ts->last_tick = hrtimer_get_expires(&ts->sched_timer);
		ts->tick_stopped = 1;
	}

	ts->next_tick = tick;

	if (unlikely(expires == (u64)KTIME_MAX)) {
		/* Removing the CPU's first timer reprograms for the next one, or stops the device. */
		if (ts->nohz_mode == NOHZ_MODE_HIGHRES)
			hrtimer_cancel(&ts->sched_timer);
		return;
	}

	if (ts->nohz_mode == NOHZ_MODE_HIGHRES) {
		hrtimer_start(&ts->sched_timer, tick, HRTIMER_MODE_ABS_PINNED);
	} else {
		hrtimer_set_expires(&ts->sched_timer, tick);
		tick_program_event(tick, 1);
	}
}

void tick_nohz_retain_tick(struct tick_sched *ts)
{
	ts->timer_expires_base = 0;
}

void tick_nohz_restart(struct tick_sched *ts, ktime_t now)
{
	hrtimer_cancel(&ts->sched_timer);
	hrtimer_set_expires(&ts->sched_timer, ts->last_tick);
	/* The tick continues on the grid it had before the stop. */
	hrtimer_forward(&ts->sched_timer, now, TICK_NSEC);

	if (ts->nohz_mode == NOHZ_MODE_HIGHRES)
		hrtimer_start_expires(&ts->sched_timer, HRTIMER_MODE_ABS_PINNED);
	else
		tick_program_event(hrtimer_get_expires(&ts->sched_timer), 1);
	ts->next_tick = 0;
}

void tick_nohz_account_idle_ticks(struct tick_sched *ts)
{
	unsigned long ticks = jiffies - ts->idle_jiffies;

	if (ticks && ticks < LONG_MAX)
		account_idle_ticks(ticks);
}

void __tick_nohz_idle_restart_tick(struct tick_sched *ts, ktime_t now)
{
	tick_do_update_jiffies64(now);
	timer_clear_idle();
	calc_load_nohz_stop();
	if (touch_softlockup_watchdog)
		touch_softlockup_watchdog();
	ts->tick_stopped = 0;
	ts->idle_exittime = now;
	tick_nohz_restart(ts, now);
	tick_nohz_account_idle_ticks(ts);
}

void __tick_nohz_idle_stop_tick(struct tick_sched *ts)
{
	ktime_t expires;
	int cpu = smp_processor_id();

	if (ts->timer_expires_base)
		expires = (ktime_t)ts->timer_expires;
	else if (can_stop_idle_tick(cpu, ts))
		expires = tick_nohz_next_event(ts, cpu);
	else
		return;

	ts->idle_calls++;

	if (expires > 0LL) {
		int was_stopped = ts->tick_stopped;

		tick_nohz_stop_tick(ts, cpu);
		ts->idle_sleeps++;
		ts->idle_expires = expires;
		if (!was_stopped && ts->tick_stopped)
			ts->idle_jiffies = ts->last_jiffies;
	} else {
		tick_nohz_retain_tick(ts);
	}
}

/* The high-resolution tick. */
enum hrtimer_restart tick_sched_timer(struct hrtimer *timer)
{
	struct tick_sched *ts = container_of(timer, struct tick_sched, sched_timer);
	struct pt_regs *regs = get_irq_regs();
	ktime_t now = ktime_get();

	tick_sched_do_timer(ts, now);
	if (regs)
		tick_sched_handle(ts, regs);
	else
		ts->next_tick = 0;

	if (unlikely(ts->tick_stopped))
		return HRTIMER_NORESTART;
	hrtimer_forward(timer, now, TICK_NSEC);
	return HRTIMER_RESTART;
}

void tick_nohz_switch_to_nohz(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	ktime_t next;

	if (!tick_nohz_enabled)
		return;
	if (tick_switch_to_oneshot(tick_nohz_handler))
		return;

	hrtimer_init(&ts->sched_timer, CLOCK_MONOTONIC, HRTIMER_MODE_ABS);
	next = tick_init_jiffy_update();
	hrtimer_set_expires(&ts->sched_timer, next);
	hrtimer_forward_now(&ts->sched_timer, TICK_NSEC);
	tick_program_event(hrtimer_get_expires(&ts->sched_timer), 1);
	tick_nohz_activate(ts, NOHZ_MODE_LOWRES);
}

} /* namespace */

extern "C" {

struct tick_sched *tick_get_tick_sched(int cpu)
{
	return &per_cpu(tick_cpu_sched, cpu);
}

void tick_do_update_jiffies64(ktime_t now)
{
	ktime_t delta;
	unsigned long ticks = 1;

	/* Checked once without the lock: most interrupts find nothing to do. */
	delta = now - READ_ONCE(last_jiffies_update);
	if (delta < tick_period)
		return;

	write_seqlock(&jiffies_lock);
	delta = now - last_jiffies_update;
	if (delta >= tick_period) {
		delta -= tick_period;
		last_jiffies_update += tick_period;
		if (unlikely(delta >= tick_period)) {
			s64 incr = tick_period;
			s64 n = __ktime_divns(delta, incr);

			last_jiffies_update += n * incr;
			ticks += (unsigned long)n;
		}
		do_timer(ticks);
		tick_next_period = last_jiffies_update + tick_period;
	} else {
		write_sequnlock(&jiffies_lock);
		return;
	}
	write_sequnlock(&jiffies_lock);
	update_wall_time();
}

ktime_t tick_init_jiffy_update(void)
{
	ktime_t period;

	write_seqlock(&jiffies_lock);
	/* Both one-shot modes continue the periodic tick's grid. */
	if (last_jiffies_update == 0)
		last_jiffies_update = tick_next_period;
	period = last_jiffies_update;
	write_sequnlock(&jiffies_lock);
	return period;
}

void tick_sched_do_timer(struct tick_sched *ts, ktime_t now)
{
	int cpu = smp_processor_id();

	/* The holder stopped its tick or went offline: take the duty over. */
	if (unlikely(tick_do_timer_cpu == TICK_DO_TIMER_NONE))
		tick_do_timer_cpu = cpu;
	if (tick_do_timer_cpu == cpu)
		tick_do_update_jiffies64(now);
	if (ts->inidle)
		ts->got_idle_tick = 1;
}

void tick_sched_handle(struct tick_sched *ts, struct pt_regs *regs)
{
	if (ts->tick_stopped) {
		if (touch_softlockup_watchdog)
			touch_softlockup_watchdog();
		if (is_idle_task(current))
			ts->idle_jiffies++;
		/* The next stop reprograms even for the same deadline. */
		ts->next_tick = 0;
	}
	update_process_times(interrupted_user_mode(regs));
	if (profile_tick)
		profile_tick(CPU_PROFILING);
}

void tick_nohz_activate(struct tick_sched *ts, enum tick_nohz_mode mode)
{
	if (!tick_nohz_enabled)
		return;
	ts->nohz_mode = mode;
	/* The first CPU system-wide: the timer wheel starts tracking idle CPUs. */
	if (!test_and_set_bit(0, &tick_nohz_active))
		timers_update_nohz();
}

void tick_nohz_handler(struct clock_event_device *dev)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	struct pt_regs *regs = get_irq_regs();
	ktime_t now = ktime_get();

	dev->next_event = KTIME_MAX;
	tick_sched_do_timer(ts, now);
	tick_sched_handle(ts, regs);

	/* Stopped: the tickless code programs the device again. */
	if (unlikely(ts->tick_stopped))
		return;
	hrtimer_forward(&ts->sched_timer, now, TICK_NSEC);
	tick_program_event(hrtimer_get_expires(&ts->sched_timer), 1);
}

void tick_clock_notify(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		set_bit(0, &per_cpu(tick_cpu_sched, cpu).check_clocks);
}

int tick_oneshot_notify(void)
{
	set_bit(0, &this_cpu_ptr(&tick_cpu_sched)->check_clocks);
	return 0;
}

int tick_check_oneshot_change(int allow_nohz)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);

	if (!test_and_clear_bit(0, &ts->check_clocks))
		return 0;
	if (ts->nohz_mode != NOHZ_MODE_INACTIVE)
		return 0;
	if (!timekeeping_valid_for_hres() || !tick_is_oneshot_available())
		return 0;
	if (!allow_nohz)
		return 1;
	tick_nohz_switch_to_nohz();
	return 0;
}

void tick_setup_sched_timer(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	ktime_t now = ktime_get();

	hrtimer_init(&ts->sched_timer, CLOCK_MONOTONIC, HRTIMER_MODE_ABS);
	ts->sched_timer.function = tick_sched_timer;
	hrtimer_set_expires(&ts->sched_timer, tick_init_jiffy_update());

	/* Spread the CPUs' ticks so that they do not contend for jiffies_lock. */
	if (sched_skew_tick) {
		u64 offset = (u64)(TICK_NSEC >> 1) / num_possible_cpus();

		offset *= (u64)smp_processor_id();
		hrtimer_add_expires_ns(&ts->sched_timer, offset);
	}

	hrtimer_forward(&ts->sched_timer, now, TICK_NSEC);
	hrtimer_start_expires(&ts->sched_timer, HRTIMER_MODE_ABS_PINNED);
	tick_nohz_activate(ts, NOHZ_MODE_HIGHRES);
}

void tick_cancel_sched_timer(int cpu)
{
	struct tick_sched *ts = &per_cpu(tick_cpu_sched, cpu);

	if (ts->sched_timer.base)
		hrtimer_cancel(&ts->sched_timer);
	*ts = {};
}

void tick_nohz_idle_enter(void)
{
	struct tick_sched *ts;

	local_irq_disable();
	ts = this_cpu_ptr(&tick_cpu_sched);
	WARN_ON_ONCE(ts->timer_expires_base);
	ts->inidle = 1;
	tick_nohz_start_idle(ts);
	local_irq_enable();
}

void tick_nohz_idle_stop_tick(void)
{
	__tick_nohz_idle_stop_tick(this_cpu_ptr(&tick_cpu_sched));
}

void tick_nohz_idle_retain_tick(void)
{
	tick_nohz_retain_tick(this_cpu_ptr(&tick_cpu_sched));
	timer_clear_idle();
}

void tick_nohz_idle_restart_tick(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);

	if (ts->tick_stopped)
		__tick_nohz_idle_restart_tick(ts, ktime_get());
}

void tick_nohz_idle_exit(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	bool idle_active, tick_stopped;
	ktime_t now;

	local_irq_disable();
	WARN_ON_ONCE(!ts->inidle);
	WARN_ON_ONCE(ts->timer_expires_base);
	ts->inidle = 0;
	idle_active = ts->idle_active;
	tick_stopped = ts->tick_stopped;

	if (idle_active || tick_stopped) {
		now = ktime_get();
		if (idle_active)
			tick_nohz_stop_idle(ts, now);
		if (tick_stopped)
			__tick_nohz_idle_restart_tick(ts, now);
	}
	local_irq_enable();
}

int tick_nohz_idle_got_tick(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);

	if (ts->got_idle_tick) {
		ts->got_idle_tick = 0;
		return 1;
	}
	return 0;
}

ktime_t tick_nohz_get_sleep_length(ktime_t *delta_next)
{
	struct clock_event_device *dev = __this_cpu_read(tick_cpu_device.evtdev);
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);
	int cpu = smp_processor_id();
	ktime_t now = ts->idle_entrytime;
	ktime_t next_event;

	WARN_ON_ONCE(!ts->inidle);
	*delta_next = dev->next_event - now;
	if (!can_stop_idle_tick(cpu, ts))
		return *delta_next;

	next_event = tick_nohz_next_event(ts, cpu);
	if (!next_event)
		return *delta_next;

	ktime_t hr = (ktime_t)hrtimer_next_event_without(&ts->sched_timer);
	if (hr < next_event)
		next_event = hr;
	return next_event - now;
}

unsigned long tick_nohz_get_idle_calls_cpu(int cpu)
{
	return per_cpu(tick_cpu_sched, cpu).idle_calls;
}

unsigned long tick_nohz_get_idle_calls(void)
{
	return this_cpu_ptr(&tick_cpu_sched)->idle_calls;
}

void tick_irq_enter(void)
{
	struct tick_sched *ts;
	ktime_t now;

	tick_check_oneshot_broadcast_this_cpu();
	ts = this_cpu_ptr(&tick_cpu_sched);
	if (!ts->idle_active && !ts->tick_stopped)
		return;

	now = ktime_get();
	if (ts->idle_active)
		tick_nohz_stop_idle(ts, now);
	if (ts->tick_stopped) {
		unsigned long flags;

		ts->idle_waketime = now;
		local_irq_save(flags);
		tick_do_update_jiffies64(now);
		local_irq_restore(flags);
		if (touch_softlockup_watchdog)
			touch_softlockup_watchdog();
	}
}

void tick_nohz_irq_exit(void)
{
	struct tick_sched *ts = this_cpu_ptr(&tick_cpu_sched);

	if (ts->inidle)
		tick_nohz_start_idle(ts);
}

int tick_nohz_tick_stopped(void)
{
	return this_cpu_ptr(&tick_cpu_sched)->tick_stopped;
}

int tick_nohz_tick_stopped_cpu(int cpu)
{
	return per_cpu(tick_cpu_sched, cpu).tick_stopped;
}

u64 get_cpu_idle_time_us(int cpu, u64 *last_update_time)
{
	return get_cpu_sleep_time_us(cpu, false, last_update_time);
}
EXPORT_SYMBOL_GPL(get_cpu_idle_time_us);

u64 get_cpu_iowait_time_us(int cpu, u64 *last_update_time)
{
	return get_cpu_sleep_time_us(cpu, true, last_update_time);
}
EXPORT_SYMBOL_GPL(get_cpu_iowait_time_us);

} /* extern "C" */
