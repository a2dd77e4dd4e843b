// General-purpose memory pools: units, placement algorithms, balance.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host.h"

struct gen_pool;
typedef unsigned long (*genpool_algo_t)(unsigned long *, unsigned long, unsigned long,
					unsigned int, void *, gen_pool *, unsigned long);
struct genpool_data_align {
	int align;
};
struct genpool_data_fixed {
	unsigned long offset;
};
extern "C" {
gen_pool *gen_pool_create(int min_alloc_order, int nid);
int gen_pool_add_virt(gen_pool *pool, unsigned long addr, uint64_t phys, size_t size, int nid);
uint64_t gen_pool_virt_to_phys(gen_pool *pool, unsigned long addr);
void gen_pool_destroy(gen_pool *pool);
unsigned long gen_pool_alloc(gen_pool *pool, size_t size);
unsigned long gen_pool_alloc_algo(gen_pool *pool, size_t size, genpool_algo_t algo, void *data);
void *gen_pool_dma_zalloc(gen_pool *pool, size_t size, uint64_t *dma);
void gen_pool_free(gen_pool *pool, unsigned long addr, size_t size);
bool addr_in_gen_pool(gen_pool *pool, unsigned long start, size_t size);
size_t gen_pool_avail(gen_pool *pool);
size_t gen_pool_size(gen_pool *pool);
void gen_pool_set_algo(gen_pool *pool, genpool_algo_t algo, void *data);
unsigned long gen_pool_first_fit(unsigned long *, unsigned long, unsigned long, unsigned int,
				 void *, gen_pool *, unsigned long);
unsigned long gen_pool_first_fit_align(unsigned long *, unsigned long, unsigned long,
				       unsigned int, void *, gen_pool *, unsigned long);
unsigned long gen_pool_fixed_alloc(unsigned long *, unsigned long, unsigned long, unsigned int,
				   void *, gen_pool *, unsigned long);
unsigned long gen_pool_first_fit_order_align(unsigned long *, unsigned long, unsigned long,
					     unsigned int, void *, gen_pool *, unsigned long);
unsigned long gen_pool_best_fit(unsigned long *, unsigned long, unsigned long, unsigned int,
				void *, gen_pool *, unsigned long);

// Virtually contiguous memory in these tests: the host's allocator.
void *vzalloc_node(unsigned long size, int) { return calloc(1, size); }
void vfree(const void *p) { free(const_cast<void *>(p)); }
}

namespace {

// A pool over a fake address range (the pool never touches the memory
// except for dma_zalloc, which these tests give real memory).
struct Pool {
	gen_pool *pool;
	explicit Pool(int order) : pool(gen_pool_create(order, -1)) {}
	~Pool() { gen_pool_destroy(pool); }
};

TEST(GenPool, UnitsAndAvail)
{
	Pool p(5);
	ASSERT_EQ(gen_pool_add_virt(p.pool, 0x10000, 0x80000000ULL, 1024, -1), 0);
	EXPECT_EQ(gen_pool_size(p.pool), 1024u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 0), 0u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 1025), 0u);
	unsigned long a = gen_pool_alloc(p.pool, 1);
	EXPECT_EQ(a, 0x10000u);
	EXPECT_EQ(gen_pool_avail(p.pool), 1024u - 32);
	unsigned long b = gen_pool_alloc(p.pool, 33);
	EXPECT_EQ(b, 0x10020u);
	EXPECT_EQ(gen_pool_avail(p.pool), 1024u - 96);
	EXPECT_EQ(gen_pool_virt_to_phys(p.pool, b + 5), 0x80000025ULL);
	EXPECT_EQ(gen_pool_virt_to_phys(p.pool, 0x10400), ~0ULL);
	EXPECT_TRUE(addr_in_gen_pool(p.pool, 0x10000, 1024));
	EXPECT_FALSE(addr_in_gen_pool(p.pool, 0x10001, 1024));
	gen_pool_free(p.pool, a, 1);
	gen_pool_free(p.pool, b, 33);
	EXPECT_EQ(gen_pool_avail(p.pool), 1024u);
}

