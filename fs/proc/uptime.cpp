// SPDX-License-Identifier: GPL-2.0
/* /proc/uptime: time since boot and the idle time summed over the CPUs. */
#include <norva/cpumask.h>
#include <norva/init.h>
#include <norva/ktime.h>
#include <norva/math64.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/tick.h>
#include <norva/time.h>
#include <norva/timekeeping.h>

static int uptime_proc_show(struct seq_file *m, void *v)
{
	struct timespec64 uptime, idle;
	u64 idle_nsec = 0;
	u32 rem;
	int i;

	/*
	 * No per-CPU time accounting keeps an idle counter yet: the tick
	 * code's idle time is the one measure of it (a CPU it does not track
	 * adds nothing).
	 */
	for_each_possible_cpu(i) {
		u64 us = get_cpu_idle_time_us(i, nullptr);

		if (us != (u64)-1)
			idle_nsec += us * NSEC_PER_USEC;
	}
	uptime = ns_to_timespec64(ktime_to_ns(ktime_get_with_offset(TK_OFFS_BOOT)));
	idle.tv_sec = div_u64_rem(idle_nsec, NSEC_PER_SEC, &rem);
	idle.tv_nsec = rem;
	seq_printf(m, "%lu.%02lu %lu.%02lu\n", (unsigned long)uptime.tv_sec,
		   (uptime.tv_nsec / (NSEC_PER_SEC / 100)), (unsigned long)idle.tv_sec,
		   (idle.tv_nsec / (NSEC_PER_SEC / 100)));
	return 0;
}

static int __init proc_uptime_init(void)
{
	proc_create_single("uptime", 0, nullptr, uptime_proc_show);
	return 0;
}
fs_initcall(proc_uptime_init);
