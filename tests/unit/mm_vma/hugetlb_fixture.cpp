// Reservation maps and subpools in a host test: the kernel's own code,
// with the pool's reservation call standing for the size state (a count
// of global reservations and a pool size it may not exceed).
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>

#include "hugetlb_host.h"

extern "C" {

long fx_global_resv;
long fx_pool_pages = -1;

int hugetlb_acct_memory(struct hstate *h, long delta)
{
	if (delta > 0 && fx_pool_pages >= 0 && fx_global_resv + delta > fx_pool_pages)
		return -ENOMEM;
	fx_global_resv += delta;
	return 0;
}

static struct hstate fx_hstate;

/* The last reference of a map goes (the refcount library's checks are not needed here). */
bool refcount_dec_and_test_checked(refcount_t *r)
{
	return atomic_dec_and_test(&r->refs);
}

struct resv_map *fx_resv_alloc(void)
{
	return resv_map_alloc();
}

void fx_resv_put(struct resv_map *resv)
{
	kref_put(&resv->refs, resv_map_release);
}

int fx_regions(struct resv_map *resv, long *pairs, int max)
{
	struct file_region *rg;
	int n = 0;

	nv::guard<spinlock_t> g(&resv->lock);
	list_for_each_entry (rg, &resv->regions, link) {
		if (n < max) {
			pairs[2 * n] = rg->from;
			pairs[2 * n + 1] = rg->to;
		}
		n++;
	}
	return n;
}

long fx_region_cache_count(struct resv_map *resv)
{
	nv::guard<spinlock_t> g(&resv->lock);
	return resv->region_cache_count;
}

long fx_adds_in_progress(struct resv_map *resv)
{
	nv::guard<spinlock_t> g(&resv->lock);
	return resv->adds_in_progress;
}

struct hugepage_subpool *fx_subpool_new(long max_hpages, long min_hpages)
{
	return hugepage_new_subpool(&fx_hstate, max_hpages, min_hpages);
}

long fx_subpool_used(struct hugepage_subpool *spool)
{
	nv::guard<spinlock_t> g(&spool->lock);
	return spool->used_hpages;
}

long fx_subpool_rsv(struct hugepage_subpool *spool)
{
	nv::guard<spinlock_t> g(&spool->lock);
	return spool->rsv_hpages;
}

} /* extern "C" */
