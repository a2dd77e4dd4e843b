/* SPDX-License-Identifier: GPL-2.0 */
/*
 * General-purpose kernel memory: blocks of any size from the small-object
 * allocator, and the copying helpers built on it. Every allocator returns
 * NULL on failure; kfree ignores NULL and the zero-size pointer.
 */
#ifndef _NORVA_SLAB_H
#define _NORVA_SLAB_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/thread_info.h>
#include <norva/types.h>

typedef u32 slab_flags_t;

/* Cache flags of kmem_cache_create. */
#define SLAB_SANITY_CHECKS 0x00000100u   /* checks on every slow-path allocation and free */
#define SLAB_RED_ZONE 0x00000400u        /* red zones around each object */
#define SLAB_POISON 0x00000800u          /* poison free objects and slab padding */
#define SLAB_HWCACHE_ALIGN 0x00002000u   /* align objects on a cache line */
#define SLAB_CACHE_DMA 0x00004000u       /* slab pages from the DMA zone */
#define SLAB_CACHE_DMA32 0x00008000u     /* slab pages with GFP_DMA32 */
#define SLAB_STORE_USER 0x00010000u      /* keep allocation and free tracks */
#define SLAB_RECLAIM_ACCOUNT 0x00020000u /* objects are reclaimable */
#define SLAB_PANIC 0x00040000u           /* panic if the cache cannot be created */
#define SLAB_DESTROY_BY_RCU 0x00080000u  /* slab pages are freed after a grace period */
#define SLAB_MEM_SPREAD 0x00100000u      /* accepted, without effect */
#define SLAB_TRACE 0x00200000u           /* log every allocation and free */
#define SLAB_NOLEAKTRACE 0x00800000u     /* no effect apart from merging */
#define SLAB_ACCOUNT 0x04000000u         /* charge objects to the memory cgroup */
#define SLAB_OBJECT_POISON 0x80000000u   /* internal: the object bytes are poisoned */

/*
 * The pointer handed out for a zero-byte request: not NULL, never to be
 * dereferenced, accepted by kfree and ksize. Any value up to 16 is no object.
 */
#define ZERO_SIZE_PTR ((void *)16)
#define ZERO_OR_NULL_PTR(x) ((unsigned long)(x) <= (unsigned long)ZERO_SIZE_PTR)

/* The largest size-class object; larger requests get whole pages. */
#define KMALLOC_SHIFT_HIGH 13
#define KMALLOC_MAX_CACHE_SIZE (1UL << KMALLOC_SHIFT_HIGH)
#define KMALLOC_SHIFT_LOW 6
#define KMALLOC_MIN_SIZE (1 << KMALLOC_SHIFT_LOW)
#define ARCH_KMALLOC_MINALIGN 64

struct kmem_cache;

__BEGIN_DECLS

__malloc void *__kmalloc(size_t size, gfp_t flags);
/* As __kmalloc, charged to the call site caller rather than the direct caller. */
__malloc void *__kmalloc_track_caller(size_t size, gfp_t flags, unsigned long caller);
/* 2^order pages as one compound block; the address of the first, or NULL. */
__malloc void *kmalloc_order(size_t size, gfp_t flags, unsigned int order);
__malloc void *kmalloc_order_trace(size_t size, gfp_t flags, unsigned int order);
/* An object of the size-class cache s, which the caller chose for size. */
__malloc void *kmem_cache_alloc_trace(struct kmem_cache *s, gfp_t flags, size_t size);
/* The size-class cache of size bytes; ZERO_SIZE_PTR for 0, NULL above 8192. */
struct kmem_cache *kmalloc_slab(size_t size, gfp_t flags);
/* A block of at least new_size bytes holding p's contents; p is never freed. */
void *__krealloc(const void *p, size_t new_size, gfp_t flags);
/* Resizes p (NULL allocates), keeping its contents; on failure p is kept. */
void *krealloc(const void *p, size_t new_size, gfp_t flags);
void kfree(const void *p);
/* Erases the whole usable size of p, then frees it. */
void kzfree(const void *p);
/* Bytes usable in the block p; 0 for the zero-size pointer. */
size_t ksize(const void *p);

