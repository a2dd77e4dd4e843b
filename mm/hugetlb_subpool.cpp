// SPDX-License-Identifier: GPL-2.0
/*
 * Subpools: the page limits of one huge-page file-system instance, a
 * maximum of pages in use or reserved and a minimum kept reserved in the
 * global pool on the instance's behalf. Every function passes the count
 * through unchanged when there is no subpool.
 */
#include <norva/compiler.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>
#include <norva/slab.h>

/* Frees the subpool once the instance and every page have let go of it. */
static void free_subpool_if_unused(struct hugepage_subpool *spool)
{
	bool free;
	long min_hpages;

	{
		nv::guard<spinlock_t> g(&spool->lock);
		free = !spool->count && !spool->used_hpages;
		min_hpages = spool->min_hpages;
	}
	if (!free)
		return;
	/* Its minimum was held as global reservations: give them back. */
	if (min_hpages != -1)
		hugetlb_acct_memory(spool->hstate, -min_hpages);
	kfree(spool);
}

extern "C" {

struct hugepage_subpool *hugepage_new_subpool(struct hstate *h, long max_hpages, long min_hpages)
{
	struct hugepage_subpool *spool =
		(struct hugepage_subpool *)kzalloc(sizeof(*spool), GFP_KERNEL);

	if (!spool)
		return NULL;
	spin_lock_init(&spool->lock);
	spool->hstate = h;
	if (min_hpages != -1 && hugetlb_acct_memory(h, min_hpages)) {
		kfree(spool);
		return NULL;
	}
	nv::guard<spinlock_t> g(&spool->lock);
	spool->count = 1;
	spool->max_hpages = max_hpages;
	spool->min_hpages = min_hpages;
	spool->rsv_hpages = min_hpages;
	return spool;
}

void hugepage_put_subpool(struct hugepage_subpool *spool)
{
	{
		nv::guard<spinlock_t> g(&spool->lock);
		BUG_ON(!spool->count);
		spool->count--;
	}
	free_subpool_if_unused(spool);
}

long hugepage_subpool_get_pages(struct hugepage_subpool *spool, long delta)
{
	long ret = delta;

	if (!spool)
		return ret;
	nv::guard<spinlock_t> g(&spool->lock);
	if (spool->max_hpages != -1) {
		if (spool->used_hpages + delta > spool->max_hpages)
			return -ENOMEM;
		spool->used_hpages += delta;
	}
	if (spool->min_hpages != -1 && spool->rsv_hpages) {
		if (delta > spool->rsv_hpages) {
			ret = delta - spool->rsv_hpages;
			spool->rsv_hpages = 0;
		} else {
			ret = 0;
			spool->rsv_hpages -= delta;
		}
	}
	return ret;
}

long hugepage_subpool_put_pages(struct hugepage_subpool *spool, long delta)
{
	long ret = delta;

	if (!spool)
		return delta;
	{
		nv::guard<spinlock_t> g(&spool->lock);
		if (spool->max_hpages != -1)
			spool->used_hpages -= delta;
		if (spool->min_hpages != -1 && spool->used_hpages < spool->min_hpages) {
			if (spool->rsv_hpages + delta <= spool->min_hpages)
				ret = 0;
			else
				ret = spool->rsv_hpages + delta - spool->min_hpages;
			spool->rsv_hpages += delta;
			if (spool->rsv_hpages > spool->min_hpages)
				spool->rsv_hpages = spool->min_hpages;
		}
	}
	free_subpool_if_unused(spool);
	return ret;
}

} /* extern "C" */
