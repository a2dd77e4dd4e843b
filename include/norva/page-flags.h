/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Page flags (bits 0-20 of page->flags), the page types kept in
 * page->page_type, compound-page tests and the mapping-type bits.
 *
 * For each flag X: PageX(page) tests it, SetPageX/ClearPageX change it
 * atomically, __SetPageX/__ClearPageX without atomicity (only while no other
 * CPU can see the page), TestSetPageX/TestClearPageX return the old state.
 */
#ifndef _NORVA_PAGE_FLAGS_H
#define _NORVA_PAGE_FLAGS_H

#include <norva/bitops.h>
#include <norva/compiler.h>
#include <norva/mm_types.h>
#include <norva/types.h>

enum pageflags {
	PG_locked,	    /* 0: page is locked; the slab lock of a slab */
	PG_error,	    /* 1 */
	PG_referenced,	    /* 2 */
	PG_uptodate,	    /* 3 */
	PG_dirty,	    /* 4 */
	PG_lru,		    /* 5: on an LRU list */
	PG_active,	    /* 6 */
	PG_waiters,	    /* 7: tasks wait on the page lock */
	PG_slab,	    /* 8: a slab page */
	PG_owner_priv_1,    /* 9: owner's use */
	PG_arch_1,	    /* 10 */
	PG_reserved,	    /* 11: never given to the allocator */
	PG_private,	    /* 12: private holds data */
	PG_private_2,	    /* 13 */
	PG_writeback,	    /* 14 */
	PG_head,	    /* 15: head of a compound page */
	PG_mappedtodisk,    /* 16 */
	PG_reclaim,	    /* 17 */
	PG_swapbacked,	    /* 18 */
	PG_unevictable,	    /* 19 */
	PG_mlocked,	    /* 20 */
	__NR_PAGEFLAGS,

	PG_checked = PG_owner_priv_1,
	PG_swapcache = PG_owner_priv_1,
	PG_pinned = PG_owner_priv_1,
	PG_foreign = PG_owner_priv_1,
	PG_fscache = PG_private_2,
	PG_double_map = PG_private_2,
	PG_slob_free = PG_private,
	PG_isolated = PG_reclaim,
	PG_savepinned = PG_dirty,
};

static_assert(__NR_PAGEFLAGS == 21);

/* Flags that must be clear when a page is freed, and when it is handed out. */
#define PAGE_FLAGS_CHECK_AT_FREE                                                               \
	((1UL << PG_lru) | (1UL << PG_locked) | (1UL << PG_private) | (1UL << PG_private_2) |   \
	 (1UL << PG_writeback) | (1UL << PG_reserved) | (1UL << PG_slab) | (1UL << PG_active) | \
	 (1UL << PG_unevictable) | (1UL << PG_mlocked))
#define PAGE_FLAGS_CHECK_AT_PREP ((1UL << __NR_PAGEFLAGS) - 1)

static_assert(PAGE_FLAGS_CHECK_AT_FREE == 0x187961UL && PAGE_FLAGS_CHECK_AT_PREP == 0x1fffffUL);

/* A tail page's compound_head is the head's address + 1. */
static inline struct page *compound_head(const struct page *page)
{
	unsigned long head = READ_ONCE(page->compound_head);

	if (unlikely(head & 1))
		return (struct page *)(head - 1);
	return (struct page *)page;
}

static __always_inline int PageTail(const struct page *page)
{
	return READ_ONCE(page->compound_head) & 1;
}

static __always_inline int PageCompound(const struct page *page)
{
	return test_bit(PG_head, &page->flags) || PageTail(page);
}

static __always_inline void set_compound_head(struct page *page, struct page *head)
{
	WRITE_ONCE(page->compound_head, (unsigned long)head + 1);
}

static __always_inline void clear_compound_head(struct page *page)
{
	WRITE_ONCE(page->compound_head, 0UL);
}

