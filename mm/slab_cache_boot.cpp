// SPDX-License-Identifier: GPL-2.0
/*
 * Object caches before the object allocator exists. Creating a cache only
 * records its description (a later allocator adopts the records); objects
 * come from kmalloc, which fails until that allocator is up, and the
 * constructor prepares each object handed out.
 */
#include <norva/kernel.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>

struct kmem_cache {
	const char *name;
	size_t size;
	unsigned long flags;
	void (*ctor)(void *);
};

#define BOOT_CACHES 32

static struct kmem_cache boot_caches[BOOT_CACHES];
static unsigned int nr_boot_caches;
static DEFINE_SPINLOCK(boot_caches_lock);

extern "C" struct kmem_cache *kmem_cache_create(const char *name, size_t size, size_t align,
						unsigned long flags, void (*ctor)(void *))
{
	struct kmem_cache *cache = NULL;
	unsigned long irqflags;

	spin_lock_irqsave(&boot_caches_lock, irqflags);
	if (nr_boot_caches < BOOT_CACHES)
		cache = &boot_caches[nr_boot_caches++];
	spin_unlock_irqrestore(&boot_caches_lock, irqflags);

	if (!cache) {
		if (flags & SLAB_PANIC)
			panic("kmem_cache_create: unable to create cache %s\n", name);
		return NULL;
	}
	cache->name = name;
	cache->size = size;
	cache->flags = flags;
	cache->ctor = ctor;
	return cache;
}

/* The records are not given back: nothing else could use them. */
extern "C" void kmem_cache_destroy(struct kmem_cache *cache) {}

extern "C" void *kmem_cache_alloc(struct kmem_cache *cache, gfp_t flags)
{
	void *obj = kmalloc(cache->size, flags);

	if (obj && cache->ctor)
		cache->ctor(obj);
	else if (obj && (flags & __GFP_ZERO))
		memset(obj, 0, cache->size);
	return obj;
}

extern "C" void kmem_cache_free(struct kmem_cache *cache, void *obj)
{
	kfree(obj);
}
