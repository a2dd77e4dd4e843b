// SPDX-License-Identifier: GPL-2.0
/*
 * The limits RCU puts on its timing settings: the stall timeout, kept in
 * 3..300 seconds, and the two quiescent-state scan delays.
 */
#include <norva/jiffies.h>

#include "rcu.h"

extern "C" {

int rcu_jiffies_till_stall_check(void)
{
	int till_stall_check = READ_ONCE(rcu_cpu_stall_timeout);

	if (till_stall_check < 3) {
		WRITE_ONCE(rcu_cpu_stall_timeout, 3);
		till_stall_check = 3;
	} else if (till_stall_check > 300) {
		WRITE_ONCE(rcu_cpu_stall_timeout, 300);
		till_stall_check = 300;
	}
	return till_stall_check * HZ;
}

unsigned long rcu_first_fqs_clamp(unsigned long j) { return j > HZ ? HZ : j; }

unsigned long rcu_next_fqs_clamp(unsigned long j)
{
	if (j > HZ)
		return HZ;
	return j < 1 ? 1 : j;
}

} /* extern "C" */
