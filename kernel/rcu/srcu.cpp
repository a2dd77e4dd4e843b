// SPDX-License-Identifier: GPL-2.0
/*
 * Sleepable RCU with two reader counters per domain (see <norva/srcu.h>).
 * Updaters sleep a tick at a time while the old counter drains.
 */
#include <norva/guard.h>
#include <norva/jiffies.h>
#include <norva/sched.h>
#include <norva/srcu.h>
#include <asm/barrier.h>

extern "C" {

int init_srcu_struct(struct srcu_struct *ssp)
{
	atomic_set(&ssp->readers[0], 0);
	atomic_set(&ssp->readers[1], 0);
	ssp->idx = 0;
	mutex_init(&ssp->gp_mutex);
	return 0;
}

int srcu_read_lock(struct srcu_struct *ssp)
{
	int idx = READ_ONCE(ssp->idx) & 1;

	atomic_inc(&ssp->readers[idx]);
	smp_mb(); /* the count is seen before any read of protected data */
	return idx;
}

void srcu_read_unlock(struct srcu_struct *ssp, int idx)
{
	smp_mb(); /* every protected read is done before the count drops */
	atomic_dec(&ssp->readers[idx]);
}

/* Direct new readers to the other counter, then wait for the old one to empty. */
static void srcu_flip_and_drain(struct srcu_struct *ssp)
{
	int old = READ_ONCE(ssp->idx) & 1;

	WRITE_ONCE(ssp->idx, ssp->idx + 1);
	smp_mb();
	while (atomic_read(&ssp->readers[old]) != 0)
		schedule_timeout_uninterruptible(1);
	smp_mb();
}

void synchronize_srcu(struct srcu_struct *ssp)
{
	nv::guard<struct mutex> g(&ssp->gp_mutex);

	/* A reader that read the index before the first flip but counted itself
	 * after the first drain sits in the new counter: the second flip waits
	 * for it too. */
	srcu_flip_and_drain(ssp);
	srcu_flip_and_drain(ssp);
}

} /* extern "C" */
