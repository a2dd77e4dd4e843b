// The object allocator's start-up state for host tests whose kernel code
// asks it but does not include the allocator: it has not started, so boot
// memory serves every request, as before kmem_cache_init.
extern "C" bool slab_is_available(void) { return false; }
