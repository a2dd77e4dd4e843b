// Object caches in host tests: each object is a block from the kmalloc
// double (so host_kmalloc_fail makes cache allocations fail too), prepared by
// the cache's constructor when it is handed out. Each cache counts its live
// objects, and freeing into the wrong cache aborts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include "host.h"


struct kmem_cache {
	const char *name;
	size_t size;
	unsigned long flags;
	void (*ctor)(void *);
	long live;
};

static std::map<void *, kmem_cache *> owner;

extern "C" kmem_cache *kmem_cache_create(const char *name, size_t size, size_t, unsigned long flags,
					 void (*ctor)(void *))
{
	return new kmem_cache{name, size, flags, ctor, 0};
}

/* The user-copy region only matters to the hardened copy checks, which are not doubled;
 * weak, for programs that bring their own. */
extern "C" __attribute__((weak)) kmem_cache *kmem_cache_create_usercopy(const char *name, unsigned int size,
						  unsigned int align, unsigned long flags,
						  unsigned int useroffset, unsigned int usersize,
						  void (*ctor)(void *))
{
	return kmem_cache_create(name, size, align, flags, ctor);
}

extern "C" void kmem_cache_destroy(kmem_cache *cache)
{
	if (!cache)
		return;
	if (cache->live) {
		std::fprintf(stderr, "kmem_cache_destroy %s: %ld objects live\n", cache->name, cache->live);
		std::abort();
	}
	delete cache;
}

extern "C" void *kmem_cache_alloc(kmem_cache *cache, unsigned int flags)
{
	void *obj = __kmalloc(cache->size, flags);
	if (!obj)
		return nullptr;
	if (cache->ctor)
		cache->ctor(obj);
	else if (flags & 0x8000u) // __GFP_ZERO
		std::memset(obj, 0, cache->size);
	owner[obj] = cache;
	cache->live++;
	return obj;
}

extern "C" void kmem_cache_free(kmem_cache *cache, void *obj)
{
	if (!obj)
		return;
	auto it = owner.find(obj);
	if (it == owner.end() || it->second != cache) {
		std::fprintf(stderr, "kmem_cache_free %s: %p is not its object\n", cache->name, obj);
		std::abort();
	}
	owner.erase(it);
	cache->live--;
	kfree(obj);
}

// Live objects of a cache.
extern "C" long host_kmem_cache_live(kmem_cache *cache) { return cache ? cache->live : 0; }
