// SPDX-License-Identifier: GPL-2.0
/*
 * The timer list report: every online CPU's hrtimer bases with their
 * queued timers, the CPU's hrtimer and tickless state, then the broadcast
 * device and each CPU's tick device. Produced through a sequential file's
 * iterator (positions: the header, each online CPU, the broadcast section,
 * each online CPU's tick device), or printed whole to the kernel log.
 */
#include <norva/clockchips.h>
#include <norva/errno.h>
#include <norva/cpumask.h>
#include <norva/hrtimer.h>
#include <norva/jiffies.h>
#include <norva/kallsyms.h>
#include <norva/nmi.h>
#include <norva/init.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/stdarg.h>
#include <norva/timekeeping.h>

#include "tick-internal.h"
#include "tick-sched.h"
#include "timer_list.h"

namespace {

__printf(2, 3) void SEQ_printf(struct seq_file *m, const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	if (m)
		seq_vprintf(m, fmt, args);
	else
		vprintk(fmt, args);
	va_end(args);
}

void print_name_offset(struct seq_file *m, const void *sym)
{
	char symname[KSYM_NAME_LEN];

	if (lookup_symbol_name((unsigned long)sym, symname) < 0)
		SEQ_printf(m, "<%pK>", sym);
	else
		SEQ_printf(m, "%s", symname);
}

void print_timer(struct seq_file *m, const struct hrtimer *taddr, const struct hrtimer *timer,
		 int idx, u64 now)
{
	SEQ_printf(m, " #%d: ", idx);
	print_name_offset(m, taddr);
	SEQ_printf(m, ", ");
	print_name_offset(m, (const void *)timer->function);
	SEQ_printf(m, ", S:%02x", timer->state);
	SEQ_printf(m, "\n");
	SEQ_printf(m, " # expires at %Lu-%Lu nsecs [in %Ld to %Ld nsecs]\n",
		   (unsigned long long)hrtimer_get_softexpires(timer),
		   (unsigned long long)hrtimer_get_expires(timer),
		   (long long)(hrtimer_get_softexpires(timer) - (ktime_t)now),
		   (long long)(hrtimer_get_expires(timer) - (ktime_t)now));
}

/*
 * Each timer is copied under the CPU base's lock and printed without it:
 * the walk restarts from the first timer for each one.
 */
void print_active_timers(struct seq_file *m, struct hrtimer_clock_base *base, u64 now)
{
	struct hrtimer_cpu_base *cpu_base = base->cpu_base;
	struct hrtimer *timer, tmp;
	unsigned long next = 0, i;
	unsigned long flags;

	for (;;) {
		if (touch_softlockup_watchdog)
			touch_softlockup_watchdog();
		raw_spin_lock_irqsave(&cpu_base->lock, flags);
		struct timerqueue_node *curr = timerqueue_getnext(&base->active);
		for (i = 0; curr && i < next; i++)
			curr = timerqueue_iterate_next(curr);
		if (!curr) {
			raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
			return;
		}
		timer = container_of(curr, struct hrtimer, node);
		tmp = *timer;
		raw_spin_unlock_irqrestore(&cpu_base->lock, flags);
		print_timer(m, timer, &tmp, (int)i, now);
		next++;
	}
}

void print_base(struct seq_file *m, struct hrtimer_clock_base *base, u64 now)
{
	SEQ_printf(m, "  .base:       %pK\n", base);
	SEQ_printf(m, "  .index:      %d\n", base->index);
	SEQ_printf(m, "  .resolution: %u nsecs\n", hrtimer_resolution);
	SEQ_printf(m, "  .get_time:   ");
	print_name_offset(m, (const void *)base->get_time);
	SEQ_printf(m, "\n");
	SEQ_printf(m, "  .offset:     %Lu nsecs\n", (unsigned long long)base->offset);
	SEQ_printf(m, "active timers:\n");
	print_active_timers(m, base, now + (u64)base->offset);
}

#define P_TIME(name, x) SEQ_printf(m, "  .%-15s: %Lu nsecs\n", name, (unsigned long long)(x))
#define P_NUM(name, x) SEQ_printf(m, "  .%-15s: %Lu\n", name, (unsigned long long)(x))

void print_cpu(struct seq_file *m, int cpu, u64 now)
{
	struct hrtimer_cpu_base *cpu_base = &per_cpu(hrtimer_bases, cpu);
	struct tick_sched *ts = tick_get_tick_sched(cpu);

	SEQ_printf(m, "cpu: %d\n", cpu);
	for (int i = 0; i < HRTIMER_MAX_CLOCK_BASES; i++) {
		SEQ_printf(m, " clock %d:\n", i);
		print_base(m, cpu_base->clock_base + i, now);
	}
	P_TIME("expires_next", cpu_base->expires_next);
	P_NUM("hres_active", cpu_base->hres_active);
	P_NUM("nr_events", cpu_base->nr_events);
	P_NUM("nr_retries", cpu_base->nr_retries);
	P_NUM("nr_hangs", cpu_base->nr_hangs);
	P_NUM("max_hang_time", cpu_base->max_hang_time);

	P_NUM("nohz_mode", ts->nohz_mode);
	P_TIME("last_tick", ts->last_tick);
	P_NUM("tick_stopped", ts->tick_stopped);
	P_NUM("idle_jiffies", ts->idle_jiffies);
	P_NUM("idle_calls", ts->idle_calls);
	P_NUM("idle_sleeps", ts->idle_sleeps);
	P_TIME("idle_entrytime", ts->idle_entrytime);
	P_TIME("idle_waketime", ts->idle_waketime);
	P_TIME("idle_exittime", ts->idle_exittime);
	P_TIME("idle_sleeptime", ts->idle_sleeptime);
	P_TIME("iowait_sleeptime", ts->iowait_sleeptime);
	P_NUM("last_jiffies", ts->last_jiffies);
	P_NUM("next_timer", ts->next_timer);
	P_TIME("idle_expires", ts->idle_expires);
	SEQ_printf(m, "jiffies: %Lu\n", (unsigned long long)jiffies);
	SEQ_printf(m, "\n");
}

/* A device callback by name, when it is set. */
void print_callback(struct seq_file *m, const char *label, const void *fn)
{
	if (!fn)
		return;
	SEQ_printf(m, "%s", label);
	print_name_offset(m, fn);
	SEQ_printf(m, "\n");
}

void print_tickdevice(struct seq_file *m, struct tick_device *td, int cpu)
{
	struct clock_event_device *dev = td->evtdev;

	if (touch_softlockup_watchdog)
		touch_softlockup_watchdog();
	SEQ_printf(m, "Tick Device: mode:     %d\n", td->mode);
	if (cpu < 0)
		SEQ_printf(m, "Broadcast device\n");
	else
		SEQ_printf(m, "Per CPU device: %d\n", cpu);

	SEQ_printf(m, "Clock Event Device: ");
	if (!dev) {
		SEQ_printf(m, "<NULL>\n");
		return;
	}
	SEQ_printf(m, "%s\n", dev->name);
	SEQ_printf(m, " max_delta_ns:   %llu\n", (unsigned long long)dev->max_delta_ns);
	SEQ_printf(m, " min_delta_ns:   %llu\n", (unsigned long long)dev->min_delta_ns);
	SEQ_printf(m, " mult:           %u\n", dev->mult);
	SEQ_printf(m, " shift:          %u\n", dev->shift);
	SEQ_printf(m, " mode:           %d\n", clockevent_get_state(dev));
	SEQ_printf(m, " next_event:     %Ld nsecs\n", (long long)dev->next_event);

	SEQ_printf(m, " set_next_event: ");
	print_name_offset(m, (const void *)dev->set_next_event);
	SEQ_printf(m, "\n");
	print_callback(m, " shutdown: ", (const void *)dev->set_state_shutdown);
	print_callback(m, " periodic: ", (const void *)dev->set_state_periodic);
	print_callback(m, " oneshot:  ", (const void *)dev->set_state_oneshot);
	print_callback(m, " oneshot stopped: ", (const void *)dev->set_state_oneshot_stopped);
	print_callback(m, " resume:   ", (const void *)dev->tick_resume);

	SEQ_printf(m, " event_handler:  ");
	print_name_offset(m, (const void *)dev->event_handler);
	SEQ_printf(m, "\n");
	SEQ_printf(m, " retries:        %lu\n", dev->retries);
	SEQ_printf(m, "\n");
}

void timer_list_show_tickdevices_header(struct seq_file *m)
{
	print_tickdevice(m, tick_get_broadcast_device(), -1);
	SEQ_printf(m, "tick_broadcast_mask: %*pb\n", cpumask_pr_args(tick_get_broadcast_mask()));
	SEQ_printf(m, "tick_broadcast_oneshot_mask: %*pb\n",
		   cpumask_pr_args(tick_get_broadcast_oneshot_mask()));
	SEQ_printf(m, "\n");
}

void timer_list_header(struct seq_file *m, u64 now)
{
	SEQ_printf(m, "Timer List Version: v0.8\n");
	SEQ_printf(m, "HRTIMER_MAX_CLOCK_BASES: %d\n", HRTIMER_MAX_CLOCK_BASES);
	SEQ_printf(m, "now at %Ld nsecs\n", (unsigned long long)now);
	SEQ_printf(m, "\n");
}

/* One step: the next online CPU, then the second pass, then the end. */
void *move_iter(struct timer_list_iter *iter, loff_t offset)
{
	for (; offset; offset--) {
		iter->cpu = (int)cpumask_next(iter->cpu, cpu_online_mask);
		if (iter->cpu >= (int)nr_cpu_ids) {
			if (!iter->second_pass) {
				iter->cpu = -1;
				iter->second_pass = true;
			} else {
				return NULL;
			}
		}
	}
	return iter;
}

} /* namespace */

