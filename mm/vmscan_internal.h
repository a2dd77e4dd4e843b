/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Reclaim's internals shared by the mm/vmscan_*.cpp files: one reclaim
 * request (scan_control), the scan-balance policy, list scanning and the
 * per-page decisions. One memory node and no memory cgroups: the node's
 * own lruvec is every lruvec, and a cgroup pointer is always none.
 */
#ifndef _MM_VMSCAN_INTERNAL_H
#define _MM_VMSCAN_INTERNAL_H

#include <norva/gfp.h>
#include <norva/list.h>
#include <norva/mmzone.h>
#include <norva/cpumask.h>
#include <norva/swap.h>
#include <norva/types.h>
#include <norva/wait.h>

struct mem_cgroup;

/* Priorities run from 12 down to 0; at p a list of n pages is scanned by n >> p. */
#define RECLAIM_START_PRIORITY 12
/* Pages taken from one list in one isolation step. */
#define RECLAIM_BATCH_PAGES 32UL

/* One reclaim request and its running results. */
struct scan_control {
	unsigned long nr_to_reclaim;
	nodemask_t *nodemask;
	struct mem_cgroup *target_mem_cgroup; /* none: global reclaim */
	unsigned int may_writepage : 1;
	unsigned int may_unmap : 1;
	unsigned int may_swap : 1;
	unsigned int memcg_low_reclaim : 1;
	unsigned int memcg_low_skipped : 1;
	unsigned int hibernation_mode : 1;
	unsigned int compaction_ready : 1;
	s8 order;
	s8 priority;
	s8 reclaim_idx;
	gfp_t gfp_mask;
	unsigned long nr_scanned;
	unsigned long nr_reclaimed;
	struct {
		unsigned int dirty;
		unsigned int unqueued_dirty;
		unsigned int congested;
		unsigned int writeback;
		unsigned int immediate;
		unsigned int file_taken;
		unsigned int taken;
	} nr; /* cleared at the start of every shrink_node cycle */
};

/* What shrink_page_list found in a batch. */
struct reclaim_stat {
	unsigned int nr_dirty;
	unsigned int nr_unqueued_dirty;
	unsigned int nr_congested;
	unsigned int nr_writeback;
	unsigned int nr_immediate;
	unsigned int nr_activate;
	unsigned int nr_ref_keep;
	unsigned int nr_unmap_fail;
};

/* How get_scan_count splits the scan between anonymous and file lists. */
enum scan_balance {
	SCAN_EQUAL,
	SCAN_FRACT,
	SCAN_ANON,
	SCAN_FILE,
};

/* Isolation modes of isolate_lru_pages. */
typedef unsigned int isolate_mode_t;
#define ISOLATE_MODE_UNMAPPED 0x2u
#define ISOLATE_MODE_ASYNC 0x4u
#define ISOLATE_MODE_UNEVICTABLE 0x8u

/* The asynchronous (write) direction of congestion_wait and wait_iff_congested. */
#define RECLAIM_WAIT_ASYNC 0

/* Flags of the vmscan trace events. */
#define RECLAIM_WB_ANON 0x0001
#define RECLAIM_WB_FILE 0x0002
#define RECLAIM_WB_SYNC 0x0004
#define RECLAIM_WB_ASYNC 0x0008

/* Global reclaim: no cgroup target. */
static inline bool global_reclaim(const struct scan_control *sc)
{
	return !sc->target_mem_cgroup;
}

/* Without cgroups every reclaim is global, hence sane. */
static inline bool sane_reclaim(const struct scan_control *sc)
{
	return true;
}

__BEGIN_DECLS
/* The node's kswapd sleeps on kswapd_wait; throttled direct reclaimers on pfmemalloc_wait. */
extern wait_queue_head_t kswapd_wait;
extern wait_queue_head_t pfmemalloc_wait;

bool current_is_kswapd(void);

/* Policy (vmscan_policy.cpp). */
unsigned long lruvec_lru_size(struct lruvec *lruvec, enum lru_list lru, int zone_idx);
bool inactive_list_is_low(struct lruvec *lruvec, bool file, struct scan_control *sc, bool trace);
void get_scan_count(struct lruvec *lruvec, struct mem_cgroup *memcg, struct scan_control *sc,
		    unsigned long *nr, unsigned long *lru_pages);
void snapshot_refaults(struct mem_cgroup *root, struct pglist_data *pgdat);

/* One pass over a node (vmscan_node.cpp). */
void shrink_node_memcg(struct pglist_data *pgdat, struct mem_cgroup *memcg,
		       struct scan_control *sc, unsigned long *lru_pages);
bool shrink_node(struct pglist_data *pgdat, struct scan_control *sc);

/* List scans (vmscan_lru.cpp); isolate_lru_pages needs the node's lru_lock. */
unsigned long isolate_lru_pages(unsigned long nr_to_scan, struct lruvec *lruvec,
				struct list_head *dst, unsigned long *nr_scanned,
				struct scan_control *sc, isolate_mode_t mode, enum lru_list lru);
int __isolate_lru_page(struct page *page, isolate_mode_t mode);
unsigned long shrink_inactive_list(unsigned long nr_to_scan, struct lruvec *lruvec,
				   struct scan_control *sc, enum lru_list lru);
void shrink_active_list(unsigned long nr_to_scan, struct lruvec *lruvec, struct scan_control *sc,
			enum lru_list lru);

/* Per-page decisions on an isolated batch (vmscan_pagelist.cpp). */
unsigned long shrink_page_list(struct list_head *page_list, struct pglist_data *pgdat,
			       struct scan_control *sc, struct reclaim_stat *stat,
			       bool force_reclaim);

/* Balance tests shared by kswapd and direct reclaim (vmscan_kswapd.cpp). */
bool pgdat_balanced(struct pglist_data *pgdat, int order, int classzone_idx);
bool allow_direct_reclaim(struct pglist_data *pgdat);
__END_DECLS

#endif /* _MM_VMSCAN_INTERNAL_H */
