// Order-0 page allocation and freeing beside the host C library's
// malloc/free of 4096-byte blocks. A small self-timing program: each case
// runs in rounds of doubling iterations until a round takes at least
// kMinTime, and reports the time per allocate-and-free pair of that round.
// The allocator runs on the fixture's host-memory machine (64 MiB), once
// straight to the zone (boot pagesets) and once through per-CPU lists.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "page_fx.h"

namespace {

constexpr double kMinTime = 0.2; // seconds per measured round
void *volatile sink;

double time_per_call(const std::function<void()> &call, long *iterations)
{
	for (long n = 64;; n *= 2) {
		auto start = std::chrono::steady_clock::now();
		for (long i = 0; i < n; i++)
			call();
		std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
		if (took.count() >= kMinTime || n >= (1L << 28)) {
			*iterations = n;
			return took.count() / n * 1e9;
		}
	}
}

void report(const char *name, const char *impl, const std::function<void()> &call)
{
	long iterations;
	double ns = time_per_call(call, &iterations);
	std::printf("%-34s %-8s %10.1f ns %12ld\n", name, impl, ns, iterations);
}

} // namespace

int main()
{
	constexpr unsigned long kPages = 16384;
	Ram ram(kPages);
	fx_boot(ram.base(), kPages, 0, 16);

	std::printf("%-34s %-8s %13s %12s\n", "case", "impl", "time/pair", "iterations");

	// One page at a time: allocate, free.
	report("one page, zone lists", "norva", [] {
		struct page *p = __alloc_pages_nodemask(pg::GFP_KERNEL, 0, 0, nullptr);
		sink = p;
		__free_pages(p, 0);
	});
	fx_set_pcp(pg::DMA, 186, 31);
	report("one page, per-CPU lists", "norva", [] {
		struct page *p = __alloc_pages_nodemask(pg::GFP_KERNEL, 0, 0, nullptr);
		sink = p;
		__free_pages(p, 0);
	});
	report("one page", "malloc", [] {
		void *p = std::malloc(4096);
		sink = p;
		std::free(p);
	});

	// 256 pages held at once, then freed: the lists refill and drain.
	std::vector<struct page *> pages(256);
	std::vector<void *> blocks(256);
	report("256 pages held, per-CPU lists", "norva", [&] {
		for (auto &p : pages)
			p = __alloc_pages_nodemask(pg::GFP_KERNEL, 0, 0, nullptr);
		for (auto *p : pages)
			__free_pages(p, 0);
	});
	fx_set_pcp(pg::DMA, 0, 1);
	report("256 pages held, zone lists", "norva", [&] {
		for (auto &p : pages)
			p = __alloc_pages_nodemask(pg::GFP_KERNEL, 0, 0, nullptr);
		for (auto *p : pages)
			__free_pages(p, 0);
	});
	report("256 pages held", "malloc", [&] {
		for (auto &b : blocks)
			b = std::malloc(4096);
		for (auto *b : blocks)
			std::free(b);
	});
	return 0;
}
