// The page allocator in the process tests: blocks aligned to their size
// from the host heap, zeroed on request, counted while live; the next
// allocations can be made to fail.
#include <cstdlib>
#include <cstring>

namespace {
long live_pages;
int fail_next;
} // namespace

extern "C" {
unsigned long __get_free_pages(unsigned int gfp, unsigned int order)
{
	size_t size = 4096UL << order;

	if (fail_next > 0) {
		fail_next--;
		return 0;
	}
	void *p = std::aligned_alloc(size, size);
	if (!p)
		return 0;
	if (gfp & 0x8000u) // __GFP_ZERO
		std::memset(p, 0, size);
	live_pages += 1L << order;
	return reinterpret_cast<unsigned long>(p);
}

void free_pages(unsigned long addr, unsigned int order)
{
	if (!addr)
		return;
	live_pages -= 1L << order;
	std::free(reinterpret_cast<void *>(addr));
}

long host_pages_live(void) { return live_pages; }
void host_pages_fail_next(int n) { fail_next = n; }
}
