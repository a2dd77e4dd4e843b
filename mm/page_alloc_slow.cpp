// SPDX-License-Identifier: GPL-2.0
/*
 * The allocation slow path: when no zone is above its low watermark, wake
 * kswapd, retry at the min watermark, let reclaimers and OOM victims into
 * the reserves, reclaim directly, retry while everything reclaimable would
 * still satisfy the request, and call the OOM killer as the last resort.
 * __GFP_NOFAIL requests that may sleep never fail. There is no compaction:
 * high-order requests rely on reclaim alone.
 */
#include <norva/backing-dev.h>
#include <norva/bug.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/oom.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/rt.h>
#include <norva/sched/signal.h>
#include <norva/swap.h>
#include <norva/vmstat.h>

#include "internal.h"

/* Reclaim rounds without progress before the OOM killer is called. */
#define MAX_RECLAIM_RETRIES 16

static unsigned int gfp_to_alloc_flags(gfp_t gfp_mask, int migratetype)
{
	unsigned int alloc_flags = PGA_WMARK_MIN | PGA_CPUSET;

	alloc_flags |= (gfp_mask & __GFP_HIGH);
	if (gfp_mask & __GFP_ATOMIC) {
		if (!(gfp_mask & __GFP_NOMEMALLOC))
			alloc_flags |= PGA_HARDER;
		alloc_flags &= ~PGA_CPUSET;
	} else if (unlikely(rt_task(current)) && !in_interrupt()) {
		alloc_flags |= PGA_HARDER;
	}
	if (migratetype == MIGRATE_MOVABLE)
		alloc_flags |= PGA_CMA;
	return alloc_flags;
}

/* The reserve access the request has: none, all (reclaimers) or part (OOM victims). */
static unsigned int __gfp_pfmemalloc_flags(gfp_t gfp_mask)
{
	if (unlikely(gfp_mask & __GFP_NOMEMALLOC))
		return 0;
	if (gfp_mask & __GFP_MEMALLOC)
		return PGA_NO_WATERMARKS;
	if (in_serving_softirq() && (current->flags & PF_MEMALLOC))
		return PGA_NO_WATERMARKS;
	if (!in_interrupt()) {
		if (current->flags & PF_MEMALLOC)
			return PGA_NO_WATERMARKS;
		if (tsk_is_oom_victim(current))
			return PGA_OOM;
	}
	return 0;
}

static void wake_all_kswapds(unsigned int order, gfp_t gfp_mask, const struct alloc_context *ac)
{
	struct zoneref *z;
	struct zone *zone;
	struct pglist_data *last_pgdat = nullptr;

	for_each_zone_zonelist_nodemask(zone, z, ac->zonelist, ac->high_zoneidx, ac->nodemask) {
		if (last_pgdat != zone->zone_pgdat)
			wakeup_kswapd(zone, gfp_mask, (int)order, ac->high_zoneidx);
		last_pgdat = zone->zone_pgdat;
	}
}

static DEFINE_RATELIMIT_STATE(nopage_rs, 5 * HZ, 10);

static void warn_alloc(gfp_t gfp_mask, nodemask_t *nodemask, unsigned int order)
{
	if ((gfp_mask & __GFP_NOWARN) || !__ratelimit(&nopage_rs))
		return;
	pr_warn("%s: page allocation failure: order:%u, mode:%#x(%pGg), nodemask=(null)\n",
		current->comm, order, gfp_mask, &gfp_mask);
	dump_stack();
	show_mem(1, nodemask);
}