TEST(GenPool, NewestChunkFirst)
{
	Pool p(4);
	ASSERT_EQ(gen_pool_add_virt(p.pool, 0x1000, 0, 64, -1), 0);
	ASSERT_EQ(gen_pool_add_virt(p.pool, 0x9000, 0, 256, -1), 0);
	EXPECT_EQ(gen_pool_alloc(p.pool, 16), 0x9000u);
	// A request larger than the new chunk's avail goes to no chunk's bitmap.
	EXPECT_EQ(gen_pool_alloc(p.pool, 250), 0u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 64), 0x9010u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 176), 0x9050u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 16), 0x1000u) << "the newer chunk is full";
	EXPECT_EQ(gen_pool_size(p.pool), 320u);
	EXPECT_EQ(gen_pool_avail(p.pool), 48u);
	gen_pool_free(p.pool, 0x1000, 16);
	gen_pool_free(p.pool, 0x9000, 256);
}

TEST(GenPool, FirstFitAlignOnMisalignedChunk)
{
	Pool p(5);
	unsigned long start = 0x20000 + 64; // 64 past a 256-byte boundary
	ASSERT_EQ(gen_pool_add_virt(p.pool, start, 0, 4096, -1), 0);
	genpool_data_align align = {256};
	for (int i = 0; i < 5; i++) {
		unsigned long a = gen_pool_alloc_algo(p.pool, 40, gen_pool_first_fit_align, &align);
		ASSERT_NE(a, 0u);
		EXPECT_EQ(a % 256, 0u) << std::hex << a;
		EXPECT_EQ(a, 0x20100u + 0x100u * i);
	}
	for (int i = 0; i < 5; i++)
		gen_pool_free(p.pool, 0x20100u + 0x100u * i, 40);
	EXPECT_EQ(gen_pool_avail(p.pool), 4096u);
}

TEST(GenPool, FixedOffset)
{
	Pool p(5);
	ASSERT_EQ(gen_pool_add_virt(p.pool, 0x30000, 0, 1024, -1), 0);
	genpool_data_fixed at96 = {96};
	EXPECT_EQ(gen_pool_alloc_algo(p.pool, 32, gen_pool_fixed_alloc, &at96), 0x30060u);
	EXPECT_EQ(gen_pool_alloc_algo(p.pool, 32, gen_pool_fixed_alloc, &at96), 0u) << "taken";
	host_warnings_clear();
	genpool_data_fixed odd = {100};
	EXPECT_EQ(gen_pool_alloc_algo(p.pool, 32, gen_pool_fixed_alloc, &odd), 0u);
	EXPECT_EQ(host_warnings(), 1);
	genpool_data_fixed at64 = {64};
	// A run that would have to overlap the taken unit fails rather than moving.
	EXPECT_EQ(gen_pool_alloc_algo(p.pool, 64, gen_pool_fixed_alloc, &at64), 0u);
	gen_pool_free(p.pool, 0x30060, 32);
}

TEST(GenPool, OrderAlignAndBestFit)
{
	Pool p(0);
	ASSERT_EQ(gen_pool_add_virt(p.pool, 0x100, 0, 32, -1), 0);
	gen_pool_set_algo(p.pool, gen_pool_first_fit_order_align, nullptr);
	EXPECT_EQ(gen_pool_alloc(p.pool, 1), 0x100u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 3), 0x104u); // aligned to 4
	EXPECT_EQ(gen_pool_alloc(p.pool, 1), 0x101u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 5), 0x108u); // aligned to 8
	gen_pool_free(p.pool, 0x100, 1);
	gen_pool_free(p.pool, 0x101, 1);
	gen_pool_free(p.pool, 0x104, 3);
	gen_pool_free(p.pool, 0x108, 5);

	// Free gaps of 4, 2 and 3 units: a request of 2 takes the 2-unit gap,
	// one of 3 the 3-unit gap, one of 1 the earliest smallest (none left
	// of 1, so the 4-unit gap).
	gen_pool_set_algo(p.pool, nullptr, nullptr); // back to first fit
	ASSERT_EQ(gen_pool_alloc(p.pool, 32), 0x100u);
	gen_pool_free(p.pool, 0x101, 4); // gap [1,5)
	gen_pool_free(p.pool, 0x106, 2); // gap [6,8)
	gen_pool_free(p.pool, 0x109, 3); // gap [9,12)
	gen_pool_set_algo(p.pool, gen_pool_best_fit, nullptr);
	EXPECT_EQ(gen_pool_alloc(p.pool, 2), 0x106u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 3), 0x109u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 1), 0x101u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 4), 0u);
	// Freeing piece by piece: every unit is set exactly once.
	for (auto [a, n] : {std::pair{0x106, 2}, {0x109, 3}, {0x101, 1}, {0x100, 1}, {0x105, 1},
			    {0x108, 1}, {0x10c, 20}})
		gen_pool_free(p.pool, a, n);
	EXPECT_EQ(gen_pool_avail(p.pool), 32u);
	EXPECT_EQ(gen_pool_alloc(p.pool, 32), 0x100u);
	gen_pool_free(p.pool, 0x100, 32);
}

