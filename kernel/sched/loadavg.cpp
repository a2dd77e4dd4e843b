// SPDX-License-Identifier: GPL-2.0
/*
 * The global load average. Each CPU folds the change of its active count
 * (runnable plus uninterruptible tasks) into calc_load_tasks once per
 * period from its tick; a CPU that stops its tick in idle folds its change
 * then, into one of two idle buckets chosen so that the change lands in
 * the right period. LOAD_FOLD_DELAY ticks after a period ends, the CPU
 * that advances jiffies folds the idle bucket and decays the averages,
 * catching up in one step over periods every CPU slept through.
 *
 * calc_load_tasks and the buckets are updated from any CPU; avenrun,
 * calc_load_update and calc_load_idx only by the CPU advancing jiffies,
 * and read without locks.
 */
#include "sched.h"
#include <norva/atomic.h>
#include <norva/export.h>
#include <norva/jiffies.h>
#include <norva/sched/loadavg.h>
#include <norva/sprintf.h>

extern "C" {

unsigned long avenrun[3];
EXPORT_SYMBOL(avenrun);

unsigned long calc_load_update;
atomic_long_t calc_load_tasks;
atomic_long_t calc_load_nohz[2];
int calc_load_idx;

void get_avenrun(unsigned long *loads, unsigned long offset, int shift)
{
	for (int i = 0; i < 3; i++)
		loads[i] = (READ_ONCE(avenrun[i]) + offset) << shift;
}

/* The change of rq's active count since its last fold, recording the new count. */
long calc_load_fold_active(struct rq *rq, long adjust)
{
	long nr_active = (long)rq->nr_running - adjust;
	long delta = 0;

	nr_active += (long)rq->nr_uninterruptible;
	if (nr_active != rq->calc_load_active) {
		delta = nr_active - rq->calc_load_active;
		rq->calc_load_active = nr_active;
	}
	return delta;
}

/* One period: load * exp + active * (1 - exp); a rising average rounds up. */
unsigned long calc_load(unsigned long load, unsigned long exp, unsigned long active)
{
	unsigned long newload = load * exp + active * (FIXED_1 - exp);

	if (active >= load)
		newload += FIXED_1 - 1;
	return newload / FIXED_1;
}

/* x^n in fixed point with frac_bits fraction bits, by repeated squaring. */
static unsigned long fixed_power_int(unsigned long x, unsigned int frac_bits, unsigned int n)
{
	unsigned long result = 1UL << frac_bits;
	unsigned long half = 1UL << (frac_bits - 1);

	while (n) {
		if (n & 1) {
			result = (result * x + half) >> frac_bits;
		}
		n >>= 1;
		if (!n)
			break;
		x = (x * x + half) >> frac_bits;
	}
	return result;
}

unsigned long calc_load_n(unsigned long load, unsigned long exp, unsigned long active,
			  unsigned int n)
{
	return calc_load(load, fixed_power_int(exp, FSHIFT, n), active);
}

/* From the tick, with rq's lock held: fold once per period. */
void calc_global_load_tick(struct rq *rq)
{
	long delta;

	if (time_before(jiffies, rq->calc_load_update))
		return;
	delta = calc_load_fold_active(rq, 0);
	if (delta)
		atomic_long_add(delta, &calc_load_tasks);
	rq->calc_load_update += LOAD_FREQ;
}

/*
 * The idle bucket for a fold now: once the current period's sample window
 * has begun, the change belongs to the next period's bucket.
 */
static int calc_load_write_idx(void)
{
	int idx = READ_ONCE(calc_load_idx);

	smp_rmb();
	if (!time_before(jiffies, READ_ONCE(calc_load_update)))
		idx++;
	return idx & 1;
}

void calc_load_nohz_start(void)
{
	long delta = calc_load_fold_active(this_rq(), 0);

	if (delta)
		atomic_long_add(delta, &calc_load_nohz[calc_load_write_idx()]);
}

void calc_load_nohz_stop(void)
{
	struct rq *rq = this_rq();

	rq->calc_load_update = READ_ONCE(calc_load_update);
	if (time_before(jiffies, rq->calc_load_update))
		return;
	/*
	 * Woken inside the sample window: this period's count was taken
	 * through the idle bucket; fold again only in the next one.
	 */
	if (time_before(jiffies, rq->calc_load_update + LOAD_FOLD_DELAY))
		rq->calc_load_update += LOAD_FREQ;
}

static long calc_load_nohz_fold(void)
{
	int idx = READ_ONCE(calc_load_idx) & 1;

	if (atomic_long_read(&calc_load_nohz[idx]))
		return atomic_long_xchg(&calc_load_nohz[idx], 0);
	return 0;
}

/* The active count in fixed point; a transient negative total counts as 0. */
static unsigned long calc_load_active_fixed(void)
{
	long active = atomic_long_read(&calc_load_tasks);

	return active > 0 ? (unsigned long)active * FIXED_1 : 0;
}

static const unsigned long calc_load_exp[3] = { EXP_1, EXP_5, EXP_15 };

/* Periods every CPU slept through: decay them all in one step. */
static void calc_global_nohz(void)
{
	unsigned long sample_window = READ_ONCE(calc_load_update);

	if (!time_before(jiffies, sample_window + LOAD_FOLD_DELAY)) {
		unsigned long delta = jiffies - sample_window - LOAD_FOLD_DELAY;
		unsigned int n = (unsigned int)(1 + delta / LOAD_FREQ);
		unsigned long active = calc_load_active_fixed();

		for (int i = 0; i < 3; i++)
			WRITE_ONCE(avenrun[i], calc_load_n(avenrun[i], calc_load_exp[i], active, n));
		WRITE_ONCE(calc_load_update, sample_window + n * LOAD_FREQ);
	}
	/* Idle CPUs now fold into the other bucket. */
	smp_wmb();
	WRITE_ONCE(calc_load_idx, calc_load_idx + 1);
}

void calc_global_load(unsigned long ticks)
{
	unsigned long sample_window = READ_ONCE(calc_load_update);
	unsigned long active;
	long delta;

	if (time_before(jiffies, sample_window + LOAD_FOLD_DELAY))
		return;
	delta = calc_load_nohz_fold();
	if (delta)
		atomic_long_add(delta, &calc_load_tasks);
	active = calc_load_active_fixed();
	for (int i = 0; i < 3; i++)
		WRITE_ONCE(avenrun[i], calc_load(avenrun[i], calc_load_exp[i], active));
	WRITE_ONCE(calc_load_update, sample_window + LOAD_FREQ);
	calc_global_nohz();
}

int loadavg_text(char *buf, size_t size, long nr_running, int nr_threads, int last_pid)
{
	unsigned long avnrun[3];

	/* Adding 10 (0.005) rounds to hundredths. */
	get_avenrun(avnrun, FIXED_1 / 200, 0);
	return snprintf(buf, size, "%lu.%02lu %lu.%02lu %lu.%02lu %ld/%d %d\n", LOAD_INT(avnrun[0]),
			LOAD_FRAC(avnrun[0]), LOAD_INT(avnrun[1]), LOAD_FRAC(avnrun[1]),
			LOAD_INT(avnrun[2]), LOAD_FRAC(avnrun[2]), nr_running, nr_threads, last_pid);
}

} /* extern "C" */
