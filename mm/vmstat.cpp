// SPDX-License-Identifier: GPL-2.0
/*
 * Memory statistics counters. Zone and node page-state counters are kept as
 * signed 8-bit per-CPU deltas (in the zone's per_cpu_pageset and the node's
 * per_cpu_nodestat) that are folded into the zone/node atomics and the
 * global totals once they pass the CPU's threshold, or when a CPU's deltas
 * are refreshed or folded after its death. Event counters are per-CPU sums.
 */
#include <norva/bitops.h>
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/percpu.h>
#include <norva/vmstat.h>

/*
 * The threshold rule shared by zones and nodes: the delta absorbs the change
 * until it passes +-threshold, then the whole of it is folded.
 */
template <class Add>
static inline void mod_state(s8 *diff, s8 threshold, long delta, Add add)
{
	long x = delta + *diff;

	if (x > threshold || x < -threshold) {
		add(x);
		x = 0;
	}
	*diff = (s8)x;
}

/*
 * The overstep rule: a counter moving one way folds half a threshold
 * beyond the boundary, so that it folds every 1.5 thresholds, not every one.
 */
template <class Add>
static inline void step_state(s8 *diff, s8 threshold, int dir, Add add)
{
	long v = *diff + dir;

	if (v > threshold || v < -threshold) {
		s8 overstep = (s8)(threshold >> 1);

		add(v + dir * overstep);
		v = -dir * overstep;
	}
	*diff = (s8)v;
}

