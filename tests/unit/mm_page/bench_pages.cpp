// Order-0 page allocation and freeing beside the host C library's
// malloc/free of 4096-byte blocks, each pair in one line with its ratio
// (tests/host/bench.h), per allocate-and-free pair. The allocator runs on
// the fixture's host-memory machine (64 MiB), once straight to the zone
// (boot pagesets) and once through per-CPU lists.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench.h"
#include "page_fx.h"

namespace {

void *volatile sink;

void malloc_one()
{
	void *p = std::malloc(4096);
	sink = p;
	std::free(p);
}

} // namespace

int main()
{
	constexpr unsigned long kPages = 16384;
	Ram ram(kPages);
	fx_boot(ram.base(), kPages, 0, 16);

	bench::header("allocate-and-free pair");

	// One page at a time: allocate, free.
	auto one_page = [] {
		struct page *p = __alloc_pages_nodemask(pg::GFP_KERNEL, 0, 0, nullptr);
		sink = p;
		__free_pages(p, 0);
	};
	bench::pair("one page, zone lists", "malloc+free 4096", one_page, malloc_one);
	fx_set_pcp(pg::DMA, 186, 31);
	bench::pair("one page, per-CPU lists", "malloc+free 4096", one_page, malloc_one);

	// 256 pages held at once, then freed: the lists refill and drain.
	std::vector<struct page *> pages(256);
	std::vector<void *> blocks(256);
	auto held_pages = [&] {
		for (auto &p : pages)
			p = __alloc_pages_nodemask(pg::GFP_KERNEL, 0, 0, nullptr);
		for (auto *p : pages)
			__free_pages(p, 0);
	};
	auto held_blocks = [&] {
		for (auto &b : blocks)
			b = std::malloc(4096);
		for (auto *b : blocks)
			std::free(b);
	};
	bench::pair("256 pages held, per-CPU lists", "malloc+free 4096", held_pages, held_blocks, 256);
	fx_set_pcp(pg::DMA, 0, 1);
	bench::pair("256 pages held, zone lists", "malloc+free 4096", held_pages, held_blocks, 256);
	return 0;
}
