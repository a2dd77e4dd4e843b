/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Inside the object allocator: the global cache lists and boot state, the
 * size classes, and the operations its files share (cache creation in
 * slab_common.cpp, the cache core in slub.cpp, slab pages and maintenance in
 * slub_page.cpp, boot and the text views in slub_boot.cpp).
 */
#ifndef _MM_SLAB_H
#define _MM_SLAB_H

#include <norva/bug.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/page-flags.h>
#include <norva/mutex.h>
#include <norva/slab.h>
#include <norva/slub_def.h>
#include <asm/barrier.h>
#include <asm/bitops.h>
#include <asm/thread_info.h>

#ifndef VM_BUG_ON
#define VM_BUG_ON(cond) BUG_ON(cond)
#endif

__BEGIN_DECLS

enum slab_state {
	DOWN,         /* nothing works */
	PARTIAL,      /* node structures can be allocated */
	PARTIAL_NODE, /* unused: the machine has one node */
	UP,           /* kmalloc works */
	FULL,         /* sysfs exists */
};

extern enum slab_state slab_state;
extern struct mutex slab_mutex;
extern struct list_head slab_caches;      /* every cache, newest first */
extern struct list_head slab_root_caches; /* the root caches, newest first */
extern struct kmem_cache *kmem_cache;     /* the cache of kmem_cache records */
extern struct kmem_cache *kmem_cache_node; /* the cache of kmem_cache_node records */
extern bool slab_nomerge;

/* The boot options of the order calculation. */
extern unsigned int slub_min_order, slub_max_order, slub_min_objects;

#define KMALLOC_CACHES (KMALLOC_SHIFT_HIGH + 1)
extern struct kmem_cache *kmalloc_caches[KMALLOC_CACHES];
extern struct kmem_cache *kmalloc_dma_caches[KMALLOC_CACHES];
extern u8 size_index[24];

struct kmalloc_info_struct {
	const char *name;
	unsigned int size;
};
/* Names and sizes of every class index up to 26 (64 MiB), more than are in use. */
#define KMALLOC_INFO_ENTRIES 27
extern const struct kmalloc_info_struct kmalloc_info[KMALLOC_INFO_ENTRIES];

/* Flag sets of cache creation. */
#define SLAB_DEBUG_FLAGS \
	(SLAB_SANITY_CHECKS | SLAB_RED_ZONE | SLAB_POISON | SLAB_STORE_USER | SLAB_TRACE)
#define SLAB_CREATE_PERMITTED 0x04BFED00u
#define SLAB_CREATE_MASK 0x04AFED00u
#define SLAB_NEVER_MERGE 0x00A90C00u
#define SLAB_MERGE_SAME 0x0402C000u
static_assert(SLAB_DEBUG_FLAGS == 0x00210D00u);

/* The data cache line of the processor. */
#define SLAB_CACHE_LINE 64

/* One slab's object count and order, packed. */
static inline unsigned int oo_order(struct kmem_cache_order_objects x) { return x.x >> 16; }
static inline unsigned int oo_objects(struct kmem_cache_order_objects x) { return x.x & 0xffff; }

static inline struct kmem_cache_node *get_node(struct kmem_cache *s, int node) { return s->node[0]; }

/*
 * The CPU this code runs on. The kernel is not preemptible, so it stays
 * the same until the code sleeps.
 */
static inline unsigned int slab_cpu(void) { return current_thread_info()->cpu; }

static inline struct kmem_cache_cpu *this_cpu_slab(struct kmem_cache *s)
{
	return &s->cpu_slab[slab_cpu()];
}

/*
 * The slab lock: bit PG_locked of the slab's first page, held only for the
 * compare-and-replace of its (freelist, counters) pair, with interrupts off.
 */
static __always_inline void slab_lock(struct page *page)
{
	while (test_and_set_bit(PG_locked, &page->flags)) {
		while (test_bit(PG_locked, &page->flags))
			cpu_relax();
	}
	smp_mb();
}

static __always_inline void slab_unlock(struct page *page)
{
	smp_mb();
	clear_bit(PG_locked, &page->flags);
}

/* The node's partial list; list_lock is held. */
static inline void add_partial(struct kmem_cache_node *n, struct page *page, bool tail)
	__requires(n->list_lock)
{
	n->nr_partial++;
	if (tail)
		list_add_tail(&page->slab_list, &n->partial);
	else
		list_add(&page->slab_list, &n->partial);
}

static inline void remove_partial(struct kmem_cache_node *n, struct page *page)
	__requires(n->list_lock)
{
	list_del(&page->slab_list);
	n->nr_partial--;
}

/* The head page of the block holding the linear-map address x. */
static inline struct page *slab_head_page(const void *x)
{
	return compound_head(virt_to_page(x));
}

static inline bool kmem_cache_debug(struct kmem_cache *s) { return s->flags & SLAB_DEBUG_FLAGS; }

