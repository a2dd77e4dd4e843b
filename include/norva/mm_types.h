/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The page descriptor: one `struct page` per page frame, in the flat
 * memory map (mem_map). Its words are shared by the users of a page at
 * different times (free lists, page cache and anonymous memory, slab caches,
 * compound tails, page tables), so most fields sit in unions. The layout is
 * 32-bit: nine words, the same in the image and in the host tests.
 *
 *   word 0  flags (page flags in bits 0-20, zone index in bits 30-31)
 *   word 1  lru.next    | slab_list.next | next      | compound_head
 *   word 2  lru.prev    | slab_list.prev | pages, pobjects | compound_dtor, compound_order
 *   word 3  mapping     | slab_cache                 | compound_mapcount
 *   word 4  index       | freelist
 *   word 5  private_    | counters (inuse:16, objects:15, frozen:1)
 *   word 6  _mapcount / page_type
 *   word 7  _refcount
 *   word 8  mem_cgroup
 */
#ifndef _NORVA_MM_TYPES_H
#define _NORVA_MM_TYPES_H

#include <norva/compiler.h>
#include <norva/spinlock_types.h>
#include <norva/stddef.h>
#include <norva/types.h>

struct address_space;
struct kmem_cache;
struct mem_cgroup;

struct page {
	unsigned long flags; /* page flags and zone index; atomic bit updates */
	union {
		/* Free, page-cache, anonymous and per-CPU-list pages. */
		struct {
			/*
			 * A free block head on its free list, a page on a
			 * per-CPU list or on an LRU list.
			 */
			struct list_head lru;
			/*
			 * The file mapping, or the anon_vma with the low
			 * mapping-type bits set; NULL when free.
			 */
			struct address_space *mapping;
			/*
			 * Offset in the mapping; the recorded migrate type on
			 * a per-CPU list; ~0 for a reserve allocation.
			 */
			pgoff_t index;
			/* Order of a free block head; owner's data otherwise. */
			unsigned long private_; /* "private": a C++ keyword */
		};
		/* Slab pages. */
		struct {
			union {
				struct list_head slab_list; /* on a node list */
				struct {		    /* on a CPU's partial chain */
					struct page *next;  /* next partial slab */
					short pages;	    /* slabs from here to the end */
					short pobjects;	    /* free objects in them */
				};
			};
			struct kmem_cache *slab_cache; /* owner; shares mapping */
			void *freelist;		       /* first free object */
			union {
				unsigned long counters; /* the three fields as one word */
				struct {
					unsigned inuse : 16;
					unsigned objects : 15;
					unsigned frozen : 1;
				};
			};
		};
		/* Tail pages of a compound page. */
		struct {
			unsigned long compound_head; /* head address + 1 */
			/* First tail page only: */
			unsigned char compound_dtor;  /* index in compound_page_dtors */
			unsigned char compound_order; /* order of the whole block */
			atomic_t compound_mapcount;   /* mappings of the whole block - 1 */
		};
		/* Page-table pages. */
		struct {
			unsigned long _pt_pad_1;
			unsigned long _pt_pad_2;
			unsigned long _pt_pad_3;
			unsigned long _pt_pad_4;
			spinlock_t ptl; /* the split lock of this table */
		};
		/* Pages freed after a grace period (slab caches destroyed by RCU). */
		struct rcu_head rcu_head;
	};
	union {
		/*
		 * Mappings of the page - 1 (-1: not mapped). When the top four
		 * bits are all set the word is a page type instead: one type
		 * bit cleared (Buddy, Balloon, Kmemcg, Table).
		 */
		atomic_t _mapcount;
		unsigned int page_type;
	};
	atomic_t _refcount;		/* references; 0 while free */
	struct mem_cgroup *mem_cgroup;	/* NULL at free and allocation */
};

static_assert(sizeof(struct page) == 36);
static_assert(offsetof(struct page, slab_cache) == offsetof(struct page, mapping));
static_assert(offsetof(struct page, freelist) == offsetof(struct page, index));
static_assert(offsetof(struct page, counters) == offsetof(struct page, private_));
static_assert(offsetof(struct page, compound_head) == offsetof(struct page, lru));
static_assert(offsetof(struct page, compound_mapcount) == offsetof(struct page, mapping));
static_assert(offsetof(struct page, rcu_head) == offsetof(struct page, lru));

/* The fragment allocator's state, owned by one CPU or caller context. */
struct page_frag_cache {
	void *va;		   /* current block, NULL when none */
	u16 offset;		   /* bytes not yet handed out, counting down */
	u16 size;		   /* 32768 or 4096 */
	unsigned int pagecnt_bias; /* references the cache still owns */
	bool pfmemalloc;	   /* the block came from the reserves */
};

/* A page and a part of it. */
struct page_frag {
	struct page *page;
	u16 offset;
	u16 size;
};

#endif /* _NORVA_MM_TYPES_H */