static struct page *__alloc_pages_direct_reclaim(gfp_t gfp_mask, unsigned int order,
						 unsigned int alloc_flags,
						 const struct alloc_context *ac,
						 unsigned long *did_some_progress)
{
	struct reclaim_state reclaim_state = {};
	unsigned int noreclaim_flag;
	struct page *page;
	bool drained = false;

	cond_resched();
	noreclaim_flag = current->flags & PF_MEMALLOC;
	current->flags |= PF_MEMALLOC;
	current->reclaim_state = &reclaim_state;
	*did_some_progress = try_to_free_pages(ac->zonelist, (int)order, gfp_mask, ac->nodemask);
	current->reclaim_state = nullptr;
	current->flags = (current->flags & ~PF_MEMALLOC) | noreclaim_flag;
	cond_resched();

	if (unlikely(!*did_some_progress))
		return nullptr;
retry:
	page = get_page_from_freelist(gfp_mask, order, (int)alloc_flags, ac);
	/* Freed pages may sit in the high-atomic reserve or on other CPUs' lists. */
	if (!page && !drained) {
		unreserve_highatomic_pageblock(ac, false);
		drain_all_pages(nullptr);
		drained = true;
		goto retry;
	}
	return page;
}

/* Retry while reclaiming everything reclaimable would let the request pass the min watermark. */
static bool should_reclaim_retry(gfp_t gfp_mask, unsigned int order, struct alloc_context *ac,
				 unsigned int alloc_flags, bool did_some_progress,
				 int *no_progress_loops)
{
	struct zoneref *z;
	struct zone *zone;

	if (did_some_progress && order <= PAGE_ALLOC_COSTLY_ORDER)
		*no_progress_loops = 0;
	else
		(*no_progress_loops)++;
	if (*no_progress_loops > MAX_RECLAIM_RETRIES)
		return unreserve_highatomic_pageblock(ac, true);

	for_each_zone_zonelist_nodemask(zone, z, ac->zonelist, ac->high_zoneidx, ac->nodemask) {
		unsigned long reclaimable = zone_reclaimable_pages(zone);
		unsigned long available = reclaimable + zone_page_state_snapshot(zone, NR_FREE_PAGES);

		if (!__zone_watermark_ok(zone, order, zone->watermark[WMARK_MIN],
					 zonelist_zone_idx(ac->preferred_zoneref), alloc_flags,
					 (long)available))
			continue;
		if (!did_some_progress &&
		    2 * zone_page_state_snapshot(zone, NR_ZONE_WRITE_PENDING) > reclaimable) {
			congestion_wait(0, HZ / 10);
			return true;
		}
		if (current->flags & PF_WQ_WORKER)
			schedule_timeout_uninterruptible(1);
		else
			cond_resched();
		return true;
	}
	return false;
}

static struct page *__alloc_pages_may_oom(gfp_t gfp_mask, unsigned int order,
					  const struct alloc_context *ac,
					  unsigned long *did_some_progress)
{
	struct oom_control oc = {
		.zonelist = ac->zonelist,
		.nodemask = ac->nodemask,
		.memcg = nullptr,
		.gfp_mask = gfp_mask,
		.order = (int)order,
	};
	struct page *page;

	*did_some_progress = 0;
	if (!mutex_trylock(&oom_lock)) {
		/* Someone else is killing: count it as progress and come back. */
		*did_some_progress = 1;
		schedule_timeout_uninterruptible(1);
		return nullptr;
	}

	/* Memory a parallel kill freed; fails while the pressure lasts. */
	page = get_page_from_freelist((gfp_mask | __GFP_HARDWALL) & ~__GFP_DIRECT_RECLAIM, order,
				      PGA_WMARK_HIGH | PGA_CPUSET, ac);
	if (page)
		goto out;
	if (current->flags & PF_DUMPCORE)
		goto out;
	if (order > PAGE_ALLOC_COSTLY_ORDER)
		goto out;
	if (gfp_mask & (__GFP_RETRY_MAYFAIL | __GFP_THISNODE))
		goto out;
	if (ac->high_zoneidx < ZONE_NORMAL)
		goto out;

	if (out_of_memory(&oc) || WARN_ON_ONCE(gfp_mask & __GFP_NOFAIL)) {
		*did_some_progress = 1;
		if (gfp_mask & __GFP_NOFAIL) {
			page = get_page_from_freelist(gfp_mask, order,
						      PGA_NO_WATERMARKS | PGA_CPUSET, ac);
			if (!page)
				page = get_page_from_freelist(gfp_mask, order, PGA_NO_WATERMARKS, ac);
		}
	}
out:
	mutex_unlock(&oom_lock);
	return page;
}

