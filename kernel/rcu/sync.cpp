// SPDX-License-Identifier: GPL-2.0
/*
 * Waiting for a grace period, while one CPU is online: the kernel is not
 * preemptible, so a caller that may block is outside every read-side
 * section there is, and the grace period it asks for has already passed.
 * With more CPUs online only the grace-period machinery can tell, and it
 * is not built yet: waiting there would never end, which is a bug.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/rcupdate.h>

extern "C" void synchronize_sched(void)
{
	BUG_ON(num_online_cpus() > 1);
}
