// kmalloc/kfree of small sizes beside the host's malloc/free: one block
// allocated and freed at a time (the per-CPU fast paths), and batches of
// blocks allocated and then freed (slab refills and frees to other
// slabs). A small self-timing program: each case runs in rounds of
// doubling iterations until a round takes at least kMinTime, and reports
// the time per allocation-and-free of that round.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "slab_inspect.h"
#include "slab_view.h"

namespace {

constexpr double kMinTime = 0.2; // seconds per measured round
constexpr int kBatch = 512;
void *volatile sink;
void *batch[kBatch];

double time_per_op(const std::function<void()> &round, int ops_per_call, long *iterations)
{
	for (long n = 16;; n *= 2) {
		auto start = std::chrono::steady_clock::now();
		for (long i = 0; i < n; i++)
			round();
		std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
		if (took.count() >= kMinTime || n >= (1L << 30)) {
			*iterations = n * ops_per_call;
			return took.count() / (n * ops_per_call) * 1e9;
		}
	}
}

void report(const char *group, size_t size, const char *impl, const std::function<void()> &round,
	    int ops_per_call)
{
	long iterations;
	double ns = time_per_op(round, ops_per_call, &iterations);
	std::printf("%-8s %6zu %-8s %10.1f ns %12ld\n", group, size, impl, ns, iterations);
}

} // namespace

int main()
{
	host_pages_init();
	host_set_cpu(0);
	kmem_cache_init();

	std::printf("%-8s %6s %-8s %13s %12s\n", "group", "size", "impl", "time/op", "iterations");
	for (size_t size : {16, 64, 200, 1000, 4000}) {
		report("single", size, "kmalloc", [size] {
			void *p = __kmalloc(size, GFP_KERNEL);
			sink = p;
			kfree(p);
		}, 1);
		report("single", size, "malloc", [size] {
			void *p = std::malloc(size);
			sink = p;
			std::free(p);
		}, 1);
	}
	for (size_t size : {16, 64, 200, 1000}) {
		report("batch", size, "kmalloc", [size] {
			for (void *&p : batch)
				p = __kmalloc(size, GFP_KERNEL);
			for (void *p : batch)
				kfree(p);
		}, kBatch);
		report("batch", size, "malloc", [size] {
			for (void *&p : batch)
				p = std::malloc(size);
			for (void *p : batch)
				std::free(p);
		}, kBatch);
	}
	return 0;
}
