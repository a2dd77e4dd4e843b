/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The per-task parts of the virtual-memory state, kept in task_struct: the
 * cache of recent VMA lookups and the cache of resident-set counters.
 */
#ifndef _NORVA_MM_TYPES_TASK_H
#define _NORVA_MM_TYPES_TASK_H

#include <norva/types.h>

struct vm_area_struct;

/* Resident-set counters of an address space, by page class. */
enum {
	MM_FILEPAGES,	/* file pages */
	MM_ANONPAGES,	/* anonymous pages */
	MM_SWAPENTS,	/* swap entries of anonymous pages */
	MM_SHMEMPAGES,	/* shared-memory (swap-backed file) pages */
	NR_MM_COUNTERS
};

/* A task's cache of its own address space's counters, folded in now and then. */
struct task_rss_stat {
	int events; /* faults since the last fold */
	int count[NR_MM_COUNTERS];
};

/* The per-thread cache of recent lookups: one slot per 2 MiB window mod 4. */
#define VMACACHE_BITS 2
#define VMACACHE_SIZE (1U << VMACACHE_BITS)
#define VMACACHE_MASK (VMACACHE_SIZE - 1)

struct vmacache {
	u64 seqnum; /* the address space's vmacache_seqnum the slots belong to */
	struct vm_area_struct *vmas[VMACACHE_SIZE];
};

#endif /* _NORVA_MM_TYPES_TASK_H */
