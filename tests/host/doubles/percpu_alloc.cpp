// Per-CPU allocations in host tests without the per-CPU allocator: the
// test runs as CPU 0, whose offset is 0, so an area is one zeroed block.
#include <cstdlib>

extern "C" {
__attribute__((weak)) void *__alloc_percpu(size_t size, size_t align)
{
	return calloc(1, size);
}
__attribute__((weak)) void free_percpu(void *ptr)
{
	free(ptr);
}
}