extern "C" {

atomic_long_t vm_zone_stat[NR_VM_ZONE_STAT_ITEMS];
atomic_long_t vm_node_stat[NR_VM_NODE_STAT_ITEMS];
struct vm_event_state vm_event_states[NR_CPUS];
int sysctl_stat_interval = HZ;
EXPORT_SYMBOL(vm_zone_stat);
EXPORT_SYMBOL(vm_node_stat);
EXPORT_SYMBOL(vm_event_states);

/* Zone counters, node counters, the two write-back thresholds, the events. */
const char *const vmstat_text[] = {
	"nr_free_pages", "nr_zone_inactive_anon", "nr_zone_active_anon", "nr_zone_inactive_file",
	"nr_zone_active_file", "nr_zone_unevictable", "nr_zone_write_pending", "nr_mlock",
	"nr_page_table_pages", "nr_kernel_stack", "nr_bounce", "nr_zspages", "nr_free_cma",

	"nr_inactive_anon", "nr_active_anon", "nr_inactive_file", "nr_active_file",
	"nr_unevictable", "nr_slab_reclaimable", "nr_slab_unreclaimable", "nr_isolated_anon",
	"nr_isolated_file", "workingset_refault", "workingset_activate",
	"workingset_nodereclaim", "nr_anon_pages", "nr_mapped", "nr_file_pages", "nr_dirty",
	"nr_writeback", "nr_writeback_temp", "nr_shmem", "nr_shmem_hugepages",
	"nr_shmem_pmdmapped", "nr_anon_transparent_hugepages", "nr_unstable",
	"nr_vmscan_write", "nr_vmscan_immediate_reclaim", "nr_dirtied", "nr_written",
	"", /* NR_INDIRECTLY_RECLAIMABLE_BYTES: never shown */

	"nr_dirty_threshold", "nr_dirty_background_threshold",

	"pgpgin", "pgpgout", "pswpin", "pswpout",
	"pgalloc_dma", "pgalloc_normal", "pgalloc_high", "pgalloc_movable",
	"allocstall_dma", "allocstall_normal", "allocstall_high", "allocstall_movable",
	"pgskip_dma", "pgskip_normal", "pgskip_high", "pgskip_movable",
	"pgfree", "pgactivate", "pgdeactivate", "pglazyfree", "pgfault", "pgmajfault",
	"pglazyfreed", "pgrefill", "pgsteal_kswapd", "pgsteal_direct", "pgscan_kswapd",
	"pgscan_direct", "pgscan_direct_throttle", "pginodesteal", "slabs_scanned",
	"kswapd_inodesteal", "kswapd_low_wmark_hit_quickly", "kswapd_high_wmark_hit_quickly",
	"pageoutrun", "pgrotated", "drop_pagecache", "drop_slab", "oom_kill",
	"pgmigrate_success", "pgmigrate_fail", "compact_migrate_scanned",
	"compact_free_scanned", "compact_isolated", "compact_stall", "compact_fail",
	"compact_success", "compact_daemon_wake", "compact_daemon_migrate_scanned",
	"compact_daemon_free_scanned", "htlb_buddy_alloc_success", "htlb_buddy_alloc_fail",
	"unevictable_pgs_culled", "unevictable_pgs_scanned", "unevictable_pgs_rescued",
	"unevictable_pgs_mlocked", "unevictable_pgs_munlocked", "unevictable_pgs_cleared",
	"unevictable_pgs_stranded", "thp_fault_alloc", "thp_fault_fallback",
	"thp_collapse_alloc", "thp_collapse_alloc_failed", "thp_file_alloc", "thp_file_mapped",
	"thp_split_page", "thp_split_page_failed", "thp_deferred_split_page", "thp_split_pmd",
	"thp_zero_page_alloc", "thp_zero_page_alloc_failed", "thp_swpout",
	"thp_swpout_fallback", "balloon_inflate", "balloon_deflate", "balloon_migrate",
	"swap_ra", "swap_ra_hit",
};
static_assert(ARRAY_SIZE(vmstat_text) ==
	      (int)NR_VM_ZONE_STAT_ITEMS + (int)NR_VM_NODE_STAT_ITEMS +
		      (int)NR_VM_WRITEBACK_STAT_ITEMS + (int)NR_VM_EVENT_ITEMS);

/* ---- Events --------------------------------------------------------- */

static void sum_vm_events(unsigned long *ret)
{
	unsigned int cpu;

	for (int i = 0; i < NR_VM_EVENT_ITEMS; i++)
		ret[i] = 0;
	for_each_online_cpu(cpu) {
		const struct vm_event_state *this_state = &vm_event_states[cpu];

		for (int i = 0; i < NR_VM_EVENT_ITEMS; i++)
			ret[i] += this_state->event[i];
	}
}

/* CPU hotplug does not exist yet, so the online set cannot change under us. */
void all_vm_events(unsigned long *ret)
{
	sum_vm_events(ret);
}
EXPORT_SYMBOL_GPL(all_vm_events);

void vm_events_fold_cpu(int cpu)
{
	struct vm_event_state *fold_state = &vm_event_states[cpu];

	for (int i = 0; i < NR_VM_EVENT_ITEMS; i++) {
		count_vm_events((enum vm_event_item)i, fold_state->event[i]);
		fold_state->event[i] = 0;
	}
}

/* ---- Reads ---------------------------------------------------------- */

static inline struct per_cpu_pageset *zone_pcp(struct zone *zone, unsigned int cpu)
{
	return per_cpu_ptr(zone->pageset, cpu);
}

static inline struct per_cpu_nodestat *node_pcp(struct pglist_data *pgdat, unsigned int cpu)
{
	return per_cpu_ptr(pgdat->per_cpu_nodestats, cpu);
}

unsigned long zone_page_state(struct zone *zone, enum zone_stat_item item)
{
	long x = atomic_long_read(&zone->vm_stat[item]);

	return x < 0 ? 0 : (unsigned long)x;
}

unsigned long zone_page_state_snapshot(struct zone *zone, enum zone_stat_item item)
{
	long x = atomic_long_read(&zone->vm_stat[item]);
	unsigned int cpu;

	for_each_online_cpu(cpu)
		x += zone_pcp(zone, cpu)->vm_stat_diff[item];
	return x < 0 ? 0 : (unsigned long)x;
}

unsigned long node_page_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	long x = atomic_long_read(&pgdat->vm_stat[item]);

	return x < 0 ? 0 : (unsigned long)x;
}

/* ---- Updates -------------------------------------------------------- */

static inline void zone_page_state_add(long x, struct zone *zone, enum zone_stat_item item)
{
	atomic_long_add(x, &zone->vm_stat[item]);
	atomic_long_add(x, &vm_zone_stat[item]);
}

static inline void node_page_state_add(long x, struct pglist_data *pgdat, enum node_stat_item item)
{
	atomic_long_add(x, &pgdat->vm_stat[item]);
	atomic_long_add(x, &vm_node_stat[item]);
}

void __mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta)
{
	struct per_cpu_pageset *pcp = zone_pcp(zone, vmstat_cpu());

	mod_state(&pcp->vm_stat_diff[item], pcp->stat_threshold, delta,
		  [&](long x) { zone_page_state_add(x, zone, item); });
}
EXPORT_SYMBOL(__mod_zone_page_state);

void __mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta)
{
	struct per_cpu_nodestat *pcp = node_pcp(pgdat, vmstat_cpu());

	mod_state(&pcp->vm_node_stat_diff[item], pcp->stat_threshold, delta,
		  [&](long x) { node_page_state_add(x, pgdat, item); });
}
EXPORT_SYMBOL(__mod_node_page_state);

