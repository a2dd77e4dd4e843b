// vmalloc in host tests: the host's malloc, with a way to make the next N
// allocations fail. As in the kernel, whose vmalloc space is a few hundred
// MiB, a larger request fails.
#include <cstdlib>

static int vmalloc_fail_next;
static const unsigned long VMALLOC_SPACE = 256ul << 20;

// The next n vmalloc calls return NULL.
extern "C" void host_vmalloc_fail_next(int n) { vmalloc_fail_next = n; }

extern "C" void *vmalloc(unsigned long size)
{
	if (size > VMALLOC_SPACE)
		return nullptr;
	if (vmalloc_fail_next > 0) {
		vmalloc_fail_next--;
		return nullptr;
	}
	return std::malloc(size ? size : 1);
}

extern "C" void vfree(const void *addr)
{
	std::free(const_cast<void *>(addr));
}