/* A new block holding a copy of len bytes of src. */
void *kmemdup(const void *src, size_t len, gfp_t gfp);
/* A copy of len bytes of s followed by a NUL; NULL for a NULL s. */
char *kmemdup_nul(const char *s, size_t len, gfp_t gfp);
/* A new NUL-terminated copy of s (of at most max bytes); NULL for a NULL s. */
char *kstrdup(const char *s, gfp_t gfp);
char *kstrndup(const char *s, size_t max, gfp_t gfp);
/* s itself when it lies in read-only kernel data, else a copy; kfree_const frees. */
const char *kstrdup_const(const char *s, gfp_t gfp);
void kfree_const(const void *p);

/* Copies of user memory: error pointers -ENOMEM or -EFAULT. */
void *memdup_user(const void __user *src, size_t len);
/* As memdup_user, possibly virtually contiguous: free with kvfree. */
void *vmemdup_user(const void __user *src, size_t len);
/* As memdup_user, with a NUL after the len bytes. */
void *memdup_user_nul(const void __user *src, size_t len);
/* A user string of at most n bytes with its NUL; -EFAULT, -EINVAL or -ENOMEM. */
char *strndup_user(const char __user *s, long n);

/*
 * Memory that is physically contiguous if it can be had cheaply, else
 * virtually contiguous (only with every GFP_KERNEL bit); kvfree frees both.
 */
void *kvmalloc_node(size_t size, gfp_t flags, int node);
void kvfree(const void *addr);
/* Zeroes len bytes (an erasure the compiler keeps), then kvfree. */
void kvfree_sensitive(const void *addr, size_t len);
/* A random page-aligned address in [start, start + range); start when none fits. */
unsigned long randomize_page(unsigned long start, unsigned long range);

/*
 * Object caches: objects of one size, prepared once by the cache's
 * constructor when the cache obtains them and handed back by their user in
 * that prepared state.
 */
struct kmem_cache *kmem_cache_create(const char *name, unsigned int size, unsigned int align,
				     slab_flags_t flags, void (*ctor)(void *));
/* As kmem_cache_create; [useroffset, useroffset + usersize) may be copied to or from user space. */
struct kmem_cache *kmem_cache_create_usercopy(const char *name, unsigned int size,
					      unsigned int align, slab_flags_t flags,
					      unsigned int useroffset, unsigned int usersize,
					      void (*ctor)(void *));
/* Drops one creator's reference; the last one destroys the cache. NULL is ignored. */
void kmem_cache_destroy(struct kmem_cache *s);
/* Returns empty slabs to the page allocator; 1 if slabs remain, else 0. May sleep. */
int kmem_cache_shrink(struct kmem_cache *s);
__malloc void *kmem_cache_alloc(struct kmem_cache *s, gfp_t flags);
void kmem_cache_free(struct kmem_cache *s, void *obj);
unsigned int kmem_cache_size(struct kmem_cache *s);
/* Fills p[0..size) with objects; size, or 0 (nothing kept) when one fails. */
int kmem_cache_alloc_bulk(struct kmem_cache *s, gfp_t flags, size_t size, void **p);
/* Frees the objects of p (NULL entries skipped; s NULL: each object's own cache). */
void kmem_cache_free_bulk(struct kmem_cache *s, size_t size, void **p);

/* True once kmalloc may be called. */
bool slab_is_available(void);
/* Start-up: brings the caches and the size classes up; once, after mem_init. */
void kmem_cache_init(void);
void kmem_cache_init_late(void);

/* Reports a rejected user copy and stops with a BUG. */
__noreturn void usercopy_abort(const char *name, const char *detail, bool to_user,
			       unsigned long offset, unsigned long len);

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

static inline __malloc void *kcalloc(size_t n, size_t size, gfp_t flags)
{
	return kmalloc_array(n, size, flags | __GFP_ZERO);
}

static inline __malloc void *kmem_cache_zalloc(struct kmem_cache *s, gfp_t flags)
{
	return kmem_cache_alloc(s, flags | __GFP_ZERO);
}

static inline void *kvmalloc(size_t size, gfp_t flags) { return kvmalloc_node(size, flags, -1); }
static inline void *kvzalloc(size_t size, gfp_t flags)
{
	return kvmalloc_node(size, flags | __GFP_ZERO, -1);
}

#define kmalloc_track_caller(size, flags) __kmalloc_track_caller(size, flags, _RET_IP_)

#endif /* _NORVA_SLAB_H */