/* Creation (slab_common.cpp). */
unsigned int calculate_alignment(slab_flags_t flags, unsigned int align, unsigned int size);
int slab_unmergeable(struct kmem_cache *s);
struct kmem_cache *find_mergeable(unsigned int size, unsigned int align, slab_flags_t flags,
				  const char *name, void (*ctor)(void *));
void create_boot_cache(struct kmem_cache *s, const char *name, unsigned int size,
		       slab_flags_t flags, unsigned int useroffset, unsigned int usersize);
struct kmem_cache *create_kmalloc_cache(const char *name, unsigned int size, slab_flags_t flags,
					unsigned int useroffset, unsigned int usersize);
void setup_kmalloc_cache_index_table(void);
/* The unreclaimable caches and their sizes, for an out-of-memory report. */
void dump_unreclaimable_slab(void);
void create_kmalloc_caches(slab_flags_t flags);
void slab_init_memcg_params(struct kmem_cache *s);
void memcg_link_cache(struct kmem_cache *s);
slab_flags_t kmem_cache_flags(unsigned int object_size, slab_flags_t flags, const char *name,
			      void (*ctor)(void *));

/* The cache core (slub.cpp). */
int __kmem_cache_create(struct kmem_cache *s, slab_flags_t flags);
struct kmem_cache *__kmem_cache_alias(const char *name, unsigned int size, unsigned int align,
				      slab_flags_t flags, void (*ctor)(void *));
int calculate_order(unsigned int size);
bool calculate_sizes(struct kmem_cache *s, int forced_order);
void *slab_alloc(struct kmem_cache *s, gfp_t gfpflags, unsigned long addr);
void slab_free(struct kmem_cache *s, struct page *page, void *head, void *tail, int cnt,
	       unsigned long addr);
void *___slab_alloc(struct kmem_cache *s, gfp_t gfpflags, unsigned long addr,
		    struct kmem_cache_cpu *c);
void deactivate_slab(struct kmem_cache *s, struct page *page, void *freelist,
		     struct kmem_cache_cpu *c);
void unfreeze_partials(struct kmem_cache *s, struct kmem_cache_cpu *c);
void init_kmem_cache_node(struct kmem_cache_node *n);
void *get_freepointer(struct kmem_cache *s, void *object);
void set_freepointer(struct kmem_cache *s, void *object, void *fp);
bool cmpxchg_double_slab(struct kmem_cache *s, struct page *page, void *freelist_old,
			 unsigned long counters_old, void *freelist_new, unsigned long counters_new);
struct kmem_cache *cache_from_obj(struct kmem_cache *s, void *x);
size_t __ksize(const void *object);
int should_failslab(struct kmem_cache *s, gfp_t gfpflags);

/* Slab pages and maintenance (slub_page.cpp). */
struct page *new_slab(struct kmem_cache *s, gfp_t flags, int node);
void discard_slab(struct kmem_cache *s, struct page *page);
int init_cache_random_seq(struct kmem_cache *s);
void cache_random_seq_destroy(struct kmem_cache *s);
void flush_all(struct kmem_cache *s);
void flush_cpu_slab_on(struct kmem_cache *s, unsigned int cpu);
int slub_cpu_dead(unsigned int cpu);
int __kmem_cache_shrink(struct kmem_cache *s);
int __kmem_cache_shutdown(struct kmem_cache *s);
void __kmem_cache_release(struct kmem_cache *s);
bool __kmem_cache_empty(struct kmem_cache *s);
void *fixup_red_left(struct kmem_cache *s, void *p);
/* Sets the bit of every object on the page's freelist in map. */
void get_map(struct kmem_cache *s, struct page *page, unsigned long *map);

/* Boot and the text views (slub_boot.cpp). */
int sysfs_slab_add(struct kmem_cache *s);
int sysfs_slab_alias(struct kmem_cache *s, const char *name);
void sysfs_slab_unlink(struct kmem_cache *s);
void sysfs_slab_release(struct kmem_cache *s);

struct slabinfo {
	unsigned long active_objs;
	unsigned long num_objs;
	unsigned long active_slabs;
	unsigned long num_slabs;
	unsigned long shared_avail;
	unsigned int limit;
	unsigned int batchcount;
	unsigned int shared;
	unsigned int objects_per_slab;
	unsigned int cache_order;
};
void get_slabinfo(struct kmem_cache *s, struct slabinfo *sinfo);
/* The /proc/slabinfo header and one cache's line, written into buf; their lengths. */
int slabinfo_header(char *buf, size_t size);
int slabinfo_cache_line(struct kmem_cache *s, char *buf, size_t size);
/* The free objects of the node's partial slabs, counted under list_lock. */
unsigned long count_partial_free(struct kmem_cache_node *n);
/* The allocated objects of the node's partial slabs. */
unsigned long count_partial_inuse(struct kmem_cache_node *n);

__END_DECLS

#endif /* _MM_SLAB_H */
