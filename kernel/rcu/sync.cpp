// SPDX-License-Identifier: GPL-2.0
/*
 * Waiting for a sched-RCU grace period without the grace-period machinery.
 * The kernel is not preemptible, so a CPU that has switched tasks has left
 * every section with preemption disabled, and the caller (which may sleep)
 * is in none. A no-op under stop-machine runs only once every other online
 * CPU has been taken over by its stopper thread, a task switch.
 */
#include <norva/export.h>
#include <norva/rcupdate.h>
#include <norva/stop_machine.h>

static int rcu_sync_noop(void *unused)
{
	return 0;
}

extern "C" void synchronize_sched(void)
{
	(void)stop_machine(rcu_sync_noop, nullptr, nullptr);
}
EXPORT_SYMBOL_GPL(synchronize_sched);