extern "C" {

void sysrq_timer_list_show(void)
{
	u64 now = (u64)ktime_get();
	unsigned int cpu;

	timer_list_header(NULL, now);
	for_each_online_cpu(cpu)
		print_cpu(NULL, (int)cpu, now);
	timer_list_show_tickdevices_header(NULL);
	for_each_online_cpu(cpu)
		print_tickdevice(NULL, tick_get_device((int)cpu), (int)cpu);
}

int timer_list_show(struct seq_file *m, void *v)
{
	struct timer_list_iter *iter = static_cast<struct timer_list_iter *>(v);

	if (iter->cpu == -1 && !iter->second_pass)
		timer_list_header(m, iter->now);
	else if (!iter->second_pass)
		print_cpu(m, iter->cpu, iter->now);
	else if (iter->cpu == -1)
		timer_list_show_tickdevices_header(m);
	else
		print_tickdevice(m, tick_get_device(iter->cpu), iter->cpu);
	return 0;
}

void *timer_list_start(struct seq_file *file, loff_t *offset)
{
	struct timer_list_iter *iter = static_cast<struct timer_list_iter *>(file->private_);

	if (!*offset)
		iter->now = (u64)ktime_get();
	iter->cpu = -1;
	iter->second_pass = false;
	return move_iter(iter, *offset);
}

void *timer_list_next(struct seq_file *file, void *v, loff_t *offset)
{
	struct timer_list_iter *iter = static_cast<struct timer_list_iter *>(file->private_);

	++*offset;
	return move_iter(iter, 1);
}

void timer_list_stop(struct seq_file *seq, void *v)
{
}

const struct seq_operations timer_list_sops = {
	.start = timer_list_start,
	.stop = timer_list_stop,
	.next = timer_list_next,
	.show = timer_list_show,
};

} /* extern "C" */

static int __init init_timer_list_procfs(void)
{
	if (!proc_create_seq_private("timer_list", 0400, NULL, &timer_list_sops, sizeof(struct timer_list_iter),
				     NULL))
		return -ENOMEM;
	return 0;
}
device_initcall(init_timer_list_procfs);
