// Memory that may be virtually contiguous, for host tests whose kernel
// objects do not include the memory code: the kmalloc double serves every
// size, and kvfree gives it back there.
#include <cstddef>
#include "host.h"

extern "C" void *kvmalloc_node(size_t size, unsigned int flags, int node)
{
	return __kmalloc(size, flags);
}

extern "C" void kvfree(const void *addr)
{
	kfree(addr);
}
