/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The records of the object allocator: one kmem_cache per cache, one
 * kmem_cache_cpu per cache and CPU, one kmem_cache_node per cache (the
 * machine has one memory node). A slab's own state lives in the page
 * descriptor of its first page (slab_cache, freelist, counters).
 */
#ifndef _NORVA_SLUB_DEF_H
#define _NORVA_SLUB_DEF_H

#include <norva/cpumask.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/types.h>

struct page;

/* Page order in the upper 16 bits, objects per slab in the lower 16. */
struct kmem_cache_order_objects {
	unsigned int x;
};

/*
 * One CPU's view of a cache. freelist and tid change together: by the
 * interrupt-disabled two-word exchange of the fast paths, or by the slow
 * paths (interrupts disabled), which bump tid whenever they replace
 * freelist or page. The exchange compares with interrupts off rather than
 * with a double-word instruction, so the pair needs no extra alignment.
 */
struct kmem_cache_cpu {
	void **freelist;     /* next object this CPU may take without a lock */
	unsigned long tid;   /* transaction number, starts at the CPU number */
	struct page *page;   /* the CPU slab (frozen), or NULL */
	struct page *partial; /* frozen partial slabs, chained through page->next */
};

/* The node's share of a cache: slabs that no CPU owns. */
struct kmem_cache_node {
	spinlock_t list_lock;
	unsigned long nr_partial __guarded_by(list_lock);
	struct list_head partial __guarded_by(list_lock); /* neither frozen nor full */
	atomic_long_t nr_slabs;
	atomic_long_t total_objects;
	struct list_head full __guarded_by(list_lock); /* only with SLAB_STORE_USER */
};

/* The partial count read without the list lock: a hint, or a count once the cache is idle. */
static inline unsigned long node_nr_partial(const struct kmem_cache_node *n) __no_thread_safety_analysis
{
	return READ_ONCE(n->nr_partial);
}

/* Memory-cgroup parameters: memory cgroups do not exist, so every cache is a root. */
struct memcg_cache_params {
	struct kmem_cache *root_cache; /* NULL for a root cache */
	struct list_head __root_caches_node;
	struct list_head children;
	bool dying;
};

struct kmem_cache {
	/*
	 * Per-CPU state. Until per-CPU areas exist it is an array inside the
	 * cache, indexed by CPU number.
	 */
	struct kmem_cache_cpu cpu_slab[NR_CPUS];
	slab_flags_t flags;
	unsigned long min_partial;
	unsigned int size;        /* bytes from one object to the next */
	unsigned int object_size; /* bytes the user asked for */
	unsigned int offset;      /* of the free pointer inside a free object */
	unsigned int cpu_partial; /* free objects kept on per-CPU partial slabs */
	struct kmem_cache_order_objects oo;
	struct kmem_cache_order_objects max;
	struct kmem_cache_order_objects min;
	gfp_t allocflags;
	int refcount; /* creators sharing the cache; -1: a boot cache, never merged */
	void (*ctor)(void *);
	unsigned int inuse; /* offset of the first metadata byte after the object */
	unsigned int align;
	unsigned int red_left_pad;
	const char *name;
	struct list_head list; /* in slab_caches */
	struct memcg_cache_params memcg_params;
	unsigned int max_attr_size;
	unsigned long random;      /* mixed into every stored free pointer */
	unsigned int *random_seq;  /* object offsets in random order, or NULL */
	unsigned int useroffset;   /* region that may be copied to or from user space */
	unsigned int usersize;
	struct kmem_cache_node *node[1];
};

#endif /* _NORVA_SLUB_DEF_H */
