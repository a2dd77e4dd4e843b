// kmalloc/kfree of small sizes beside the host's malloc/free, each pair in
// one line with its ratio (tests/host/bench.h), per allocation-and-free:
// one block allocated and freed at a time (the per-CPU fast paths), and
// batches of blocks allocated and then freed (slab refills and frees to
// other slabs).
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "bench.h"
#include "slab_inspect.h"
#include "slab_view.h"

namespace {

constexpr int kBatch = 512;
void *volatile sink;
void *batch[kBatch];

// What the host build puts in place of the processor, inside the timed
// kernel code: the figures are the image's fast paths with these stand-ins.
const char *const kDoubles[] = {
	"CPU number: a thread-local pointer to the thread record, then its cpu field",
	"  (the image masks the stack pointer instead: one load fewer)",
	"interrupt masking: a thread-local status word read, or-ed and written back,",
	"  and written again to restore (the image: mrs/cpsid i and msr cpsr_c)",
	"per-CPU slab records: the cache's array indexed by that CPU number, as in the image",
	"kfree's page lookup: adds the 64-bit linear-map offset kept in a variable",
	"  (the image adds a patched immediate)",
};

} // namespace

int main()
{
	host_pages_init();
	host_set_cpu(0);
	kmem_cache_init();

	std::printf("Host stand-ins inside the kmalloc figures:\n");
	for (const char *line : kDoubles)
		std::printf("  %s\n", line);
	bench::header("allocation-and-free");

	char name[64];
	for (size_t size : {16, 64, 200, 1000, 4000}) {
		std::snprintf(name, sizeof(name), "kmalloc+kfree, one %zu B", size);
		bench::pair(name, "malloc+free", [size] {
			void *p = __kmalloc(size, GFP_KERNEL);
			sink = p;
			kfree(p);
		}, [size] {
			void *p = std::malloc(size);
			sink = p;
			std::free(p);
		});
	}
	for (size_t size : {16, 64, 200, 1000}) {
		std::snprintf(name, sizeof(name), "kmalloc+kfree, %d x %zu B", kBatch, size);
		bench::pair(name, "malloc+free", [size] {
			for (void *&p : batch)
				p = __kmalloc(size, GFP_KERNEL);
			for (void *p : batch)
				kfree(p);
		}, [size] {
			for (void *&p : batch)
				p = std::malloc(size);
			for (void *p : batch)
				std::free(p);
		}, kBatch);
	}
	return 0;
}
