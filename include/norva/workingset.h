/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Working-set detection: an evicted file page leaves a shadow entry with
 * the eviction time of its node's clock; when the page comes back, the
 * clock ticks since then (the refault distance) say whether it would have
 * stayed had the active list been that much smaller.
 */
#ifndef _NORVA_WORKINGSET_H
#define _NORVA_WORKINGSET_H

#include <norva/bits.h>
#include <norva/compiler.h>
#include <norva/types.h>

struct address_space;
struct page;

/* Bits below the eviction time in a shadow: the entry marker and a 16-bit cgroup id. */
#define WORKINGSET_SHADOW_SHIFT 18
/* The eviction time keeps 14 bits; so does a refault distance. */
#define WORKINGSET_TIMESTAMP_BITS (BITS_PER_LONG - WORKINGSET_SHADOW_SHIFT)
#define WORKINGSET_DISTANCE_MASK ((1UL << WORKINGSET_TIMESTAMP_BITS) - 1)

__BEGIN_DECLS
/* Low clock bits dropped from a stored time, so that 14 bits cover all memory. */
extern unsigned int workingset_bucket_order;
void *workingset_eviction(struct address_space *mapping, struct page *page);
bool workingset_refault(void *shadow);
void workingset_activation(struct page *page);
/* Sets the bucket order for the pages of memory; 0. */
int workingset_init(void);
__END_DECLS

#endif
