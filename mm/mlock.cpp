// SPDX-License-Identifier: GPL-2.0
/* Locking pages in memory: who may lock at all. */
#include <norva/capability.h>
#include <norva/mm.h>
#include <norva/sched/signal.h>

extern "C" bool can_do_mlock(void)
{
	if (rlimit(RLIMIT_MEMLOCK) != 0)
		return true;
	return capable && capable(CAP_IPC_LOCK);
}
