// SPDX-License-Identifier: GPL-2.0
/*
 * kmalloc before the object allocator exists. The start-up stops before
 * kmem_cache_init, and nothing on the way allocates through kmalloc (boot
 * allocations use memblock), so a call here is a caller's mistake: it fails
 * as an allocation failure does, with one warning.
 */
#include <norva/bug.h>
#include <norva/slab.h>
#include <norva/stddef.h>

extern "C" {

void *__kmalloc(size_t size, gfp_t flags)
{
	WARN_ONCE(1, "kmalloc(%zu) before the object allocator exists\n", size);
	return NULL;
}

void *__kmalloc_track_caller(size_t size, gfp_t flags, unsigned long caller)
{
	return __kmalloc(size, flags);
}

/* Nothing was ever handed out, so only NULL can be freed. */
void kfree(const void *p)
{
	BUG_ON(p != NULL);
}

} /* extern "C" */
