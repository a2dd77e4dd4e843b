// The memory of the page arena (page_arena.cpp): mapped at the start of the
// kernel's linear map, so the kernel's own address translation finds it.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>

extern "C" void *host_map_linear(unsigned long addr, unsigned long len)
{
	void *p = mmap(reinterpret_cast<void *>(addr), len, PROT_READ | PROT_WRITE,
		       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
	if (p != reinterpret_cast<void *>(addr)) {
		std::fprintf(stderr, "cannot map the linear map at %#lx\n", addr);
		std::abort();
	}
	return p;
}
