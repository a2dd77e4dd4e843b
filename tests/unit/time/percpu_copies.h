// SPDX-License-Identifier: GPL-2.0
// Per-CPU copies for a host test: the per-CPU variables a test binary uses
// lie together in its per-CPU section; each CPU gets its own area standing
// for the span they cover, with a copy of each variable at its place, and
// the running CPU is chosen through the offset register. Included by one
// kernel-side fixture per test binary.
#ifndef TIME_PERCPU_COPIES_H
#define TIME_PERCPU_COPIES_H

#include <norva/bug.h>
#include <norva/percpu.h>
#include <norva/sched.h>

extern "C" unsigned long __per_cpu_offset[NR_CPUS];

struct percpu_var {
	const void *addr;
	size_t size;
};

constexpr size_t kPercpuCopy = 262144; /* the variables may lie among the binary's other data */
static char percpu_copy[NR_CPUS][kPercpuCopy] __aligned(64);

/*
 * Gives every CPU a fresh copy of vars, as they stand now. The area's base
 * stands for the span's start rounded down to 64 bytes, so each copy keeps
 * its variable's alignment; only the variables themselves are copied, as
 * the bytes between them belong to nothing.
 */
static inline void percpu_copies_setup(const struct percpu_var *vars, unsigned int n)
{
	unsigned long lo = ~0UL, hi = 0;

	for (unsigned int i = 0; i < n; i++) {
		unsigned long a = (unsigned long)vars[i].addr;
		lo = a < lo ? a : lo;
		hi = a + vars[i].size > hi ? a + vars[i].size : hi;
	}
	lo &= ~63UL;
	BUG_ON(hi - lo > kPercpuCopy);
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
		for (unsigned int i = 0; i < n; i++)
			__builtin_memcpy(percpu_copy[cpu] + ((unsigned long)vars[i].addr - lo),
					 vars[i].addr, vars[i].size);
		__per_cpu_offset[cpu] = (unsigned long)percpu_copy[cpu] - lo;
	}
}

/* Runs as cpu: its number in the thread and its offset in the register. */
static inline void percpu_run_as(int cpu)
{
	current_thread_info()->cpu = cpu;
	set_my_cpu_offset(per_cpu_offset(cpu));
}

#endif
