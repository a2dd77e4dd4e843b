/* SPDX-License-Identifier: GPL-2.0 */
/*
 * General-purpose kernel memory: blocks of any size from the small-object
 * allocator, and the copying helpers built on it. Every allocator returns
 * NULL on failure; kfree ignores NULL.
 */
#ifndef _NORVA_SLAB_H
#define _NORVA_SLAB_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/types.h>

__BEGIN_DECLS

__malloc void *__kmalloc(size_t size, gfp_t flags);
/* As __kmalloc, charged to the call site caller rather than the direct caller. */
__malloc void *__kmalloc_track_caller(size_t size, gfp_t flags, unsigned long caller);
/* Resizes p (NULL allocates), keeping its contents; on failure p is kept. */
void *krealloc(const void *p, size_t new_size, gfp_t flags);
void kfree(const void *p);

/* A new block holding a copy of len bytes of src. */
void *kmemdup(const void *src, size_t len, gfp_t gfp);
/* A new NUL-terminated copy of s (of at most max bytes); NULL for a NULL s. */
char *kstrdup(const char *s, gfp_t gfp);
char *kstrndup(const char *s, size_t max, gfp_t gfp);
/* s itself when it lies in read-only kernel data, else a copy; kfree_const frees. */
const char *kstrdup_const(const char *s, gfp_t gfp);
void kfree_const(const void *p);

/*
 * Object caches: objects of one size, prepared once by the cache's
 * constructor when the cache obtains them and handed back by their user in
 * that prepared state.
 */
struct kmem_cache;

#define SLAB_HWCACHE_ALIGN 0x00002000u  /* align objects on a cache line */
#define SLAB_PANIC 0x00040000u          /* panic if the cache cannot be created */
#define SLAB_RECLAIM_ACCOUNT 0x00020000u /* objects are reclaimable */
#define SLAB_ACCOUNT 0x04000000u        /* charge objects to the memory cgroup */

struct kmem_cache *kmem_cache_create(const char *name, size_t size, size_t align,
				     unsigned long flags, void (*ctor)(void *));
void kmem_cache_destroy(struct kmem_cache *cache);
__malloc void *kmem_cache_alloc(struct kmem_cache *cache, gfp_t flags);
void kmem_cache_free(struct kmem_cache *cache, void *obj);

__END_DECLS

#define _RET_IP_ ((unsigned long)__builtin_return_address(0))

static inline __malloc void *kmalloc(size_t size, gfp_t flags)
{
	return __kmalloc(size, flags);
}

static inline __malloc void *kzalloc(size_t size, gfp_t flags)
{
	return kmalloc(size, flags | __GFP_ZERO);
}

/* n elements of size bytes; NULL when the product overflows. */
static inline __malloc void *kmalloc_array(size_t n, size_t size, gfp_t flags)
{
	size_t bytes;
	if (__builtin_mul_overflow(n, size, &bytes))
		return nullptr;
	return __kmalloc(bytes, flags);
}

#define kmalloc_track_caller(size, flags) __kmalloc_track_caller(size, flags, _RET_IP_)

#endif /* _NORVA_SLAB_H */
