/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Memory statistics: page-state counters per zone and per node, kept as
 * small signed per-CPU deltas that fold into the shared atomics past a
 * per-CPU threshold, and per-CPU event counts that are only summed.
 *
 * Update forms whose names begin with "__" need interrupts off (or no
 * interrupt handler updating the same counter on this CPU); the plain forms
 * disable local interrupts themselves. Readers never see negative values.
 */
#ifndef _NORVA_VMSTAT_H
#define _NORVA_VMSTAT_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/irqflags.h>
#include <norva/types.h>
#include <norva/vm_event_item.h>
#include <asm/thread_info.h>

struct page;
struct zone;
struct pglist_data;
struct per_cpu_pageset;

/*
 * One CPU's event counts (never folded except when the CPU dies), on cache
 * lines of its own so that CPUs counting events do not share lines.
 */
struct vm_event_state {
	unsigned long event[NR_VM_EVENT_ITEMS];
} __aligned(64);

__BEGIN_DECLS

extern struct vm_event_state vm_event_states[NR_CPUS];
extern atomic_long_t vm_zone_stat[NR_VM_ZONE_STAT_ITEMS];
extern atomic_long_t vm_node_stat[NR_VM_NODE_STAT_ITEMS];
extern int sysctl_stat_interval;
/* Names of the zone, node, write-back and event counters, in index order. */
extern const char *const vmstat_text[];

/* ---- Event counters ------------------------------------------------- */

/* The CPU whose counters this code updates (the running one). */
static inline unsigned int vmstat_cpu(void)
{
	return current_thread_info()->cpu;
}

static inline void __count_vm_event(enum vm_event_item item)
{
	vm_event_states[vmstat_cpu()].event[item]++;
}

static inline void __count_vm_events(enum vm_event_item item, long delta)
{
	vm_event_states[vmstat_cpu()].event[item] += delta;
}

static inline void count_vm_events(enum vm_event_item item, long delta)
{
	unsigned long flags;

	local_irq_save(flags);
	__count_vm_events(item, delta);
	local_irq_restore(flags);
}

static inline void count_vm_event(enum vm_event_item item)
{
	count_vm_events(item, 1);
}

/* The per-zone event runs (PGALLOC_*, ALLOCSTALL_*, PGSCAN_SKIP_*) start at
 * the DMA zone, index 0, so a zone index selects the entry. */
#define __count_zid_vm_events(item, zid, delta) \
	__count_vm_events((enum vm_event_item)(item##_DMA + (zid)), (delta))

/* ret[i] = the sum over online CPUs of event i (CPU hotplug held off). */
void all_vm_events(unsigned long *ret);
/* Adds a dead CPU's events into the current CPU's and zeroes them. */
void vm_events_fold_cpu(int cpu);

/* ---- Zone and node counters: reads --------------------------------- */

static inline unsigned long global_zone_page_state(enum zone_stat_item item)
{
	long x = atomic_long_read(&vm_zone_stat[item]);

	return x < 0 ? 0 : (unsigned long)x;
}

static inline unsigned long global_node_page_state(enum node_stat_item item)
{
	long x = atomic_long_read(&vm_node_stat[item]);

	return x < 0 ? 0 : (unsigned long)x;
}

/* The zone's folded value, negative read as 0. */
unsigned long zone_page_state(struct zone *zone, enum zone_stat_item item);
/* The folded value plus every online CPU's unfolded delta, at least 0. */
unsigned long zone_page_state_snapshot(struct zone *zone, enum zone_stat_item item);
/* The node's folded value, negative read as 0. */
unsigned long node_page_state(struct pglist_data *pgdat, enum node_stat_item item);

/* ---- Zone and node counters: updates ------------------------------- */

void __mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta);
void __inc_zone_state(struct zone *zone, enum zone_stat_item item);
void __dec_zone_state(struct zone *zone, enum zone_stat_item item);
void __inc_zone_page_state(struct page *page, enum zone_stat_item item);
void __dec_zone_page_state(struct page *page, enum zone_stat_item item);
void mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta);
void inc_zone_page_state(struct page *page, enum zone_stat_item item);
void dec_zone_page_state(struct page *page, enum zone_stat_item item);

void __mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta);
void __inc_node_state(struct pglist_data *pgdat, enum node_stat_item item);
void __dec_node_state(struct pglist_data *pgdat, enum node_stat_item item);
void __inc_node_page_state(struct page *page, enum node_stat_item item);
void __dec_node_page_state(struct page *page, enum node_stat_item item);
void mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta);
void inc_node_state(struct pglist_data *pgdat, enum node_stat_item item);
void inc_node_page_state(struct page *page, enum node_stat_item item);
void dec_node_page_state(struct page *page, enum node_stat_item item);

/* ---- Folding, thresholds, refresh ---------------------------------- */

/* Folds every zone and node delta of a (dead) CPU into the counters. */
void cpu_vm_stats_fold(int cpu);
/* Folds one pageset's zone deltas into the zone and global counters. */
void drain_zonestat(struct zone *zone, struct per_cpu_pageset *pset);
/* Recomputes every online CPU's zone and node thresholds and drift marks. */
void refresh_zone_stat_thresholds(void);
/* Sets the thresholds of the node's zones that have a drift mark to calc(zone). */
void set_pgdat_percpu_threshold(struct pglist_data *pgdat, int (*calculate_pressure)(struct zone *));
/* Threshold for normal operation: scales with CPUs and zone size, <= 125. */
int calculate_normal_threshold(struct zone *zone);
/* Threshold under reclaim pressure: (low - min) / CPUs, in [1, 125]. */
int calculate_pressure_threshold(struct zone *zone);
/* Folds this CPU's deltas; returns the number of counters that changed. */
int refresh_cpu_vm_stats(void);
/* Whether any zone delta of the CPU is non-zero. */
bool vmstat_need_update(int cpu);
/* Entering idle with the tick stopped: folds this CPU's pending deltas. */
void quiet_vmstat(void);
/*
 * Fragmentation index of the zone at order, x1000: -1000 when a free block
 * of the order exists; otherwise towards 0 the failure is for lack of
 * memory, towards 1000 for fragmentation (0 without any free block).
 */
int fragmentation_index(struct zone *zone, unsigned int order);

__END_DECLS

#endif /* _NORVA_VMSTAT_H */
