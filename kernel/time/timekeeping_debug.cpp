// SPDX-License-Identifier: GPL-2.0
/*
 * The histogram of suspend lengths: bin i counts sleeps whose length in
 * whole seconds has i significant bits (bin 0 under a second; bin 31 also
 * takes every longer sleep), shown as the text of the "sleep_time" file.
 */
#include <norva/compiler.h>
#include <norva/seq_file.h>
#include <norva/time64.h>
#include <norva/timekeeping.h>

#include "timekeeping_internal.h"

/* The deferred power-management debug printer, bound weakly until it exists. */
extern "C" void pm_deferred_pr_dbg(const char *fmt, ...) __weak;

namespace {

constexpr unsigned int NUM_BINS = 32;
unsigned int sleep_time_bin[NUM_BINS];

unsigned int sleep_bin(time64_t secs)
{
	unsigned int bits = secs > 0 ? 64 - __builtin_clzll((u64)secs) : 0;

	return bits < NUM_BINS - 1 ? bits : NUM_BINS - 1;
}

} // namespace

extern "C" void tk_debug_account_sleep_time(const struct timespec64 *t)
{
	sleep_time_bin[sleep_bin(t->tv_sec)]++;
	if (pm_deferred_pr_dbg)
		pm_deferred_pr_dbg("Timekeeping suspended for %lld.%03lu seconds\n", t->tv_sec,
				   (unsigned long)t->tv_nsec / NSEC_PER_MSEC);
}

/* The "sleep_time" file: each non-empty bin as its range of seconds and its count. */
extern "C" int tk_debug_sleep_time_show(struct seq_file *s, void *data)
{
	seq_puts(s, "      time (secs)        count\n");
	seq_puts(s, "------------------------------\n");
	for (unsigned int bin = 0; bin < NUM_BINS; bin++) {
		if (sleep_time_bin[bin] == 0)
			continue;
		seq_printf(s, "%10u - %-10u %4u\n", bin ? 1U << (bin - 1) : 0, 1U << bin,
			   sleep_time_bin[bin]);
	}
	return 0;
}