#define PAGEFLAG_TEST(uname, lname)                                                            \
	static __always_inline int Page##uname(const struct page *page)                        \
	{                                                                                      \
		return test_bit(PG_##lname, &page->flags);                                     \
	}
#define PAGEFLAG_SET(uname, lname)                                                             \
	static __always_inline void SetPage##uname(struct page *page)                          \
	{                                                                                      \
		set_bit(PG_##lname, &page->flags);                                             \
	}                                                                                      \
	static __always_inline void ClearPage##uname(struct page *page)                        \
	{                                                                                      \
		clear_bit(PG_##lname, &page->flags);                                           \
	}
#define __PAGEFLAG_SET(uname, lname)                                                           \
	static __always_inline void __SetPage##uname(struct page *page)                        \
	{                                                                                      \
		__set_bit(PG_##lname, &page->flags);                                           \
	}                                                                                      \
	static __always_inline void __ClearPage##uname(struct page *page)                      \
	{                                                                                      \
		__clear_bit(PG_##lname, &page->flags);                                         \
	}
#define TESTSCFLAG(uname, lname)                                                               \
	static __always_inline int TestSetPage##uname(struct page *page)                       \
	{                                                                                      \
		return test_and_set_bit(PG_##lname, &page->flags);                             \
	}                                                                                      \
	static __always_inline int TestClearPage##uname(struct page *page)                     \
	{                                                                                      \
		return test_and_clear_bit(PG_##lname, &page->flags);                           \
	}
#define PAGEFLAG(uname, lname)                                                                 \
	PAGEFLAG_TEST(uname, lname) PAGEFLAG_SET(uname, lname) __PAGEFLAG_SET(uname, lname)

PAGEFLAG(Locked, locked) TESTSCFLAG(Locked, locked)
PAGEFLAG(Error, error) TESTSCFLAG(Error, error)
PAGEFLAG(Referenced, referenced) TESTSCFLAG(Referenced, referenced)
PAGEFLAG(Uptodate, uptodate)
PAGEFLAG(Dirty, dirty) TESTSCFLAG(Dirty, dirty)
PAGEFLAG(LRU, lru) TESTSCFLAG(LRU, lru)
PAGEFLAG(Active, active) TESTSCFLAG(Active, active)
PAGEFLAG(Waiters, waiters)
PAGEFLAG(Slab, slab)
PAGEFLAG(OwnerPriv1, owner_priv_1) TESTSCFLAG(OwnerPriv1, owner_priv_1)
PAGEFLAG(Checked, checked)
PAGEFLAG(Pinned, pinned) TESTSCFLAG(Pinned, pinned)
PAGEFLAG(SavePinned, savepinned)
PAGEFLAG(Foreign, foreign)
PAGEFLAG(Reserved, reserved)
PAGEFLAG(Private, private)
PAGEFLAG(Private2, private_2) TESTSCFLAG(Private2, private_2)
PAGEFLAG(Writeback, writeback) TESTSCFLAG(Writeback, writeback)
PAGEFLAG(Head, head)
PAGEFLAG(MappedToDisk, mappedtodisk)
PAGEFLAG(Reclaim, reclaim) TESTSCFLAG(Reclaim, reclaim)
PAGEFLAG(SwapBacked, swapbacked)
PAGEFLAG(Unevictable, unevictable) TESTSCFLAG(Unevictable, unevictable)
PAGEFLAG(Mlocked, mlocked) TESTSCFLAG(Mlocked, mlocked)
PAGEFLAG(SlobFree, slob_free)
PAGEFLAG(DoubleMap, double_map) TESTSCFLAG(DoubleMap, double_map)
PAGEFLAG(Isolated, isolated)

/* A swap-cache page is also swap-backed; the bit alone means "checked". */
static __always_inline int PageSwapCache(const struct page *page)
{
	return PageSwapBacked(page) && test_bit(PG_swapcache, &page->flags);
}
PAGEFLAG_SET(SwapCache, swapcache)

/* The low bits of page->mapping say what it points to. */
#define PAGE_MAPPING_ANON 0x1
#define PAGE_MAPPING_MOVABLE 0x2
#define PAGE_MAPPING_KSM (PAGE_MAPPING_ANON | PAGE_MAPPING_MOVABLE)
#define PAGE_MAPPING_FLAGS (PAGE_MAPPING_ANON | PAGE_MAPPING_MOVABLE)

/* The mapping of a tail page: a marker that catches use of a tail as a page. */
#define TAIL_MAPPING ((struct address_space *)0x400)

static __always_inline int PageMappingFlags(const struct page *page)
{
	return ((unsigned long)page->mapping & PAGE_MAPPING_FLAGS) != 0;
}

static __always_inline int PageAnon(const struct page *page)
{
	page = compound_head(page);
	return ((unsigned long)page->mapping & PAGE_MAPPING_ANON) != 0;
}

static __always_inline int __PageMovable(const struct page *page)
{
	return ((unsigned long)page->mapping & PAGE_MAPPING_FLAGS) == PAGE_MAPPING_MOVABLE;
}

/*
 * Page types: page_type has its top four bits set and one type bit clear.
 * Setting a type clears its bit; _mapcount -1 (all ones) is no type.
 */
#define PAGE_TYPE_BASE 0xf0000000u
#define PG_buddy 0x00000080u
#define PG_balloon 0x00000100u
#define PG_kmemcg 0x00000200u
#define PG_table 0x00000400u

#define PageType(page, flag) (((page)->page_type & (PAGE_TYPE_BASE | (flag))) == PAGE_TYPE_BASE)

#define PAGE_TYPE_OPS(uname, lname)                                                            \
	static __always_inline int Page##uname(const struct page *page)                        \
	{                                                                                      \
		return PageType(page, PG_##lname);                                             \
	}                                                                                      \
	static __always_inline void __SetPage##uname(struct page *page)                        \
	{                                                                                      \
		page->page_type &= ~PG_##lname;                                                \
	}                                                                                      \
	static __always_inline void __ClearPage##uname(struct page *page)                      \
	{                                                                                      \
		page->page_type |= PG_##lname;                                                 \
	}

/* Head of a free block in the buddy lists. */
PAGE_TYPE_OPS(Buddy, buddy)
/* A page owned by the balloon driver. */
PAGE_TYPE_OPS(Balloon, balloon)
/* A page charged as kernel memory to a memory cgroup. */
PAGE_TYPE_OPS(Kmemcg, kmemcg)
/* A page-table page. */
PAGE_TYPE_OPS(Table, table)

static_assert(PAGE_TYPE_BASE + PG_buddy == 0xf0000080u);

/* The zone index of a page is in the top two flag bits; 2 and 3 are high memory. */
static __always_inline int PageHighMem(const struct page *page)
{
	return (page->flags >> 30) >= 2;
}

#endif /* _NORVA_PAGE_FLAGS_H */
