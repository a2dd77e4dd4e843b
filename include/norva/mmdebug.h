/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Page-allocator debugging aids: the page dump printed by bad-page reports
 * and assertions, page poisoning of freed pages, the migration reason
 * names, and the (empty) per-node page-extension table.
 */
#ifndef _NORVA_MMDEBUG_H
#define _NORVA_MMDEBUG_H

#include <norva/compiler.h>
#include <norva/types.h>

struct page;
struct pglist_data;

/* One page-extension record: a flags word per page. */
struct page_ext {
	unsigned long flags;
};

/* A client of the page extensions (none exists). */
struct page_ext_operations {
	size_t offset;
	size_t size;
	bool (*need)(void);
	void (*init)(void);
};

/* Why pages were migrated (the migration trace events print the names). */
enum migrate_reason {
	MR_COMPACTION,
	MR_MEMORY_FAILURE,
	MR_MEMORY_HOTPLUG,
	MR_SYSCALL, /* also applies to cpusets */
	MR_MEMPOLICY_MBIND,
	MR_NUMA_MISPLACED,
	MR_CONTIG_RANGE,
	MR_TYPES
};

/* The fill byte of poisoned free pages. */
#define PAGE_POISON 0xaa

__BEGIN_DECLS
extern const char *migrate_reason_names[MR_TYPES];

/* Prints the descriptor at emergency/alert level, with reason when not NULL. */
void __dump_page(struct page *page, const char *reason);
void dump_page(struct page *page, const char *reason);

/* Whether "page_poison" switched poisoning of freed pages on. */
bool page_poisoning_enabled(void);
/* enable 0: fill the pages with PAGE_POISON (freeing); 1: being allocated. */
void kernel_poison_pages(struct page *page, int numpages, int enable);
/* Unmapping free pages from the kernel map: not done on this architecture. */
void __kernel_map_pages(struct page *page, int numpages, int enable);

/* The page's extension record: always NULL, no client needs extensions. */
struct page_ext *lookup_page_ext(const struct page *page);
void pgdat_page_ext_init(struct pglist_data *pgdat);
void page_ext_init_flatmem(void);
__END_DECLS

#define VM_BUG_ON_PAGE(cond, page)                      \
	do {                                            \
		if (unlikely(cond)) {                   \
			dump_page(page, "VM_BUG_ON_PAGE(" #cond ")"); \
			BUG();                          \
		}                                       \
	} while (0)

#endif /* _NORVA_MMDEBUG_H */
