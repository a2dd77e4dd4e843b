// SPDX-License-Identifier: GPL-2.0
// What the one-shot and tickless tick use of timekeeping, the tick device,
// the timer wheel and the scheduler, done simply: a monotonic clock the
// test sets, do_timer advancing jiffies_64 and recording each call, a tick
// device whose programming is recorded, a wheel whose next timer the test
// chooses. The high-resolution timers are the real ones.
#include <norva/clockchips.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/hrtimer.h>
#include <norva/interrupt.h>
#include <norva/jiffies.h>
#include <norva/jump_label.h>
#include <norva/kernel_stat.h>
#include <norva/sched.h>
#include <norva/seqlock.h>
#include <norva/tick.h>
#include <norva/timekeeping.h>

#include "../../../kernel/time/tick-internal.h"
#include "../../../kernel/time/tick-sched.h"
#include "../time/percpu_copies.h"

extern "C" {

unsigned long __per_cpu_offset[NR_CPUS];
DEFINE_STATIC_KEY_FALSE(timers_migration_enabled);
DEFINE_PER_CPU(struct tick_device, tick_cpu_device);
DEFINE_PER_CPU(irq_cpustat_t, irq_stat);
DEFINE_SEQLOCK(jiffies_lock);
int tick_do_timer_cpu;
ktime_t tick_next_period;
ktime_t tick_period;

static ktime_t fake_now;
static u64 max_deferment = KTIME_MAX;
static u64 next_wheel_timer = KTIME_MAX;
static unsigned long timer_calls, last_ticks, idle_ticks_accounted;
static struct clock_event_device fake_dev;
static void (*softirq_handler)(struct softirq_action *);

ktime_t ktime_get(void) { return fake_now; }
ktime_t ktime_get_with_offset(enum tk_offsets offs) { return fake_now; }
ktime_t ktime_get_update_offsets_now(unsigned int *cwsseq, ktime_t *offs_real, ktime_t *offs_boot,
				     ktime_t *offs_tai)
{
	return fake_now;
}
bool timekeeping_valid_for_hres(void) { return true; }
u64 timekeeping_max_deferment(void) { return max_deferment; }
int tick_is_oneshot_available(void) { return 1; }
void tick_broadcast_switch_to_oneshot(void) {}
void tick_check_oneshot_broadcast_this_cpu(void) {}

void clockevents_switch_state(struct clock_event_device *dev, enum clock_event_state state)
{
	dev->state_use_accessors = state;
}

int clockevents_program_event(struct clock_event_device *dev, ktime_t expires, bool force)
{
	if (!force && expires <= fake_now)
		return -ETIME;
	dev->next_event = expires;
	return 0;
}

void raise_softirq_irqoff(unsigned int nr) {}
void open_softirq(int nr, void (*action)(struct softirq_action *)) { softirq_handler = action; }
int get_nohz_timer_target(void) { return smp_processor_id(); }
void local_bh_disable(void) {}
void local_bh_enable(void) {}

void do_timer(unsigned long ticks)
{
	jiffies_64 += ticks;
	timer_calls++;
	last_ticks = ticks;
}
void update_wall_time(void) {}
void update_process_times(int user_tick) {}
struct pt_regs *get_irq_regs(void) { return NULL; }
bool irq_work_needs_cpu(void) { return false; }

u64 get_next_timer_interrupt(unsigned long basej, u64 basem)
{
	return next_wheel_timer < basem ? basem : next_wheel_timer;
}
void timer_clear_idle(void) {}
void calc_load_nohz_start(void) {}
void calc_load_nohz_stop(void) {}
void quiet_vmstat(void) {}
unsigned long nr_iowait_cpu(int cpu) { return 0; }
void timers_update_nohz(void) {}
void account_idle_ticks(unsigned long ticks) { idle_ticks_accounted += ticks; }
struct task_struct *get_current(void) { return current_thread_info()->task; }
struct tick_device *tick_get_device(int cpu) { return &per_cpu(tick_cpu_device, cpu); }

void tf_reset(void)
{
	static const struct percpu_var vars[] = {
		{&hrtimer_bases, sizeof(hrtimer_bases)},
		{&tick_cpu_sched, sizeof(tick_cpu_sched)},
		{&tick_cpu_device, sizeof(tick_cpu_device)},
		{&irq_stat, sizeof(irq_stat)},
	};

	fake_now = 0;
	max_deferment = KTIME_MAX;
	next_wheel_timer = KTIME_MAX;
	timer_calls = last_ticks = idle_ticks_accounted = 0;
	jiffies_64 = 0;
	last_jiffies_update = 0;
	tick_period = TICK_NSEC;
	tick_next_period = 0;
	tick_do_timer_cpu = 0;
	tick_nohz_enabled = true;
	tick_nohz_active = 0;
	hrtimer_resolution = LOW_RES_NSEC;
	hrtimer_hres_enabled = true;
	set_cpu_possible(0, true);
	set_cpu_online(0, true);
	percpu_copies_setup(vars, sizeof(vars) / sizeof(vars[0]));
	percpu_run_as(0);
	hrtimers_init();
	fake_dev = {};
	fake_dev.features = CLOCK_EVT_CAP_ONESHOT;
	this_cpu_ptr(&tick_cpu_device)->evtdev = &fake_dev;
	*this_cpu_ptr(&tick_cpu_sched) = {};
}

void tf_set_now(s64 ns) { fake_now = ns; }
void tf_set_grid(s64 last_update)
{
	last_jiffies_update = last_update;
	tick_next_period = last_update + tick_period;
}
void tf_set_max_deferment(u64 ns) { max_deferment = ns; }
void tf_set_next_timer(u64 ns) { next_wheel_timer = ns; }
void tf_set_do_timer_cpu(int cpu) { tick_do_timer_cpu = cpu; }
int tf_do_timer_cpu(void) { return tick_do_timer_cpu; }
void tf_set_nohz(bool on) { tick_nohz_enabled = on; }

void tf_update_jiffies(s64 now) { tick_do_update_jiffies64(now); }
u64 tf_jiffies(void) { return jiffies_64; }
s64 tf_last_update(void) { return last_jiffies_update; }
s64 tf_next_period(void) { return tick_next_period; }
unsigned long tf_do_timer_calls(void) { return timer_calls; }
unsigned long tf_last_ticks(void) { return last_ticks; }
unsigned long tf_idle_ticks(void) { return idle_ticks_accounted; }

/* A tick at which the clocks were found good: high resolution, or tickless low resolution. */
void tf_tick_switch(bool highres)
{
	hrtimer_hres_enabled = highres;
	tick_clock_notify();
	hrtimer_run_queues();
}
int tf_nohz_mode(void) { return this_cpu_ptr(&tick_cpu_sched)->nohz_mode; }

/* The device interrupt: what the tick handler installed. */
void tf_device_interrupt(void) { fake_dev.event_handler(&fake_dev); }
s64 tf_device_next_event(void) { return fake_dev.next_event; }
bool tf_device_stopped(void) { return fake_dev.state_use_accessors == CLOCK_EVT_STATE_ONESHOT_STOPPED; }

void tf_idle_enter(void) { tick_nohz_idle_enter(); }
void tf_idle_stop(void) { tick_nohz_idle_stop_tick(); }
void tf_idle_exit(void) { tick_nohz_idle_exit(); }
void tf_irq_enter(void) { tick_irq_enter(); }
bool tf_tick_stopped(void) { return tick_nohz_tick_stopped(); }
u64 tf_timer_expires(void) { return this_cpu_ptr(&tick_cpu_sched)->timer_expires; }
s64 tf_sched_timer_expires(void) { return hrtimer_get_expires(&this_cpu_ptr(&tick_cpu_sched)->sched_timer); }
bool tf_sched_timer_queued(void) { return hrtimer_is_queued(&this_cpu_ptr(&tick_cpu_sched)->sched_timer); }
u64 tf_idle_time_us(void) { return get_cpu_idle_time_us(0, NULL); }

} /* extern "C" */
