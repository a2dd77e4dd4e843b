// SPDX-License-Identifier: GPL-2.0
// What the clock-event and tick code use of timekeeping, interrupts and the
// timer wheel, done simply: a monotonic clock the test sets, do_timer
// advancing jiffies_64, the per-tick work counted per CPU, interrupt
// affinity recorded. Also the per-CPU copies and the CPU the code runs on.
#include <norva/clockchips.h>
#include <norva/jiffies.h>
#include <norva/sched.h>
#include <asm/ptrace.h>

#include "../../../kernel/time/tick-internal.h"
#include "percpu_copies.h"

extern "C" {

unsigned long __per_cpu_offset[NR_CPUS];
enum system_states system_state;

static ktime_t fake_now;
static bool fake_hres;
static int process_ticks[NR_CPUS], user_ticks;
static int wall_updates;
static int affinity_irq = -1;
static unsigned long affinity_mask;
static bool fake_irq_settable = true;
static struct pt_regs *fake_regs;

ktime_t ktime_get(void) { return fake_now; }

/* The high-resolution timers' handler, installed by a switch to high resolution. */
static int hrtimer_interrupts;
void hrtimer_interrupt(struct clock_event_device *dev) { hrtimer_interrupts++; }
int fixture_hrtimer_interrupts(void) { return hrtimer_interrupts; }
bool timekeeping_valid_for_hres(void) { return fake_hres; }
void do_timer(unsigned long ticks) { jiffies_64 += ticks; }
void update_wall_time(void) { wall_updates++; }
struct pt_regs *get_irq_regs(void) { return fake_regs; }

void update_process_times(int user_tick)
{
	process_ticks[smp_processor_id()]++;
	user_ticks += user_tick != 0;
}

bool irq_can_set_affinity(unsigned int irq) { return fake_irq_settable; }

int __irq_set_affinity(unsigned int irq, const struct cpumask *mask, bool force)
{
	affinity_irq = irq;
	affinity_mask = cpumask_bits(mask)[0];
	return 0;
}

void fixture_set_now(s64 ns) { fake_now = ns; }
s64 fixture_now(void) { return fake_now; }
void fixture_set_hres(bool hres) { fake_hres = hres; }
void fixture_set_irq_settable(bool settable) { fake_irq_settable = settable; }
int fixture_process_ticks(int cpu) { return process_ticks[cpu]; }
int fixture_user_ticks(void) { return user_ticks; }
int fixture_wall_updates(void) { return wall_updates; }
int fixture_affinity_irq(void) { return affinity_irq; }
unsigned long fixture_affinity_mask(void) { return affinity_mask; }

/* An interrupted frame in user mode or not, or none. */
void fixture_set_user_mode(int user)
{
	static struct pt_regs regs;

	regs.ARM_cpsr = user ? 0x10 : 0x13;
	fake_regs = user >= 0 ? &regs : NULL;
}

struct clock_event_device *fixture_tick_device(int cpu) { return tick_get_device(cpu)->evtdev; }
int fixture_tick_mode(int cpu) { return tick_get_device(cpu)->mode; }
struct clock_event_device *fixture_broadcast_device(void) { return tick_get_broadcast_device()->evtdev; }
unsigned long fixture_broadcast_mask(void) { return cpumask_bits(tick_get_broadcast_mask())[0]; }
int fixture_do_timer_cpu(void) { return tick_do_timer_cpu; }
s64 fixture_tick_next_period(void) { return tick_next_period; }
s64 fixture_tick_period(void) { return tick_period; }
const unsigned long *fixture_possible_mask(void) { return cpumask_bits(cpu_possible_mask); }
bool fixture_is_noop_handler(struct clock_event_device *dev)
{
	return dev->event_handler == clockevents_handle_noop;
}
bool fixture_is_periodic_handler(struct clock_event_device *dev)
{
	return dev->event_handler == tick_handle_periodic;
}

size_t fixture_ced_size(void) { return sizeof(struct clock_event_device); }
size_t fixture_ced_owner_offset(void) { return offsetof(struct clock_event_device, owner); }
size_t fixture_ced_next_event_offset(void) { return offsetof(struct clock_event_device, next_event); }

void fixture_run_as(int cpu) { percpu_run_as(cpu); }
int fixture_system_state(void) { return system_state; }

/* Fresh per-CPU tick records and a boot state: nobody has the do-timer duty. */
void fixture_tick_reset(void)
{
	struct percpu_var vars[] = { { &tick_cpu_device, sizeof(tick_cpu_device) } };

	percpu_copies_setup(vars, 1);
	percpu_run_as(0);
	tick_do_timer_cpu = TICK_DO_TIMER_BOOT;
	tick_next_period = 0;
	tick_period = 0;
	tick_get_broadcast_device()->evtdev = NULL;
	tick_get_broadcast_device()->mode = TICKDEV_MODE_PERIODIC;
	tick_init();
	for (int &n : process_ticks)
		n = 0;
	user_ticks = 0;
	wall_updates = 0;
	affinity_irq = -1;
	affinity_mask = 0;
	fake_irq_settable = true;
	fake_hres = false;
	fake_regs = NULL;
}

}

extern "C" {

/* Takes a device a test registered off whatever list it is on. */
void fixture_forget(struct clock_event_device *dev)
{
	if (dev->list.next && !list_empty(&dev->list))
		list_del_init(&dev->list);
}

}

extern "C" {

/* Another CPU in the middle of a tick: the writer side of jiffies_lock. */
void fixture_jiffies_write_begin(void) { write_seqlock(&jiffies_lock); }
void fixture_jiffies_write_end(void) { write_sequnlock(&jiffies_lock); }

}
