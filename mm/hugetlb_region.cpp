// SPDX-License-Identifier: GPL-2.0
/*
 * Reservation maps: sorted, non-overlapping ranges of huge-page indices.
 * region_chg counts what a range still lacks and sets aside a descriptor,
 * so that the region_add that follows it never allocates; region_del may
 * split a range and so may need a descriptor of its own.
 */
#include <norva/compiler.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>
#include <norva/limits.h>
#include <norva/slab.h>

extern "C" {

struct resv_map *resv_map_alloc(void)
{
	struct resv_map *resv_map = (struct resv_map *)kmalloc(sizeof(*resv_map), GFP_KERNEL);
	struct file_region *rg = (struct file_region *)kmalloc(sizeof(*rg), GFP_KERNEL);

	if (!resv_map || !rg) {
		kfree(resv_map);
		kfree(rg);
		return NULL;
	}
	kref_init(&resv_map->refs);
	spin_lock_init(&resv_map->lock);
	nv::guard<spinlock_t> g(&resv_map->lock);
	INIT_LIST_HEAD(&resv_map->regions);
	resv_map->adds_in_progress = 0;
	INIT_LIST_HEAD(&resv_map->region_cache);
	list_add(&rg->link, &resv_map->region_cache);
	resv_map->region_cache_count = 1;
	return resv_map;
}

void resv_map_release(struct kref *ref)
{
	struct resv_map *resv_map = container_of(ref, struct resv_map, refs);
	struct file_region *rg, *trg;

	region_del(resv_map, 0, LONG_MAX);
	{
		nv::guard<spinlock_t> g(&resv_map->lock);
		list_for_each_entry_safe (rg, trg, &resv_map->region_cache, link) {
			list_del(&rg->link);
			kfree(rg);
		}
	}
	kfree(resv_map);
}

long region_chg(struct resv_map *resv, long f, long t)
{
	struct list_head *head = &resv->regions;
	struct file_region *rg = NULL, *trg, *nrg = NULL;
	long chg = 0;

retry:
	spin_lock(&resv->lock);
retry_locked:
	resv->adds_in_progress++;
	/* One spare descriptor per add in progress, so region_add never allocates. */
	if (resv->adds_in_progress > resv->region_cache_count) {
		struct file_region *trg2;

		resv->adds_in_progress--;
		spin_unlock(&resv->lock);
		trg2 = (struct file_region *)kmalloc(sizeof(*trg2), GFP_KERNEL);
		if (!trg2) {
			kfree(nrg);
			return -ENOMEM;
		}
		spin_lock(&resv->lock);
		list_add(&trg2->link, &resv->region_cache);
		resv->region_cache_count++;
		goto retry_locked;
	}

	rg = NULL;
	list_for_each_entry (trg, head, link)
		if (f <= trg->to) {
			rg = trg;
			break;
		}

	if (!rg || t < rg->from) {
		/* A new region: link a placeholder [f, f) where it will go. */
		if (!nrg) {
			resv->adds_in_progress--;
			spin_unlock(&resv->lock);
			nrg = (struct file_region *)kmalloc(sizeof(*nrg), GFP_KERNEL);
			if (!nrg)
				return -ENOMEM;
			nrg->from = f;
			nrg->to = f;
			INIT_LIST_HEAD(&nrg->link);
			goto retry;
		}
		list_add(&nrg->link, rg ? rg->link.prev : head->prev);
		chg = t - f;
		spin_unlock(&resv->lock);
		return chg;
	}

	if (f > rg->from)
		f = rg->from;
	chg = t - f;
	list_for_each_entry_from(rg, head, link) {
		if (rg->from > t)
			break;
		if (rg->to > t) {
			chg += rg->to - t;
			t = rg->to;
		}
		chg -= rg->to - rg->from;
	}
	spin_unlock(&resv->lock);
	kfree(nrg);
	return chg;
}

long region_add(struct resv_map *resv, long f, long t)
{
	struct list_head *head = &resv->regions;
	struct file_region *rg = NULL, *nrg, *trg;
	long add = 0;

	nv::guard<spinlock_t> g(&resv->lock);
	list_for_each_entry (trg, head, link)
		if (f <= trg->to) {
			rg = trg;
			break;
		}

	if (!rg || t < rg->from) {
		/* A concurrent region_del took the placeholder: a cached descriptor stands in. */
		nrg = list_first_entry(&resv->region_cache, struct file_region, link);
		list_del(&nrg->link);
		resv->region_cache_count--;
		nrg->from = f;
		nrg->to = t;
		list_add(&nrg->link, rg ? rg->link.prev : head->prev);
		add += t - f;
		resv->adds_in_progress--;
		return add;
	}

	if (f > rg->from)
		f = rg->from;
	nrg = rg;
	if (nrg->to > t)
		t = nrg->to;
	rg = list_next_entry(nrg, link);
	while (&rg->link != head && rg->from <= t) {
		struct file_region *next = list_next_entry(rg, link);

		if (rg->to > t)
			t = rg->to;
		/* The absorbed region was counted before; take it out again. */
		add -= rg->to - rg->from;
		list_del(&rg->link);
		kfree(rg);
		rg = next;
	}
	add += (nrg->from - f);
	add += t - nrg->to;
	nrg->from = f;
	nrg->to = t;
	resv->adds_in_progress--;
	return add;
}

void region_abort(struct resv_map *resv, long f, long t)
{
	nv::guard<spinlock_t> g(&resv->lock);
	BUG_ON(!resv->region_cache_count);
	resv->adds_in_progress--;
}

long region_del(struct resv_map *resv, long f, long t)
{
	struct list_head *head = &resv->regions;
	struct file_region *rg, *trg;
	struct file_region *nrg = NULL;
	long del = 0;

retry:
	spin_lock(&resv->lock);
	list_for_each_entry_safe (rg, trg, head, link) {
		/* An empty placeholder at exactly f is removed; others ending before f stay. */
		if (rg->to <= f && (rg->to != rg->from || rg->to != f))
			continue;
		if (rg->from >= t)
			break;

		if (f > rg->from && t < rg->to) {
			/* The range lies strictly inside: split the region. */
			if (!nrg && resv->region_cache_count > resv->adds_in_progress) {
				nrg = list_first_entry(&resv->region_cache, struct file_region, link);
				list_del(&nrg->link);
				resv->region_cache_count--;
			}
			if (!nrg) {
				spin_unlock(&resv->lock);
				nrg = (struct file_region *)kmalloc(sizeof(*nrg), GFP_KERNEL);
				if (!nrg)
					return -ENOMEM;
				goto retry;
			}
			del += t - f;
			nrg->from = t;
			nrg->to = rg->to;
			INIT_LIST_HEAD(&nrg->link);
			rg->to = f;
			list_add(&nrg->link, &rg->link);
			nrg = NULL;
			break;
		}

		if (f <= rg->from && t >= rg->to) {
			del += rg->to - rg->from;
			list_del(&rg->link);
			kfree(rg);
			continue;
		}

		if (f <= rg->from) {
			del += t - rg->from;
			rg->from = t;
		} else {
			del += rg->to - f;
			rg->to = f;
		}
	}
	spin_unlock(&resv->lock);
	kfree(nrg);
	return del;
}

long region_count(struct resv_map *resv, long f, long t)
{
	struct file_region *rg;
	long chg = 0;

	nv::guard<spinlock_t> g(&resv->lock);
	list_for_each_entry (rg, &resv->regions, link) {
		long seg_from, seg_to;

		if (rg->to <= f)
			continue;
		if (rg->from >= t)
			break;
		seg_from = rg->from > f ? rg->from : f;
		seg_to = rg->to < t ? rg->to : t;
		chg += seg_to - seg_from;
	}
	return chg;
}

} /* extern "C" */
