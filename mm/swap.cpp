// SPDX-License-Identifier: GPL-2.0
/*
 * Releasing pages whose last reference is dropped. The LRU lists and the
 * memory cgroups do not exist yet, so a released page is on no LRU list
 * and charged to no cgroup: only the freeing is left.
 */
#include <norva/export.h>
#include <norva/mm.h>

extern "C" {

void __put_page(struct page *page)
{
	if (unlikely(PageCompound(page))) {
		/* A compound page goes through its destructor (set by its owner). */
		compound_page_dtor *dtor = get_compound_page_dtor(page);

		dtor(page);
		return;
	}
	free_unref_page(page);
}
EXPORT_SYMBOL(__put_page);

} /* extern "C" */
