// SPDX-License-Identifier: GPL-2.0
/*
 * Working-set detection. Each node's clock (lruvec.inactive_age) ticks on
 * every eviction and activation of a file page. An evicted page's slot
 * keeps a shadow entry holding the clock after its eviction; a refault's
 * distance is the clock's advance since, in 14 bits: when it is no more
 * than the active file list, the page would have stayed with that much
 * less active memory, so it comes back active. No memory cgroups exist
 * (the id field is 0) and there is one node (the node field has no bits).
 */
#include <norva/export.h>
#include <norva/init.h>
#include <norva/log2.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/vmstat.h>
#include <norva/workingset.h>

#define MEMCG_ID_SHIFT 16
#define EXCEPTIONAL_SHIFT 2
#define EXCEPTIONAL_ENTRY 2UL

extern "C" {
unsigned int workingset_bucket_order;
}

static void *pack_shadow(int memcgid, unsigned long eviction)
{
	eviction >>= workingset_bucket_order;
	eviction = (eviction << MEMCG_ID_SHIFT) | (unsigned long)(memcgid & 0xffff);
	eviction = (eviction << EXCEPTIONAL_SHIFT) | EXCEPTIONAL_ENTRY;
	return (void *)eviction;
}

static void unpack_shadow(void *shadow, int *memcgidp, unsigned long *evictionp)
{
	unsigned long entry = (unsigned long)shadow;

	entry >>= EXCEPTIONAL_SHIFT;
	*memcgidp = (int)(entry & 0xffff);
	entry >>= MEMCG_ID_SHIFT;
	*evictionp = entry << workingset_bucket_order;
}

extern "C" {

void *workingset_eviction(struct address_space *mapping, struct page *page)
{
	struct lruvec *lruvec = &page_pgdat(page)->lruvec;
	unsigned long eviction = (unsigned long)atomic_long_inc_return(&lruvec->inactive_age);

	return pack_shadow(0, eviction);
}

bool workingset_refault(void *shadow)
{
	struct pglist_data *pgdat = NODE_DATA(0);
	struct lruvec *lruvec = &pgdat->lruvec;
	unsigned long refault_distance, active_file, eviction, refault;
	unsigned long flags;
	int memcgid;
	long nr;

	unpack_shadow(shadow, &memcgid, &eviction);
	(void)memcgid; /* no memory cgroups: every shadow has id 0 */
	refault = (unsigned long)atomic_long_read(&lruvec->inactive_age);
	nr = (long)node_page_state(pgdat, NR_ACTIVE_FILE);
	active_file = nr > 0 ? (unsigned long)nr : 0;

	/* Unsigned, so a wrapped clock still gives the distance; 14 bits of it. */
	refault_distance = (refault - eviction) & WORKINGSET_DISTANCE_MASK;

	local_irq_save(flags);
	__mod_node_page_state(pgdat, WORKINGSET_REFAULT, 1);
	if (refault_distance <= active_file) {
		__mod_node_page_state(pgdat, WORKINGSET_ACTIVATE, 1);
		local_irq_restore(flags);
		return true;
	}
	local_irq_restore(flags);
	return false;
}

void workingset_activation(struct page *page)
{
	atomic_long_inc(&page_pgdat(page)->lruvec.inactive_age);
}

int workingset_init(void)
{
	unsigned int max_order = totalram_pages > 1 ? (unsigned int)fls_long(totalram_pages - 1) : 0;

	workingset_bucket_order = max_order > WORKINGSET_TIMESTAMP_BITS
					  ? max_order - WORKINGSET_TIMESTAMP_BITS
					  : 0;
	return 0;
}

} /* extern "C" */

device_initcall(workingset_init);
