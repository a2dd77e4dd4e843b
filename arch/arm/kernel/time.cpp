// SPDX-License-Identifier: GPL-2.0
/*
 * The ARM architecture's timer start-up: the machine's own hook or the
 * device-tree clock providers and timer probe; the persistent-clock hook;
 * and the dummy clock-event device that keeps a CPU without a local timer
 * in the tick machinery until a real device replaces it.
 */
#include <clocksource/time.h>
#include <clocksource/timer-probe.h>

#include <norva/clk.h>
#include <norva/clockchips.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/percpu.h>
#include <norva/sched.h>

#include <asm/mach/arch.h>

static void dummy_clock_access(struct timespec64 *ts)
{
	ts->tv_sec = 0;
	ts->tv_nsec = 0;
}

static clock_access_fn __read_persistent_clock = dummy_clock_access;

extern "C" {

void read_persistent_clock64(struct timespec64 *ts)
{
	__read_persistent_clock(ts);
}

int __init register_persistent_clock(clock_access_fn read_persistent)
{
	/* Only one persistent clock: the first registration wins. */
	if (__read_persistent_clock != dummy_clock_access)
		return -EINVAL;
	if (read_persistent)
		__read_persistent_clock = read_persistent;
	return 0;
}

void __init time_init(void)
{
	if (machine_desc && machine_desc->init_time) {
		machine_desc->init_time();
		return;
	}
	of_clk_init(nullptr);
	timer_probe();
}

} // extern "C"

static DEFINE_PER_CPU(struct clock_event_device, dummy_timer_evt);

extern "C" int dummy_timer_starting_cpu(unsigned int cpu)
{
	struct clock_event_device *evt = per_cpu_ptr(&dummy_timer_evt, cpu);

	evt->name = "dummy_timer";
	evt->features = CLOCK_EVT_CAP_PERIODIC | CLOCK_EVT_CAP_ONESHOT | CLOCK_EVT_CAP_DUMMY;
	evt->rating = 100;
	evt->cpumask = cpumask_of(cpu);
	clockevents_register_device(evt);
	return 0;
}

/*
 * The boot CPU's placeholder; CPUs brought up later register theirs from
 * their start-up path through dummy_timer_starting_cpu.
 */
static int __init dummy_timer_register(void)
{
	return dummy_timer_starting_cpu((unsigned int)raw_smp_processor_id());
}
early_initcall(dummy_timer_register);
