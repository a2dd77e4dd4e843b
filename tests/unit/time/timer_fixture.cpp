// SPDX-License-Identifier: GPL-2.0
// The wheel's per-CPU bases and the CPU context, reached from the tests
// through plain functions (the bases hold kernel-only types).
#include <norva/preempt.h>
#include <norva/sched.h>

#include "../../../kernel/time/timer_wheel.h"

extern "C" {

static struct timer_base *fixture_base(int cpu, int deferrable)
{
	return &timer_bases[cpu][deferrable ? BASE_DEF : BASE_STD];
}

unsigned long fixture_base_clk(int cpu, int deferrable)
{
	return fixture_base(cpu, deferrable)->clk;
}

unsigned long fixture_base_next_expiry(int cpu, int deferrable)
{
	return fixture_base(cpu, deferrable)->next_expiry;
}

void fixture_base_idle(int cpu, bool is_idle, unsigned long next_expiry)
{
	struct timer_base *base = fixture_base(cpu, 0);
	base->is_idle = is_idle;
	base->must_forward_clk = is_idle;
	base->next_expiry = next_expiry;
}

unsigned long fixture_next_timer_interrupt(int cpu, int deferrable)
{
	return __next_timer_interrupt(fixture_base(cpu, deferrable));
}

void fixture_run_timers(void)
{
	run_timer_softirq(NULL);
}

void fixture_set_modes(bool nohz, bool migration)
{
	timers_nohz_active = nohz;
	timers_migration_enabled = migration;
}

void fixture_set_cpu(int cpu)
{
	current_thread_info()->cpu = cpu;
}

int fixture_preempt_count(void)
{
	return preempt_count();
}

void fixture_preempt_add(int n)
{
	preempt_count_set(preempt_count() + n);
}

/* Empties every bucket and restarts both bases of each CPU at jiffies. */
void fixture_reset_bases(void)
{
	for (auto &cpu : timer_bases)
		for (struct timer_base &base : cpu) {
			for (struct hlist_head &head : base.vectors)
				INIT_HLIST_HEAD(&head);
			for (unsigned long &word : base.pending_map)
				word = 0;
			base.running_timer = NULL;
		}
	init_timers();
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
		timers_prepare_cpu(cpu);
}

}
