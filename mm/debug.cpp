// SPDX-License-Identifier: GPL-2.0
/*
 * The page dump, the migration reason names and the per-node page
 * extensions (which no client uses, so the table is never allocated).
 */
#include <norva/export.h>
#include <norva/hexdump.h>
#include <norva/mm.h>
#include <norva/mmdebug.h>
#include <norva/page-flags.h>
#include <norva/printk.h>

extern "C" {

const char *migrate_reason_names[MR_TYPES] = {
	"compaction", "memory_failure", "memory_hotplug", "syscall_or_cpuset",
	"mempolicy_mbind", "numa_misplaced", "cma",
};

/* Where a page lies in its file or anonymous space. */
static unsigned long dump_page_index(const struct page *page)
{
	if (PageTail(page)) {
		const struct page *head = compound_head(page);

		return head->index + (unsigned long)(page - head);
	}
	return page->index;
}

void __dump_page(struct page *page, const char *reason)
{
	/* A descriptor filled with ones was never initialised: trust nothing in it. */
	bool page_poisoned = page->flags == ~0UL;

	if (page_poisoned) {
		pr_emerg("page:%px is uninitialized and poisoned\n", page);
	} else {
		struct page *head = compound_head(page);
		int mapcount;

		if (PageSlab(head))
			mapcount = 0;
		else if (PageCompound(page))
			mapcount = __page_mapcount(page);
		else
			mapcount = atomic_read(&page->_mapcount) + 1;

		pr_emerg("page:%px count:%d mapcount:%d mapping:%px index:%#lx", page,
			 page_ref_count(page), mapcount, page->mapping, dump_page_index(page));
		if (PageCompound(page))
			pr_cont(" compound_mapcount: %d", atomic_read(compound_mapcount_ptr(head)) + 1);
		pr_cont("\n");
		pr_emerg("flags: %#lx(%pGp)\n", page->flags, &page->flags);
	}

	print_hex_dump(KERN_ALERT, "raw: ", DUMP_PREFIX_NONE, 32, sizeof(unsigned long), page,
		       sizeof(struct page), false);
	if (reason)
		pr_alert("page dumped because: %s\n", reason);
	if (!page_poisoned && page->mem_cgroup)
		pr_alert("page->mem_cgroup:%px\n", page->mem_cgroup);
}

void dump_page(struct page *page, const char *reason)
{
	__dump_page(page, reason);
}
EXPORT_SYMBOL(dump_page);

struct page_ext *lookup_page_ext(const struct page *page)
{
	struct page_ext *base = NODE_DATA(page_to_nid(page))->node_page_ext;

	if (!base)
		return NULL;
	unsigned long index = page_to_pfn(page) -
			      (NODE_DATA(0)->node_start_pfn & ~(MAX_ORDER_NR_PAGES - 1));
	return base + index;
}

void pgdat_page_ext_init(struct pglist_data *pgdat)
{
	pgdat->node_page_ext = NULL;
}

/* No client needs extensions: nothing is allocated. */
void page_ext_init_flatmem(void)
{
}

} /* extern "C" */
