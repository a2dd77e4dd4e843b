// SPDX-License-Identifier: GPL-2.0
/*
 * Cache creation and destruction, merging of compatible caches, the kmalloc
 * size classes, and the kmalloc entry points, large allocations and bulk
 * operations on top of the cache core.
 */
#include <norva/bug.h>
#include <norva/cmdline.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kasprintf.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/page-flags.h>
#include <norva/printk.h>
#include <norva/sprintf.h>
#include <norva/string.h>

#include "slab.h"

extern "C" {

enum slab_state slab_state;
DEFINE_MUTEX(slab_mutex);
LIST_HEAD(slab_caches);
LIST_HEAD(slab_root_caches);
struct kmem_cache *kmem_cache;
struct kmem_cache *kmem_cache_node;
bool slab_nomerge;

struct kmem_cache *kmalloc_caches[KMALLOC_CACHES];
struct kmem_cache *kmalloc_dma_caches[KMALLOC_CACHES];

static int __init setup_slab_nomerge(char *str)
{
	slab_nomerge = true;
	return 1;
}
__setup("slab_nomerge", setup_slab_nomerge);

static int __init setup_slub_nomerge(char *str)
{
	return setup_slab_nomerge(str);
}
__setup("slub_nomerge", setup_slub_nomerge);

/* The cache flags that slub_debug adds to a cache; the selection by option is not built. */
slab_flags_t kmem_cache_flags(unsigned int object_size, slab_flags_t flags, const char *name,
			      void (*ctor)(void *))
{
	return flags;
}

/* --- Alignment and merging ------------------------------------------- */

unsigned int calculate_alignment(slab_flags_t flags, unsigned int align, unsigned int size)
{
	if (flags & SLAB_HWCACHE_ALIGN) {
		unsigned int ralign = SLAB_CACHE_LINE;

		while (size <= ralign / 2)
			ralign /= 2;
		align = max(align, ralign);
	}
	if (align < 8)
		align = 8;
	return ALIGN(align, sizeof(void *));
}

int slab_unmergeable(struct kmem_cache *s)
{
	if (slab_nomerge || (s->flags & SLAB_NEVER_MERGE))
		return 1;
	if (s->memcg_params.root_cache)
		return 1;
	if (s->ctor)
		return 1;
	if (s->usersize)
		return 1;
	if (s->refcount < 0)
		return 1;
	return 0;
}

struct kmem_cache *find_mergeable(unsigned int size, unsigned int align, slab_flags_t flags,
				  const char *name, void (*ctor)(void *))
{
	struct kmem_cache *s;

	if (slab_nomerge || ctor)
		return NULL;

	size = ALIGN(size, sizeof(void *));
	align = calculate_alignment(flags, align, size);
	size = ALIGN(size, align);
	flags = kmem_cache_flags(size, flags, name, NULL);
	if (flags & SLAB_NEVER_MERGE)
		return NULL;

	/* The root list is newest first: walk it from the oldest cache. */
	list_for_each_entry_reverse(s, &slab_root_caches, memcg_params.__root_caches_node) {
		if (slab_unmergeable(s))
			continue;
		if (size > s->size)
			continue;
		if ((flags & SLAB_MERGE_SAME) != (s->flags & SLAB_MERGE_SAME))
			continue;
		if ((s->size & ~(align - 1)) != s->size)
			continue;
		if (s->size - size >= sizeof(void *))
			continue;
		return s;
	}
	return NULL;
}

/* --- Creating and destroying caches ---------------------------------- */

void slab_init_memcg_params(struct kmem_cache *s)
{
	s->memcg_params.root_cache = NULL;
	s->memcg_params.dying = false;
	INIT_LIST_HEAD(&s->memcg_params.children);
}

void memcg_link_cache(struct kmem_cache *s)
{
	list_add(&s->memcg_params.__root_caches_node, &slab_root_caches);
}

static void memcg_unlink_cache(struct kmem_cache *s)
{
	list_del(&s->memcg_params.__root_caches_node);
}

static struct kmem_cache *create_cache(const char *name, unsigned int object_size,
				       unsigned int align, slab_flags_t flags,
				       unsigned int useroffset, unsigned int usersize,
				       void (*ctor)(void *), int *errp)
{
	struct kmem_cache *s;
	int err;

	if (WARN_ON(useroffset + usersize > object_size))
		useroffset = usersize = 0;

	s = (struct kmem_cache *)kmem_cache_zalloc(kmem_cache, GFP_KERNEL);
	if (!s) {
		*errp = -ENOMEM;
		return NULL;
	}
	s->name = name;
	s->size = s->object_size = object_size;
	s->align = align;
	s->ctor = ctor;
	s->useroffset = useroffset;
	s->usersize = usersize;
	slab_init_memcg_params(s);

	err = __kmem_cache_create(s, flags);
	if (err) {
		kmem_cache_free(kmem_cache, s);
		*errp = err;
		return NULL;
	}
	s->refcount = 1;
	list_add(&s->list, &slab_caches);
	memcg_link_cache(s);
	return s;
}

/* The part of kmem_cache_create_usercopy under slab_mutex; *errp is set on failure. */
static struct kmem_cache *__kmem_cache_create_usercopy(const char *name, unsigned int size,
						       unsigned int align, slab_flags_t flags,
						       unsigned int useroffset, unsigned int usersize,
						       void (*ctor)(void *), int *errp)
{
	nv::guard<struct mutex> g(&slab_mutex);

	if (flags & ~SLAB_CREATE_PERMITTED) {
		*errp = -EINVAL;
		return NULL;
	}
	flags &= SLAB_CREATE_MASK;

	if (WARN_ON(!usersize && useroffset) || WARN_ON(size < usersize || size - usersize < useroffset))
		usersize = useroffset = 0;

	if (!usersize) {
		struct kmem_cache *s = __kmem_cache_alias(name, size, align, flags, ctor);
		if (s)
			return s;
	}

	const char *cache_name = kstrdup_const(name, GFP_KERNEL);
	if (!cache_name) {
		*errp = -ENOMEM;
		return NULL;
	}
	struct kmem_cache *s = create_cache(cache_name, size, calculate_alignment(flags, align, size),
					    flags, useroffset, usersize, ctor, errp);
	if (!s)
		kfree_const(cache_name);
	return s;
}

struct kmem_cache *kmem_cache_create_usercopy(const char *name, unsigned int size,
					      unsigned int align, slab_flags_t flags,
					      unsigned int useroffset, unsigned int usersize,
					      void (*ctor)(void *))
{
	int err = 0;
	struct kmem_cache *s =
		__kmem_cache_create_usercopy(name, size, align, flags, useroffset, usersize, ctor, &err);

	if (err) {
		if (flags & SLAB_PANIC)
			panic("kmem_cache_create: Failed to create slab '%s'. Error %d\n", name, err);
		pr_warn("kmem_cache_create(%s) failed with error %d\n", name, err);
		return NULL;
	}
	return s;
}
EXPORT_SYMBOL(kmem_cache_create_usercopy);

struct kmem_cache *kmem_cache_create(const char *name, unsigned int size, unsigned int align,
				     slab_flags_t flags, void (*ctor)(void *))
{
	return kmem_cache_create_usercopy(name, size, align, flags, 0, 0, ctor);
}
EXPORT_SYMBOL(kmem_cache_create);

/* The last release of a cache record: its state, its name and the record itself. */
static void slab_kmem_cache_release(struct kmem_cache *s)
{
	__kmem_cache_release(s);
	kfree_const(s->name);
	kmem_cache_free(kmem_cache, s);
}

static int shutdown_cache(struct kmem_cache *s)
{
	if (__kmem_cache_shutdown(s) != 0)
		return -EBUSY;

	memcg_unlink_cache(s);
	list_del(&s->list);

	if (s->flags & SLAB_DESTROY_BY_RCU) {
		/*
		 * Slabs of the cache may still wait for their grace period,
		 * and their callbacks read the cache. Without a way to wait
		 * for every pending callback, the record is kept for good.
		 */
		sysfs_slab_unlink(s);
		return 0;
	}
	if (slab_state >= FULL) {
		sysfs_slab_unlink(s);
		sysfs_slab_release(s);
	} else {
		/* No sysfs reference exists: release at once. */
		slab_kmem_cache_release(s);
	}
	return 0;
}

void kmem_cache_destroy(struct kmem_cache *s)
{
	if (unlikely(!s))
		return;

	nv::guard<struct mutex> g(&slab_mutex);
	if (--s->refcount)
		return;
	if (shutdown_cache(s))
		pr_err("kmem_cache_destroy %s: Slab cache still has objects\n", s->name);
}
EXPORT_SYMBOL(kmem_cache_destroy);

/* --- Boot caches and size classes ------------------------------------ */

void __init create_boot_cache(struct kmem_cache *s, const char *name, unsigned int size,
			      slab_flags_t flags, unsigned int useroffset, unsigned int usersize)
{
	int err;

	s->name = name;
	s->size = s->object_size = size;
	s->align = calculate_alignment(flags, ARCH_KMALLOC_MINALIGN, size);
	s->useroffset = useroffset;
	s->usersize = usersize;
	slab_init_memcg_params(s);

	err = __kmem_cache_create(s, flags);
	if (err)
		panic("Creation of kmalloc slab %s size=%u failed. Reason %d\n", name, size, err);
	s->refcount = -1;
}

struct kmem_cache *__init create_kmalloc_cache(const char *name, unsigned int size,
					       slab_flags_t flags, unsigned int useroffset,
					       unsigned int usersize)
{
	struct kmem_cache *s = (struct kmem_cache *)kmem_cache_zalloc(kmem_cache, GFP_NOWAIT);

	if (!s)
		panic("Out of memory when creating slab %s\n", name);
	create_boot_cache(s, name, size, flags, useroffset, usersize);
	list_add(&s->list, &slab_caches);
	memcg_link_cache(s);
	s->refcount = 1;
	return s;
}

/* Size class of sizes up to 192, by (size - 1) / 8. */
u8 size_index[24] = {
	3, 4, 5, 5, 6, 6, 6, 6, 1, 1, 1, 1, 7, 7, 7, 7, 2, 2, 2, 2, 2, 2, 2, 2,
};

static inline unsigned int size_index_elem(unsigned int bytes) { return (bytes - 1) / 8; }

struct kmem_cache *kmalloc_slab(size_t size, gfp_t flags)
{
	unsigned int index;

	if (size <= 192) {
		if (!size)
			return (struct kmem_cache *)ZERO_SIZE_PTR;
		index = size_index[size_index_elem((unsigned int)size)];
	} else {
		if (WARN_ON_ONCE(size > KMALLOC_MAX_CACHE_SIZE))
			return NULL;
		index = fls((unsigned int)size - 1);
	}
	if (unlikely(flags & GFP_DMA))
		return kmalloc_dma_caches[index];
	return kmalloc_caches[index];
}
EXPORT_SYMBOL(kmalloc_slab);

/*
 * Index 0 none, 1 and 2 the 96- and 192-byte classes, then the powers of
 * two up to 64 MiB; the classes in use stop at KMALLOC_SHIFT_HIGH.
 */
const struct kmalloc_info_struct kmalloc_info[] __initconst = {
	{NULL, 0},
	{"kmalloc-96", 96},
	{"kmalloc-192", 192},
	{"kmalloc-8", 8},
	{"kmalloc-16", 16},
	{"kmalloc-32", 32},
	{"kmalloc-64", 64},
	{"kmalloc-128", 128},
	{"kmalloc-256", 256},
	{"kmalloc-512", 512},
	{"kmalloc-1024", 1024},
	{"kmalloc-2048", 2048},
	{"kmalloc-4096", 4096},
	{"kmalloc-8192", 8192},
	{"kmalloc-16384", 16384},
	{"kmalloc-32768", 32768},
	{"kmalloc-65536", 65536},
	{"kmalloc-131072", 131072},
	{"kmalloc-262144", 262144},
	{"kmalloc-524288", 524288},
	{"kmalloc-1048576", 1048576},
	{"kmalloc-2097152", 2097152},
	{"kmalloc-4194304", 4194304},
	{"kmalloc-8388608", 8388608},
	{"kmalloc-16777216", 16777216},
	{"kmalloc-33554432", 33554432},
	{"kmalloc-67108864", 67108864},
};
static_assert(ARRAY_SIZE(kmalloc_info) == KMALLOC_INFO_ENTRIES &&
	      KMALLOC_INFO_ENTRIES >= KMALLOC_CACHES);

void __init setup_kmalloc_cache_index_table(void)
{
	/* The smallest class is 64 bytes (the DMA alignment). */
	for (unsigned int i = 8; i < KMALLOC_MIN_SIZE; i += 8)
		size_index[size_index_elem(i)] = KMALLOC_SHIFT_LOW;
	/* 64-byte alignment excludes the 96-byte class: 72 to 96 use 128. */
	for (unsigned int i = 72; i <= 96; i += 8)
		size_index[size_index_elem(i)] = 7;
}

static void __init new_kmalloc_cache(int idx, slab_flags_t flags)
{
	kmalloc_caches[idx] = create_kmalloc_cache(kmalloc_info[idx].name, kmalloc_info[idx].size,
						   flags, 0, kmalloc_info[idx].size);
}

void __init create_kmalloc_caches(slab_flags_t flags)
{
	for (int i = KMALLOC_SHIFT_LOW; i <= KMALLOC_SHIFT_HIGH; i++) {
		if (!kmalloc_caches[i])
			new_kmalloc_cache(i, flags);
		if (i == 7 && !kmalloc_caches[2])
			new_kmalloc_cache(2, flags);
	}
	slab_state = UP;

	for (int i = 0; i <= KMALLOC_SHIFT_HIGH; i++) {
		struct kmem_cache *s = kmalloc_caches[i];

		if (s) {
			unsigned int size = s->size;
			char *n = kasprintf(GFP_NOWAIT, "dma-kmalloc-%u", size);

			BUG_ON(!n);
			kmalloc_dma_caches[i] = create_kmalloc_cache(n, size, SLAB_CACHE_DMA | flags, 0, 0);
		}
	}
}

/* --- kmalloc ---------------------------------------------------------- */

void *kmalloc_order(size_t size, gfp_t flags, unsigned int order)
{
	struct page *page = alloc_pages(flags | __GFP_COMP, order);

	return page ? page_address(page) : NULL;
}
EXPORT_SYMBOL(kmalloc_order);

void *kmalloc_order_trace(size_t size, gfp_t flags, unsigned int order)
{
	return kmalloc_order(size, flags, order);
}
EXPORT_SYMBOL(kmalloc_order_trace);

static __always_inline void *do_kmalloc(size_t size, gfp_t flags, unsigned long caller)
{
	struct kmem_cache *s;

	if (unlikely(size > KMALLOC_MAX_CACHE_SIZE))
		return kmalloc_order_trace(size, flags, (unsigned int)get_order(size));
	s = kmalloc_slab(size, flags);
	if (unlikely(ZERO_OR_NULL_PTR(s)))
		return s;
	return slab_alloc(s, flags, caller);
}

void *__kmalloc(size_t size, gfp_t flags)
{
	return do_kmalloc(size, flags, _RET_IP_);
}
EXPORT_SYMBOL(__kmalloc);

void *__kmalloc_track_caller(size_t size, gfp_t flags, unsigned long caller)
{
	return do_kmalloc(size, flags, caller);
}
EXPORT_SYMBOL(__kmalloc_track_caller);

void *kmem_cache_alloc_trace(struct kmem_cache *s, gfp_t flags, size_t size)
{
	return slab_alloc(s, flags, _RET_IP_);
}
EXPORT_SYMBOL(kmem_cache_alloc_trace);

void kfree(const void *x)
{
	struct page *page;
	void *object = (void *)x;

	if (unlikely(ZERO_OR_NULL_PTR(x)))
		return;
	page = slab_head_page(x);
	if (unlikely(!PageSlab(page))) {
		BUG_ON(!PageCompound(page));
		__free_pages(page, compound_order(page));
		return;
	}
	slab_free(page->slab_cache, page, object, NULL, 1, _RET_IP_);
}
EXPORT_SYMBOL(kfree);

static __always_inline void *__do_krealloc(const void *p, size_t new_size, gfp_t flags,
					   unsigned long caller)
{
	void *ret;
	size_t ks = 0;

	if (p)
		ks = ksize(p);
	if (ks >= new_size)
		return (void *)p;

	ret = __kmalloc_track_caller(new_size, flags, caller);
	if (ret && p)
		memcpy(ret, p, ks);
	return ret;
}

void *__krealloc(const void *p, size_t new_size, gfp_t flags)
{
	if (unlikely(!new_size))
		return ZERO_SIZE_PTR;
	return __do_krealloc(p, new_size, flags, _RET_IP_);
}
EXPORT_SYMBOL(__krealloc);

void *krealloc(const void *p, size_t new_size, gfp_t flags)
{
	void *ret;

	if (unlikely(!new_size)) {
		kfree(p);
		return ZERO_SIZE_PTR;
	}
	ret = __do_krealloc(p, new_size, flags, _RET_IP_);
	if (ret && p != ret)
		kfree(p);
	return ret;
}
EXPORT_SYMBOL(krealloc);

void kzfree(const void *p)
{
	size_t ks;
	void *mem = (void *)p;

	if (unlikely(ZERO_OR_NULL_PTR(mem)))
		return;
	ks = ksize(mem);
	memset(mem, 0, ks);
	/* The erasure must happen although the memory is freed right after. */
	__asm__ __volatile__("" : : "r"(mem) : "memory");
	kfree(mem);
}
EXPORT_SYMBOL(kzfree);

/* --- Bulk operations ------------------------------------------------- */

static void __kmem_cache_free_bulk(struct kmem_cache *s, size_t nr, void **p)
{
	for (size_t i = 0; i < nr; i++) {
		if (s)
			kmem_cache_free(s, p[i]);
		else
			kfree(p[i]);
	}
}

struct detached_freelist {
	struct page *page;
	void *tail;
	void *freelist;
	int cnt;
	struct kmem_cache *s;
};

/*
 * Gathers, scanning p down from index size - 1, the objects of the slab of
 * the last non-NULL entry into one chain; returns the entries left for a
 * later pass (the first skipped one and below), or 0.
 */
static size_t build_detached_freelist(struct kmem_cache *s, size_t size, void **p,
				      struct detached_freelist *df)
{
	size_t first_skipped_index = 0;
	int lookahead = 3;
	void *object;
	struct page *page;

	df->page = NULL;
	do {
		object = p[--size];
	} while (!object && size);
	if (!object)
		return 0;

	page = slab_head_page(object);
	if (!s) {
		if (unlikely(!PageSlab(page))) {
			BUG_ON(!PageCompound(page));
			__free_pages(page, compound_order(page));
			p[size] = NULL;
			return size;
		}
		df->s = page->slab_cache;
	} else {
		df->s = cache_from_obj(s, object);
		if (!df->s) {
			p[size] = NULL; /* refused: another cache's object stays allocated */
			return size;
		}
	}

	df->page = page;
	set_freepointer(df->s, object, NULL);
	df->tail = object;
	df->freelist = object;
	p[size] = NULL;
	df->cnt = 1;

	while (size) {
		object = p[--size];
		if (!object)
			continue;
		if (df->page == slab_head_page(object)) {
			set_freepointer(df->s, object, df->freelist);
			df->freelist = object;
			df->cnt++;
			p[size] = NULL;
			continue;
		}
		if (!--lookahead)
			break;
		if (!first_skipped_index)
			first_skipped_index = size + 1;
	}
	return first_skipped_index;
}

void kmem_cache_free_bulk(struct kmem_cache *s, size_t size, void **p)
{
	if (WARN_ON(!size))
		return;
	do {
		struct detached_freelist df;

		size = build_detached_freelist(s, size, p, &df);
		if (!df.page)
			continue;
		slab_free(df.s, df.page, df.freelist, df.tail, df.cnt, _RET_IP_);
	} while (likely(size));
}
EXPORT_SYMBOL(kmem_cache_free_bulk);

int kmem_cache_alloc_bulk(struct kmem_cache *s, gfp_t flags, size_t size, void **p)
{
	struct kmem_cache_cpu *c;
	size_t i;
	unsigned long irqflags;

	if (should_failslab(s, flags))
		return 0;

	local_irq_save(irqflags);
	c = this_cpu_slab(s);
	for (i = 0; i < size; i++) {
		void *object = c->freelist;

		if (unlikely(!object)) {
			/* The fast path may have been bypassed: make interrupted exchanges retry. */
			c->tid++;
			p[i] = ___slab_alloc(s, flags, _RET_IP_, c);
			if (unlikely(!p[i]))
				goto error;
			c = this_cpu_slab(s);
			continue;
		}
		c->freelist = (void **)get_freepointer(s, object);
		p[i] = object;
	}
	c->tid++;
	local_irq_restore(irqflags);

	if (unlikely(flags & __GFP_ZERO)) {
		for (size_t j = 0; j < i; j++)
			memset(p[j], 0, s->object_size);
	}
	return (int)i;

error:
	local_irq_restore(irqflags);
	__kmem_cache_free_bulk(s, i, p);
	return 0;
}
EXPORT_SYMBOL(kmem_cache_alloc_bulk);

} /* extern "C" */