static void zone_step(struct zone *zone, enum zone_stat_item item, int dir)
{
	struct per_cpu_pageset *pcp = zone_pcp(zone, vmstat_cpu());

	step_state(&pcp->vm_stat_diff[item], pcp->stat_threshold, dir,
		   [&](long x) { zone_page_state_add(x, zone, item); });
}

static void node_step(struct pglist_data *pgdat, enum node_stat_item item, int dir)
{
	struct per_cpu_nodestat *pcp = node_pcp(pgdat, vmstat_cpu());

	step_state(&pcp->vm_node_stat_diff[item], pcp->stat_threshold, dir,
		   [&](long x) { node_page_state_add(x, pgdat, item); });
}

void __inc_zone_state(struct zone *zone, enum zone_stat_item item)
{
	zone_step(zone, item, 1);
}

void __dec_zone_state(struct zone *zone, enum zone_stat_item item)
{
	zone_step(zone, item, -1);
}

void __inc_node_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	node_step(pgdat, item, 1);
}

void __dec_node_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	node_step(pgdat, item, -1);
}

void __inc_zone_page_state(struct page *page, enum zone_stat_item item)
{
	zone_step(page_zone(page), item, 1);
}
EXPORT_SYMBOL(__inc_zone_page_state);

void __dec_zone_page_state(struct page *page, enum zone_stat_item item)
{
	zone_step(page_zone(page), item, -1);
}
EXPORT_SYMBOL(__dec_zone_page_state);

void __inc_node_page_state(struct page *page, enum node_stat_item item)
{
	node_step(page_pgdat(page), item, 1);
}
EXPORT_SYMBOL(__inc_node_page_state);

void __dec_node_page_state(struct page *page, enum node_stat_item item)
{
	node_step(page_pgdat(page), item, -1);
}
EXPORT_SYMBOL(__dec_node_page_state);

/* The plain forms: the same with local interrupts disabled around them. */
#define IRQ_SAFE(stmt)                      \
	do {                                \
		unsigned long flags;        \
		local_irq_save(flags);      \
		stmt;                       \
		local_irq_restore(flags);   \
	} while (0)

void mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta)
{
	IRQ_SAFE(__mod_zone_page_state(zone, item, delta));
}
EXPORT_SYMBOL(mod_zone_page_state);

void inc_zone_page_state(struct page *page, enum zone_stat_item item)
{
	IRQ_SAFE(zone_step(page_zone(page), item, 1));
}
EXPORT_SYMBOL(inc_zone_page_state);

void dec_zone_page_state(struct page *page, enum zone_stat_item item)
{
	IRQ_SAFE(zone_step(page_zone(page), item, -1));
}
EXPORT_SYMBOL(dec_zone_page_state);

void mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta)
{
	IRQ_SAFE(__mod_node_page_state(pgdat, item, delta));
}
EXPORT_SYMBOL(mod_node_page_state);

void inc_node_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	IRQ_SAFE(node_step(pgdat, item, 1));
}

void inc_node_page_state(struct page *page, enum node_stat_item item)
{
	IRQ_SAFE(node_step(page_pgdat(page), item, 1));
}
EXPORT_SYMBOL(inc_node_page_state);

void dec_node_page_state(struct page *page, enum node_stat_item item)
{
	IRQ_SAFE(node_step(page_pgdat(page), item, -1));
}
EXPORT_SYMBOL(dec_node_page_state);

/* ---- Folding -------------------------------------------------------- */

/* Adds the sums gathered from the per-CPU deltas to the globals. */
static int fold_diff(const long *zone_diff, const long *node_diff)
{
	int changes = 0;

	for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++) {
		if (zone_diff[i]) {
			atomic_long_add(zone_diff[i], &vm_zone_stat[i]);
			changes++;
		}
	}
	for (int i = 0; i < NR_VM_NODE_STAT_ITEMS; i++) {
		if (node_diff[i]) {
			atomic_long_add(node_diff[i], &vm_node_stat[i]);
			changes++;
		}
	}
	return changes;
}

/* Takes one delta and zeroes it, safe against an interrupt updating it. */
static inline long take_delta(s8 *diff)
{
	unsigned long flags;

	local_irq_save(flags);
	long v = *diff;
	*diff = 0;
	local_irq_restore(flags);
	return v;
}

/*
 * Moves every delta of one CPU into its zone/node counter and into the
 * sums, which fold_diff then adds to the globals.
 */
