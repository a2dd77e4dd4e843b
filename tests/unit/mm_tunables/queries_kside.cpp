// Kernel-side setters of the page-query and boot-allocator tests: the
// mapping word and map counts of a page, huge-pool membership, and whether
// the object allocator is up.
#include <norva/mm.h>

extern "C" {

void qx_set_mapping(struct page *page, unsigned long word)
{
	page->mapping = (struct address_space *)word;
}

void qx_set_mapcount(struct page *page, int v)
{
	atomic_set(&page->_mapcount, v);
}

void qx_set_compound_mapcount(struct page *head, int v)
{
	atomic_set(compound_mapcount_ptr(head), v);
}

void qx_set_huge(struct page *head)
{
	set_compound_page_dtor(head, HUGETLB_PAGE_DTOR);
}

/* The object allocator's answer; off unless a test turns it on. */
bool qx_slab_up;

bool slab_is_available(void)
{
	return qx_slab_up;
}

} /* extern "C" */
