// SPDX-License-Identifier: GPL-2.0
/*
 * The memory-barrier system call. The global command waits for a grace
 * period; the expedited ones would interrupt the other CPUs running a
 * thread of interest so that each executes a full barrier. With one CPU
 * online there is no other CPU: a thread that is not running passed a
 * context switch, which is a full barrier, so the caller's own barriers
 * suffice. With more CPUs online every other one runs a full barrier in
 * a cross-CPU call, which covers those running a thread of interest.
 */
#include "sched.h"
#include <norva/smp.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/membarrier.h>
#include <norva/rcupdate.h>
#include <norva/sched/signal.h>

extern "C" {

#define MEMBARRIER_CMD_BITMASK                                                          \
	(MEMBARRIER_CMD_GLOBAL | MEMBARRIER_CMD_GLOBAL_EXPEDITED |                        \
	 MEMBARRIER_CMD_REGISTER_GLOBAL_EXPEDITED | MEMBARRIER_CMD_PRIVATE_EXPEDITED |    \
	 MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED |                                      \
	 MEMBARRIER_CMD_PRIVATE_EXPEDITED_SYNC_CORE |                                     \
	 MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED_SYNC_CORE)

static void ipi_mb(void *info)
{
	smp_mb();
}

/* A full barrier on every other online CPU, waited for. */
static long membarrier_interrupt_others(void)
{
	if (num_online_cpus() == 1)
		return 0;
	cpus_read_lock();
	smp_call_function(ipi_mb, nullptr, 1);
	cpus_read_unlock();
	return 0;
}

/* Whether the caller is its address space's only user, in a process of one thread. */
static bool membarrier_alone(struct mm_struct *mm)
{
	return atomic_read(&mm->mm_users) == 1 && get_nr_threads(current) == 1;
}

static long membarrier_global_expedited(void)
{
	long ret = membarrier_interrupt_others();

	smp_mb(); /* the system-call exit is not one */
	return ret;
}

static long membarrier_private_expedited(int flags)
{
	int ready = flags & MEMBARRIER_FLAG_SYNC_CORE ? MEMBARRIER_STATE_PRIVATE_EXPEDITED_SYNC_CORE_READY
						      : MEMBARRIER_STATE_PRIVATE_EXPEDITED_READY;
	long ret;

	if (!(atomic_read(&current->mm->membarrier_state) & ready))
		return -EPERM;
	smp_mb(); /* the system-call entry is not one */
	ret = membarrier_interrupt_others();
	smp_mb(); /* nor its exit */
	return ret;
}

static long membarrier_register_global_expedited(void)
{
	struct mm_struct *mm = current->mm;

	if (atomic_read(&mm->membarrier_state) & MEMBARRIER_STATE_GLOBAL_EXPEDITED_READY)
		return 0;
	atomic_or(MEMBARRIER_STATE_GLOBAL_EXPEDITED, &mm->membarrier_state);
	/* Every later context switch sees the bit before the command may be used. */
	if (membarrier_alone(mm))
		smp_mb();
	else
		synchronize_sched();
	atomic_or(MEMBARRIER_STATE_GLOBAL_EXPEDITED_READY, &mm->membarrier_state);
	return 0;
}

static long membarrier_register_private_expedited(int flags)
{
	struct mm_struct *mm = current->mm;
	int ready = MEMBARRIER_STATE_PRIVATE_EXPEDITED_READY, state = MEMBARRIER_STATE_PRIVATE_EXPEDITED;

	if (flags & MEMBARRIER_FLAG_SYNC_CORE) {
		ready = MEMBARRIER_STATE_PRIVATE_EXPEDITED_SYNC_CORE_READY;
		state |= MEMBARRIER_STATE_PRIVATE_EXPEDITED_SYNC_CORE;
	}
	if ((atomic_read(&mm->membarrier_state) & ready) == ready)
		return 0;
	atomic_or(state, &mm->membarrier_state);
	if (!membarrier_alone(mm))
		synchronize_sched();
	atomic_or(ready, &mm->membarrier_state);
	return 0;
}

long sys_membarrier(int cmd, int flags)
{
	if (flags)
		return -EINVAL;
	switch (cmd) {
	case MEMBARRIER_CMD_QUERY:
		return MEMBARRIER_CMD_BITMASK;
	case MEMBARRIER_CMD_GLOBAL:
		if (num_online_cpus() > 1)
			synchronize_sched();
		return 0;
	case MEMBARRIER_CMD_GLOBAL_EXPEDITED:
		return membarrier_global_expedited();
	case MEMBARRIER_CMD_REGISTER_GLOBAL_EXPEDITED:
		return membarrier_register_global_expedited();
	case MEMBARRIER_CMD_PRIVATE_EXPEDITED:
		return membarrier_private_expedited(0);
	case MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED:
		return membarrier_register_private_expedited(0);
	case MEMBARRIER_CMD_PRIVATE_EXPEDITED_SYNC_CORE:
		return membarrier_private_expedited(MEMBARRIER_FLAG_SYNC_CORE);
	case MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED_SYNC_CORE:
		return membarrier_register_private_expedited(MEMBARRIER_FLAG_SYNC_CORE);
	default:
		return -EINVAL;
	}
}

} /* extern "C" */
