// SPDX-License-Identifier: GPL-2.0
/*
 * Page-mapping queries: the owner a page's mapping word names, whether a
 * page is mapped, huge-pool membership and map counts.
 */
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

struct address_space *page_mapping(struct page *page)
{
	unsigned long mapping;

	page = compound_head(page);
	/* A slab page's mapping word is its cache. */
	if (unlikely(PageSlab(page)))
		return NULL;
	/*
	 * A swap-cache page belongs to the swap space of its entry; there are
	 * no swap areas (nor their spaces) yet, so no page is in the swap cache.
	 */
	if (unlikely(PageSwapCache(page)))
		return NULL;
	mapping = (unsigned long)page->mapping;
	if (mapping & PAGE_MAPPING_ANON)
		return NULL;
	return (struct address_space *)(mapping & ~PAGE_MAPPING_FLAGS);
}
EXPORT_SYMBOL(page_mapping);

struct address_space *page_mapping_file(struct page *page)
{
	if (unlikely(PageSwapCache(page)))
		return NULL;
	return page_mapping(page);
}

void *page_rmapping(struct page *page)
{
	page = compound_head(page);
	return (void *)((unsigned long)page->mapping & ~PAGE_MAPPING_FLAGS);
}

struct anon_vma *page_anon_vma(struct page *page)
{
	unsigned long mapping;

	page = compound_head(page);
	mapping = (unsigned long)page->mapping;
	if ((mapping & PAGE_MAPPING_FLAGS) != PAGE_MAPPING_ANON)
		return NULL;
	return (struct anon_vma *)(mapping & ~PAGE_MAPPING_FLAGS);
}

bool page_mapped(struct page *page)
{
	if (likely(!PageCompound(page)))
		return atomic_read(&page->_mapcount) >= 0;
	page = compound_head(page);
	if (atomic_read(compound_mapcount_ptr(page)) >= 0)
		return true;
	if (PageHuge(page))
		return false;
	for (unsigned long i = 0; i < (1UL << compound_order(page)); i++)
		if (atomic_read(&page[i]._mapcount) >= 0)
			return true;
	return false;
}
EXPORT_SYMBOL(page_mapped);

} /* extern "C" */