// Random allocations and frees against a model: no two live ranges overlap,
// every range lies in the chunk, and the free bytes always balance.
TEST(GenPool, RandomAgainstModel)
{
	for (auto algo : {gen_pool_first_fit, gen_pool_best_fit, gen_pool_first_fit_order_align}) {
		Pool p(3);
		ASSERT_EQ(gen_pool_add_virt(p.pool, 0x40000, 0, 8 * 200, -1), 0);
		gen_pool_set_algo(p.pool, algo, nullptr);
		std::map<unsigned long, size_t> live; // address -> rounded size
		size_t used = 0;
		unsigned seed = 7;
		for (int step = 0; step < 3000; step++) {
			seed = seed * 1103515245 + 12345;
			if (live.empty() || (seed >> 16) % 3) {
				size_t size = 1 + (seed >> 8) % 90;
				unsigned long a = gen_pool_alloc(p.pool, size);
				if (!a)
					continue;
				size_t rounded = (size + 7) & ~7u;
				ASSERT_GE(a, 0x40000u);
				ASSERT_LE(a + rounded, 0x40000u + 1600);
				auto next = live.lower_bound(a);
				if (next != live.end())
					ASSERT_LE(a + rounded, next->first);
				if (next != live.begin()) {
					auto prev = std::prev(next);
					ASSERT_LE(prev->first + prev->second, a);
				}
				live[a] = rounded;
				used += rounded;
			} else {
				auto it = live.begin();
				std::advance(it, (seed >> 8) % live.size());
				gen_pool_free(p.pool, it->first, it->second);
				used -= it->second;
				live.erase(it);
			}
			ASSERT_EQ(gen_pool_avail(p.pool), 1600 - used);
		}
		for (auto &[a, s] : live)
			gen_pool_free(p.pool, a, s);
		EXPECT_EQ(gen_pool_avail(p.pool), 1600u);
	}
}

TEST(GenPool, DmaZalloc)
{
	Pool p(4);
	alignas(16) static unsigned char sram[256];
	memset(sram, 0xAA, sizeof(sram));
	ASSERT_EQ(gen_pool_add_virt(p.pool, (unsigned long)sram, 0x50000000ULL, sizeof(sram), -1), 0);
	uint64_t dma = 0;
	auto *v = static_cast<unsigned char *>(gen_pool_dma_zalloc(p.pool, 20, &dma));
	ASSERT_EQ(v, sram);
	EXPECT_EQ(dma, 0x50000000ULL);
	for (int i = 0; i < 20; i++)
		EXPECT_EQ(v[i], 0);
	EXPECT_EQ(sram[20], 0xAA);
	EXPECT_EQ(gen_pool_dma_zalloc(nullptr, 20, &dma), nullptr);
	gen_pool_free(p.pool, (unsigned long)v, 20);
}

TEST(GenPoolDeath, MisuseStops)
{
	EXPECT_DEATH(
		{
			Pool p(5);
			(void)gen_pool_add_virt(p.pool, 0x1000, 0, 256, -1);
			unsigned long a = gen_pool_alloc(p.pool, 32);
			gen_pool_free(p.pool, a, 32);
			gen_pool_free(p.pool, a, 32);
		},
		"kernel BUG");
	EXPECT_DEATH(
		{
			gen_pool *pool = gen_pool_create(5, -1);
			(void)gen_pool_add_virt(pool, 0x1000, 0, 256, -1);
			(void)gen_pool_alloc(pool, 32);
			gen_pool_destroy(pool);
		},
		"kernel BUG");
	EXPECT_DEATH(
		{
			Pool p(5);
			(void)gen_pool_add_virt(p.pool, 0x1000, 0, 256, -1);
			gen_pool_free(p.pool, 0x2000, 32);
		},
		"kernel BUG");
}

} // namespace