static int fold_cpu_deltas(unsigned int cpu)
{
	long global_zone_diff[NR_VM_ZONE_STAT_ITEMS] = {};
	long global_node_diff[NR_VM_NODE_STAT_ITEMS] = {};
	struct pglist_data *pgdat;
	struct zone *zone;

	for_each_populated_zone(zone) {
		struct per_cpu_pageset *p = zone_pcp(zone, cpu);

		for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++) {
			long v = take_delta(&p->vm_stat_diff[i]);

			if (v) {
				atomic_long_add(v, &zone->vm_stat[i]);
				global_zone_diff[i] += v;
			}
		}
	}
	for_each_online_pgdat(pgdat) {
		struct per_cpu_nodestat *p = node_pcp(pgdat, cpu);

		for (int i = 0; i < NR_VM_NODE_STAT_ITEMS; i++) {
			long v = take_delta(&p->vm_node_stat_diff[i]);

			if (v) {
				atomic_long_add(v, &pgdat->vm_stat[i]);
				global_node_diff[i] += v;
			}
		}
	}
	return fold_diff(global_zone_diff, global_node_diff);
}

int refresh_cpu_vm_stats(void)
{
	return fold_cpu_deltas(vmstat_cpu());
}

void cpu_vm_stats_fold(int cpu)
{
	fold_cpu_deltas(cpu);
}

void drain_zonestat(struct zone *zone, struct per_cpu_pageset *pset)
{
	for (int i = 0; i < NR_VM_ZONE_STAT_ITEMS; i++) {
		if (pset->vm_stat_diff[i]) {
			long v = pset->vm_stat_diff[i];

			pset->vm_stat_diff[i] = 0;
			atomic_long_add(v, &zone->vm_stat[i]);
			atomic_long_add(v, &vm_zone_stat[i]);
		}
	}
}

/* ---- Thresholds ----------------------------------------------------- */

/* Deltas are signed bytes: a threshold above 125 could overflow them. */
#define MAX_STAT_THRESHOLD 125

int calculate_pressure_threshold(struct zone *zone)
{
	/*
	 * Under reclaim the drift of all CPUs together must stay within the
	 * gap between the low and min watermarks.
	 */
	int watermark_distance = (int)(low_wmark_pages(zone) - min_wmark_pages(zone));
	int threshold = max(1, (int)(watermark_distance / num_online_cpus()));

	return min(MAX_STAT_THRESHOLD, threshold);
}

int calculate_normal_threshold(struct zone *zone)
{
	/* Zone size in 128 MiB units. */
	unsigned int mem = (unsigned int)(zone->managed_pages >> (27 - PAGE_SHIFT));
	int threshold = 2 * fls(num_online_cpus()) * (1 + fls(mem));

	return min(MAX_STAT_THRESHOLD, threshold);
}

void refresh_zone_stat_thresholds(void)
{
	struct pglist_data *pgdat;
	struct zone *zone;
	unsigned int cpu;

	/* The node threshold becomes the largest of its zones'. */
	for_each_online_pgdat(pgdat)
		for_each_online_cpu(cpu)
			node_pcp(pgdat, cpu)->stat_threshold = 0;

	for_each_populated_zone(zone) {
		struct pglist_data *zpgdat = zone->zone_pgdat;
		int threshold = calculate_normal_threshold(zone);

		for_each_online_cpu(cpu) {
			zone_pcp(zone, cpu)->stat_threshold = (s8)threshold;
			struct per_cpu_nodestat *np = node_pcp(zpgdat, cpu);
			np->stat_threshold = (s8)max((int)np->stat_threshold, threshold);
		}

		/*
		 * When the drift of all CPUs could hide a breach of the min
		 * watermark, watermark checks below this mark take exact counts.
		 */
		unsigned long tolerate_drift = low_wmark_pages(zone) - min_wmark_pages(zone);
		unsigned long max_drift = num_online_cpus() * (unsigned long)threshold;
		if (max_drift > tolerate_drift)
			zone->percpu_drift_mark = high_wmark_pages(zone) + max_drift;
	}
}

void set_pgdat_percpu_threshold(pg_data_t *pgdat, int (*calculate_pressure)(struct zone *))
{
	for (int i = 0; i < pgdat->nr_zones; i++) {
		struct zone *zone = &pgdat->node_zones[i];
		unsigned int cpu;

		if (!zone->percpu_drift_mark)
			continue;
		int threshold = calculate_pressure(zone);
		for_each_online_cpu(cpu)
			zone_pcp(zone, cpu)->stat_threshold = (s8)threshold;
	}
}

} /* extern "C" */
