// SPDX-License-Identifier: GPL-2.0
/* Page-mapping queries of compound pages: huge-pool membership and map counts. */
#include <norva/export.h>
#include <norva/mm.h>
#include <norva/page-flags.h>

extern "C" {

/* A page of the huge-page pools: part of a compound page with the hugetlb destructor. */
int PageHuge(struct page *page)
{
	struct page *head = compound_head(page);

	return PageHead(head) && head[1].compound_dtor == HUGETLB_PAGE_DTOR;
}
EXPORT_SYMBOL_GPL(PageHuge);

int __page_mapcount(struct page *page)
{
	int ret = atomic_read(&page->_mapcount) + 1;

	/* Only anonymous and huge-pool pages are mapped as a whole block. */
	if (!PageAnon(page) && !PageHuge(page))
		return ret;
	struct page *head = compound_head(page);
	ret += atomic_read(compound_mapcount_ptr(head)) + 1;
	if (PageDoubleMap(head))
		ret--;
	return ret;
}
EXPORT_SYMBOL_GPL(__page_mapcount);

} /* extern "C" */