struct page *__alloc_pages_slowpath(gfp_t gfp_mask, unsigned int order, struct alloc_context *ac)
{
	bool can_direct_reclaim = gfp_mask & __GFP_DIRECT_RECLAIM;
	struct page *page = nullptr;
	unsigned int alloc_flags;
	unsigned long did_some_progress;
	int no_progress_loops = 0;
	unsigned int reserve_flags;

	if (WARN_ON_ONCE((gfp_mask & (__GFP_ATOMIC | __GFP_DIRECT_RECLAIM)) ==
			 (__GFP_ATOMIC | __GFP_DIRECT_RECLAIM)))
		gfp_mask &= ~__GFP_ATOMIC;

	alloc_flags = gfp_to_alloc_flags(gfp_mask, ac->migratetype);
	ac->preferred_zoneref = first_zones_zonelist(ac->zonelist, ac->high_zoneidx, ac->nodemask);
	if (!ac->preferred_zoneref->zone)
		goto nopage;

	if (gfp_mask & __GFP_KSWAPD_RECLAIM)
		wake_all_kswapds(order, gfp_mask, ac);
	page = get_page_from_freelist(gfp_mask, order, (int)alloc_flags, ac);
	if (page)
		return page;

retry:
	if (gfp_mask & __GFP_KSWAPD_RECLAIM)
		wake_all_kswapds(order, gfp_mask, ac);
	reserve_flags = __gfp_pfmemalloc_flags(gfp_mask);
	if (reserve_flags)
		alloc_flags = reserve_flags;
	if (!(alloc_flags & PGA_CPUSET) || reserve_flags) {
		ac->nodemask = nullptr;
		ac->preferred_zoneref =
			first_zones_zonelist(ac->zonelist, ac->high_zoneidx, ac->nodemask);
	}
	page = get_page_from_freelist(gfp_mask, order, (int)alloc_flags, ac);
	if (page)
		return page;

	if (!can_direct_reclaim)
		goto nopage;
	/* A reclaimer that runs short does not recurse into reclaim. */
	if (current->flags & PF_MEMALLOC)
		goto nopage;

	page = __alloc_pages_direct_reclaim(gfp_mask, order, alloc_flags, ac, &did_some_progress);
	if (page)
		return page;

	if (gfp_mask & __GFP_NORETRY)
		goto nopage;
	if (order > PAGE_ALLOC_COSTLY_ORDER && !(gfp_mask & __GFP_RETRY_MAYFAIL))
		goto nopage;

	if (should_reclaim_retry(gfp_mask, order, ac, alloc_flags, did_some_progress > 0,
				 &no_progress_loops))
		goto retry;

	page = __alloc_pages_may_oom(gfp_mask, order, ac, &did_some_progress);
	if (page)
		return page;
	/* A victim that still fails has reserves enough to exit: do not loop on it. */
	if (tsk_is_oom_victim(current) &&
	    (alloc_flags == PGA_OOM || (gfp_mask & __GFP_NOMEMALLOC)))
		goto nopage;
	if (did_some_progress) {
		no_progress_loops = 0;
		goto retry;
	}

nopage:
	if (gfp_mask & __GFP_NOFAIL) {
		if (WARN_ON_ONCE(!can_direct_reclaim))
			goto fail;
		WARN_ON_ONCE(current->flags & PF_MEMALLOC);
		WARN_ON_ONCE(order > PAGE_ALLOC_COSTLY_ORDER);
		page = get_page_from_freelist(gfp_mask, order, PGA_HARDER | PGA_CPUSET, ac);
		if (!page)
			page = get_page_from_freelist(gfp_mask, order, PGA_HARDER, ac);
		if (page)
			return page;
		cond_resched();
		goto retry;
	}
fail:
	warn_alloc(gfp_mask, ac->nodemask, order);
	return page;
}
