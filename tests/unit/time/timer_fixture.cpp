// SPDX-License-Identifier: GPL-2.0
// The wheel's per-CPU bases and the CPU context, reached from the tests
// through plain functions (the bases hold kernel-only types).
#include <norva/preempt.h>
#include <norva/sched.h>

#include "../../../kernel/time/timer_wheel.h"
#include "percpu_copies.h"

/* The binary's per-CPU variables; a tick fixture linked with it adds its own. */
extern "C" void fixture_percpu_extra(struct percpu_var *var) __weak;

extern "C" {

unsigned long __per_cpu_offset[NR_CPUS];

static struct timer_base *fixture_base(int cpu, int deferrable)
{
	return &per_cpu(timer_bases, cpu)[deferrable ? BASE_DEF : BASE_STD];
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

bool fixture_base_is_idle(int cpu)
{
	return fixture_base(cpu, 0)->is_idle;
}

bool fixture_base_must_forward(int cpu)
{
	return fixture_base(cpu, 0)->must_forward_clk;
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
	if (nohz)
		static_branch_enable(&timers_nohz_active);
	else
		static_branch_disable(&timers_nohz_active);
	if (migration)
		static_branch_enable(&timers_migration_enabled);
	else
		static_branch_disable(&timers_migration_enabled);
}

bool fixture_migration_enabled(void)
{
	return static_branch_likely(&timers_migration_enabled);
}

bool fixture_nohz_enabled(void)
{
	return static_branch_likely(&timers_nohz_active);
}

void fixture_set_cpu(int cpu)
{
	percpu_run_as(cpu);
}

int fixture_preempt_count(void)
{
	return preempt_count();
}

void fixture_preempt_add(int n)
{
	preempt_count_set(preempt_count() + n);
}

/*
 * Gives every CPU fresh per-CPU copies, then empties every bucket and
 * restarts both bases of each CPU at jiffies.
 */
void fixture_reset_bases(void)
{
	struct percpu_var vars[2] = { { &timer_bases, sizeof(timer_bases) } };
	unsigned int n = 1;

	if (fixture_percpu_extra)
		fixture_percpu_extra(&vars[n++]);
	percpu_copies_setup(vars, n);
	percpu_run_as(smp_processor_id());

	for (unsigned int c = 0; c < NR_CPUS; c++)
		for (struct timer_base &base : per_cpu(timer_bases, c)) {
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
