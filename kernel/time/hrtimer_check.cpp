// SPDX-License-Identifier: GPL-2.0
/*
 * The check of the test option "hrtimer_check=1", run by process 1 at the
 * late initcalls: the boot CPU's tick mode and timer resolution once its
 * first ticks have passed, and a kernel thread's high-resolution sleeps,
 * relative and absolute, each of which must last no less than it asked.
 * Meanwhile the CPU idles, so a tickless CPU reports stopped ticks and idle
 * time.
 */
#include <norva/completion.h>
#include <norva/delay.h>
#include <norva/err.h>
#include <norva/hrtimer.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/kthread.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/tick.h>
#include <norva/time.h>
#include <norva/timekeeping.h>

#include "tick-sched.h"

static bool hrtimer_check_on __initdata;

static int __init hrtimer_check_setup(char *str)
{
	return kstrtobool(str, &hrtimer_check_on) == 0;
}
__setup("hrtimer_check=", hrtimer_check_setup);

/* Sleep lengths in microseconds; a negative one is an absolute sleep. */
static const int hrtimer_check_sleeps[] __initconst = {1000, 2500, 5000, -3000, 10000, 20000};

struct hrtimer_check {
	struct completion done;
	unsigned int early;
	unsigned int failed;
	u64 worst_late_ns;
};

static int __init hrtimer_check_thread(void *data)
{
	struct hrtimer_check *hc = static_cast<struct hrtimer_check *>(data);

	for (int us : hrtimer_check_sleeps) {
		bool abs = us < 0;
		ktime_t len = (ktime_t)(abs ? -us : us) * NSEC_PER_USEC;
		ktime_t start = ktime_get();
		ktime_t expires = abs ? start + len : len;

		set_current_state(TASK_UNINTERRUPTIBLE);
		if (schedule_hrtimeout(&expires, abs ? HRTIMER_MODE_ABS : HRTIMER_MODE_REL))
			hc->failed++;
		ktime_t took = ktime_get() - start;
		if (took < len)
			hc->early++;
		else if ((u64)(took - len) > hc->worst_late_ns)
			hc->worst_late_ns = (u64)(took - len);
	}
	complete(&hc->done);
	return 0;
}

static const char *__init nohz_mode_name(enum tick_nohz_mode mode)
{
	switch (mode) {
	case NOHZ_MODE_HIGHRES:
		return "high resolution";
	case NOHZ_MODE_LOWRES:
		return "low-resolution tickless";
	default:
		return "ticking";
	}
}

static int __init hrtimer_check_run(void)
{
	struct hrtimer_check hc = {};
	struct hrtimer_cpu_base *cpu_base;
	struct tick_sched *ts;
	struct task_struct *t;
	int cpu = smp_processor_id();

	if (!hrtimer_check_on)
		return 0;

	/* The CPU switches at one of its ticks after the clocksource change. */
	for (int i = 0; i < 10; i++)
		msleep(10);

	cpu_base = &per_cpu(hrtimer_bases, cpu);
	ts = tick_get_tick_sched(cpu);
	pr_info("hrtimer_check: CPU%d %s, hrtimer resolution %u ns, tick %s\n", cpu,
		cpu_base->hres_active ? "high resolution" : "low resolution", hrtimer_resolution,
		nohz_mode_name(ts->nohz_mode));

	init_completion(&hc.done);
	unsigned long sleeps0 = ts->idle_sleeps;
	u64 idle0 = get_cpu_idle_time_us(cpu, NULL);
	t = kthread_run(hrtimer_check_thread, &hc, "hrtimer_check");
	if (IS_ERR(t)) {
		pr_err("hrtimer_check: FAILED: cannot create a thread (%ld)\n", PTR_ERR(t));
		return 0;
	}
	wait_for_completion(&hc.done);
	unsigned long stops = ts->idle_sleeps - sleeps0;
	u64 idle1 = get_cpu_idle_time_us(cpu, NULL);

	pr_info("hrtimer_check: %u sleeps, %u early, %u interrupted, latest %llu us after the asked time: %s\n",
		(unsigned int)ARRAY_SIZE(hrtimer_check_sleeps), hc.early, hc.failed,
		(unsigned long long)(hc.worst_late_ns / NSEC_PER_USEC),
		hc.early || hc.failed ? "FAILED" : "ok");
	if (idle0 == (u64)-1)
		pr_info("hrtimer_check: idle tick stopped %lu times, idle time not accounted\n", stops);
	else
		pr_info("hrtimer_check: idle tick stopped %lu times, idle time %llu us\n", stops,
			(unsigned long long)(idle1 - idle0));
	return 0;
}
late_initcall(hrtimer_check_run);
