/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Per-CPU areas for kernel-side fixtures that link tests/host/percpu.ld:
 * each CPU gets its own copy of the whole per-CPU section, initialised
 * from the section as the start-up's per-CPU set-up does, so every
 * per-CPU variable of the program (wherever the linker placed it in the
 * section) reaches memory of its CPU's copy and nothing beside it.
 */
#ifndef _HOST_PERCPU_COPIES_H
#define _HOST_PERCPU_COPIES_H

#include <norva/bug.h>
#include <norva/percpu.h>
#include <norva/string.h>

/*
 * copies: NR_CPUS areas of span bytes each, one after the other. The
 * section's contents are copied on the first call only; later calls keep
 * what each CPU's copy holds.
 */
static inline void host_percpu_copies(char *copies, unsigned long span)
{
	static bool copied;
	unsigned long size = (unsigned long)(__per_cpu_end - __per_cpu_start);

	BUG_ON(size > span);
	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
		char *area = copies + cpu * span;

		if (!copied)
			memcpy(area, __per_cpu_start, size);
		__per_cpu_offset[cpu] = (unsigned long)area - (unsigned long)__per_cpu_start;
	}
	copied = true;
}

#endif /* _HOST_PERCPU_COPIES_H */
