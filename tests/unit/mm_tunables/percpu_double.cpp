// Per-CPU memory of this machine: every CPU offset is 0, so one zeroed
// copy serves all CPUs (the tests run on one thread).
#include <cstddef>
#include <cstdlib>

extern "C" void *__alloc_percpu_gfp(size_t size, size_t align, unsigned gfp)
{
	return std::calloc(1, size);
}

extern "C" void free_percpu(void *p)
{
	std::free(p);
}
