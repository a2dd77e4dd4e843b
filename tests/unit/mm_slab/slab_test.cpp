// The object allocator on a host page arena: kmalloc size classes and
// ksize, large blocks through pages, cache merging and the order choice,
// the randomised freelist, the free-twice checks, bulk operations, frees
// from other CPUs, shrinking and teardown, and the /proc/slabinfo text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "slab_inspect.h"
#include "slab_view.h"


namespace {

constexpr unsigned GFP_HIGHMEM = __GFP_HIGHMEM;
constexpr unsigned GFP_ZERO = __GFP_ZERO;
constexpr unsigned long PAGE = PAGE_SIZE;

// The allocator is brought up once, as at boot; every test measures changes.
class SlabEnvironment : public ::testing::Environment {
public:
	void SetUp() override
	{
		host_pages_init();
		host_set_cpu(0);
		host_log_clear();
		kmem_cache_init();
		boot_log = host_log();
	}
	static std::string boot_log;
};
std::string SlabEnvironment::boot_log;
const auto *env = ::testing::AddGlobalTestEnvironment(new SlabEnvironment);

struct host_cache_info info_of(kmem_cache *s)
{
	struct host_cache_info i;
	host_cache_info(s, &i);
	return i;
}

std::string cache_name_of(const void *obj)
{
	host_slab_info si;
	if (!host_slab_of(obj, &si))
		return "(pages)";
	return info_of(si.cache).name;
}

// Warnings the kernel reported since the log was cleared.
int warnings_logged()
{
	int n = 0;
	for (size_t at = 0; (at = host_log().find("WARNING: ", at)) != std::string::npos; at++)
		n++;
	return n;
}

class Slab : public ::testing::Test {
protected:
	void SetUp() override
	{
		host_set_cpu(0);
		host_log_clear();
		// Death tests' children echo the kernel log on stderr.
		setenv("NORVA_TEST_VERBOSE", "1", 1);
	}
};

TEST_F(Slab, BootLineAndState)
{
	EXPECT_TRUE(slab_is_available());
	char want[128];
	std::snprintf(want, sizeof(want),
		      "SLUB: HWalign=64, Order=0-3, MinObjects=0, CPUs=%u, Nodes=1\n", nr_cpu_ids);
	EXPECT_NE(SlabEnvironment::boot_log.find(want), std::string::npos) << SlabEnvironment::boot_log;
}

TEST_F(Slab, SizeClasses)
{
	const struct {
		size_t size;
		const char *cache;
		size_t usable;
	} rows[] = {
		{1, "kmalloc-64", 64},       {20, "kmalloc-64", 64},     {64, "kmalloc-64", 64},
		{65, "kmalloc-128", 128},    {96, "kmalloc-128", 128},   {128, "kmalloc-128", 128},
		{129, "kmalloc-192", 192},   {192, "kmalloc-192", 192},  {193, "kmalloc-256", 256},
		{1000, "kmalloc-1024", 1024}, {4097, "kmalloc-8192", 8192}, {8192, "kmalloc-8192", 8192},
		{8193, "(pages)", 16384},    {40000, "(pages)", 65536},
	};
	for (auto &r : rows) {
		void *p = __kmalloc(r.size, GFP_KERNEL);
		ASSERT_NE(p, nullptr) << r.size;
		EXPECT_EQ(cache_name_of(p), r.cache) << r.size;
		EXPECT_EQ(ksize(p), r.usable) << r.size;
		std::memset(p, 0xab, r.usable);
		kfree(p);
	}
	// There is no 32- or 96-byte class, and the DMA classes mirror the others.
	EXPECT_EQ(kmalloc_slab(32, 0), kmalloc_slab(64, 0));
	EXPECT_EQ(kmalloc_slab(96, 0), kmalloc_slab(128, 0));
	EXPECT_STREQ(info_of(kmalloc_slab(100, GFP_DMA)).name, "dma-kmalloc-128");
	EXPECT_EQ(kmalloc_slab(8193, 0), nullptr);
	EXPECT_EQ(warnings_logged(), 1);
}

TEST_F(Slab, ZeroSizePointer)
{
	void *p = __kmalloc(0, GFP_KERNEL);
	EXPECT_EQ((uintptr_t)p, 16u);
	EXPECT_EQ(ksize(p), 0u);
	kfree(p);
	kfree(nullptr);
	kzfree(p);
	EXPECT_EQ(warnings_logged(), 0);
}

TEST_F(Slab, ZeroedAllocations)
{
	for (int round = 0; round < 2; round++) {
		unsigned char *p = (unsigned char *)__kmalloc(200, GFP_KERNEL);
		std::memset(p, 0x5c, 200);
		kfree(p);
	}
	unsigned char *q = (unsigned char *)__kmalloc(200, GFP_KERNEL | GFP_ZERO);
	for (int i = 0; i < 200; i++)
		ASSERT_EQ(q[i], 0) << i;
	kfree(q);
}

TEST_F(Slab, LargeBlocksArePages)
{
	unsigned long before = host_pages_used();
	void *p = __kmalloc(8193, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	host_slab_info si;
	EXPECT_EQ(host_slab_of(p, &si), 0);
	EXPECT_TRUE(si.is_compound);
	EXPECT_EQ(si.order, 2u);
	EXPECT_EQ(host_pages_used(), before + 4);
	kfree(p);
	EXPECT_EQ(host_pages_used(), before);

	host_pages_fail(2, 1);
	EXPECT_EQ(__kmalloc(9000, GFP_KERNEL), nullptr);
	EXPECT_EQ(host_pages_used(), before);

	// Sizes whose page count no order can hold fail instead of searching for ever.
	for (size_t huge : {(size_t)0x80000001u, (size_t)0xffffffffu})
		EXPECT_EQ(__kmalloc(huge, GFP_KERNEL), nullptr) << huge;
	EXPECT_EQ(kmem_cache_create("huge", 0x80000001u, 0, 0, nullptr), nullptr);
	EXPECT_EQ(host_pages_used(), before);
}

TEST_F(Slab, Krealloc)
{
	char *p = (char *)krealloc(nullptr, 20, GFP_KERNEL);
	ASSERT_NE(p, nullptr);
	std::strcpy(p, "nineteen characters");
	// Within the usable size the block stays.
	EXPECT_EQ(krealloc(p, 64, GFP_KERNEL), p);
	char *q = (char *)krealloc(p, 65, GFP_KERNEL);
	ASSERT_NE(q, p);
	EXPECT_STREQ(q, "nineteen characters");
	EXPECT_EQ(ksize(q), 128u);
	char *r = (char *)krealloc(q, 20000, GFP_KERNEL);
	EXPECT_STREQ(r, "nineteen characters");
	EXPECT_EQ(ksize(r), 32768u);
	EXPECT_EQ((uintptr_t)krealloc(r, 0, GFP_KERNEL), 16u);
}

TEST_F(Slab, OrderChoiceOnFourCpus)
{
	unsigned int saved = nr_cpu_ids;
	nr_cpu_ids = 4;
	const struct {
		unsigned size;
		int order;
		unsigned objects;
	} rows[] = {{64, 0, 64}, {192, 0, 21}, {4096, 3, 8}, {8192, 3, 4}, {3000, 3, 10}};
	for (auto &r : rows) {
		int order = calculate_order(r.size);
		EXPECT_EQ(order, r.order) << r.size;
		EXPECT_EQ((PAGE << order) / r.size, r.objects) << r.size;
	}
	nr_cpu_ids = saved;
}

TEST_F(Slab, CacheGeometry)
{
	kmem_cache *a = kmem_cache_create("geo_hw", 20, 0, SLAB_HWCACHE_ALIGN, nullptr);
	kmem_cache *b = kmem_cache_create("geo_ctor", 20, 0, 0, [](void *) {});
	auto ia = info_of(a), ib = info_of(b);
	EXPECT_EQ(ia.align, 32u); // the cache line halved while the object fits in half
	EXPECT_EQ(ia.size, 32u);
	EXPECT_EQ(ia.offset, 0u);
	EXPECT_EQ(ib.offset, 20u); // a constructor keeps the free pointer behind the object
	EXPECT_EQ(ib.size, 24u);
	EXPECT_EQ(ia.min_partial, 5u);
	EXPECT_EQ(ia.cpu_partial, 30u);
	EXPECT_TRUE(ia.has_random_seq);
	kmem_cache_destroy(a);
	kmem_cache_destroy(b);
}

TEST_F(Slab, Merging)
{
	kmem_cache *a = kmem_cache_create("merge_a", 52, 0, 0, nullptr);
	kmem_cache *b = kmem_cache_create("merge_b", 56, 0, 0, nullptr);
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(a, b);
	EXPECT_EQ(info_of(a).refcount, 2);
	EXPECT_EQ(info_of(a).object_size, 56u);
	EXPECT_EQ(info_of(a).size, 56u);

	kmem_cache *c = kmem_cache_create("merge_c", 64, 0, 0, nullptr);
	EXPECT_NE(c, a); // 56 and 64 differ by a word or more

	// Never a target nor a merger: a constructor, a usercopy region, poison.
	kmem_cache *d = kmem_cache_create("merge_ctor", 56, 0, 0, [](void *) {});
	kmem_cache *e = kmem_cache_create_usercopy("merge_user", 56, 0, 0, 0, 8, nullptr);
	kmem_cache *f = kmem_cache_create("merge_poison", 56, 0, SLAB_POISON, nullptr);
	kmem_cache *g = kmem_cache_create("merge_reclaim", 56, 0, SLAB_RECLAIM_ACCOUNT, nullptr);
	for (kmem_cache *x : {d, e, f, g})
		EXPECT_NE(x, a);
	EXPECT_EQ(kmem_cache_create("merge_after_ctor", 56, 0, 0, nullptr), a);
	EXPECT_EQ(info_of(a).refcount, 3);

	unsigned long before = host_pages_used();
	void *obj = kmem_cache_alloc(a, GFP_KERNEL);
	kmem_cache_free(a, obj);
	kmem_cache_destroy(a);
	kmem_cache_destroy(a);
	EXPECT_EQ(info_of(a).refcount, 1); // still there for the last creator
	kmem_cache_destroy(a);
	for (kmem_cache *x : {c, d, e, f, g})
		kmem_cache_destroy(x);
	EXPECT_LE(host_pages_used(), before);
}

TEST_F(Slab, ForbiddenFlags)
{
	EXPECT_EQ(kmem_cache_create("bad_flags", 32, 0, 0x1u, nullptr), nullptr);
	EXPECT_NE(host_log().find("kmem_cache_create(bad_flags) failed with error -22"),
		  std::string::npos)
		<< host_log();
	EXPECT_DEATH(kmem_cache_create("bad_panic", 32, 0, 0x1u | SLAB_PANIC, nullptr),
		     "Failed to create slab 'bad_panic'. Error -22");
}

TEST_F(Slab, RandomisedFreelistHoldsEveryObjectOnce)
{
	kmem_cache *s = kmem_cache_create("shuffle", 700, 0, 0, nullptr);
	auto info = info_of(s);
	ASSERT_TRUE(info.has_random_seq);

	// A full slab at the preferred order, then one at the fallback order.
	for (int fallback = 0; fallback < 2; fallback++) {
		if (fallback) {
			kmem_cache_shrink(s);
			ASSERT_EQ(info_of(s).nr_slabs, 0);
			ASSERT_GT(info.order, info.min_order);
			host_pages_fail(info.order, 1);
		}
		void *first = kmem_cache_alloc(s, GFP_KERNEL);
		host_slab_info si;
		ASSERT_TRUE(host_slab_of(first, &si));
		unsigned expect = fallback ? info.min_objects : info.objects;
		EXPECT_EQ(si.objects, expect);

		std::vector<void *> objs{first};
		for (unsigned i = 1; i < si.objects; i++)
			objs.push_back(kmem_cache_alloc(s, GFP_KERNEL));
		std::set<uintptr_t> seen;
		bool in_order = true;
		for (size_t i = 0; i < objs.size(); i++) {
			host_slab_info oi;
			ASSERT_TRUE(host_slab_of(objs[i], &oi));
			ASSERT_EQ(oi.start, si.start) << i;
			uintptr_t off = (uintptr_t)objs[i] - (uintptr_t)si.start;
			EXPECT_EQ(off % info.size, 0u);
			EXPECT_LT(off / info.size, si.objects);
			EXPECT_TRUE(seen.insert(off).second) << "handed out twice: " << off;
			if (i && objs[i] < objs[i - 1])
				in_order = false;
		}
		EXPECT_EQ(seen.size(), si.objects);
		EXPECT_FALSE(in_order);
		for (void *p : objs)
			kmem_cache_free(s, p);
	}
	kmem_cache_destroy(s);
}

TEST_F(Slab, FreeTwiceIsABug)
{
	kmem_cache *s = kmem_cache_create("twice", 64, 0, 0, nullptr);
	void *a = kmem_cache_alloc(s, GFP_KERNEL);
	void *b = kmem_cache_alloc(s, GFP_KERNEL);
	kmem_cache_free(s, a);
	// a heads the CPU freelist now.
	EXPECT_DEATH(kmem_cache_free(s, a), "kernel BUG");

	// On a slab no CPU owns, the page freelist's head is checked.
	host_flush_cpu(s, 0);
	kmem_cache_free(s, b);
	EXPECT_DEATH(kmem_cache_free(s, b), "kernel BUG");
	kmem_cache_shrink(s);
	kmem_cache_destroy(s);
}

TEST_F(Slab, WrongCacheFreeIsRefusedWithSanityChecks)
{
	constexpr unsigned SLAB_SANITY_CHECKS = 0x100u;
	kmem_cache *checked = kmem_cache_create("checked", 96, 0, SLAB_SANITY_CHECKS, nullptr);
	kmem_cache *other = kmem_cache_create("other_cache", 96, 0, SLAB_POISON, nullptr);
	ASSERT_NE(checked, other);
	EXPECT_EQ(info_of(checked).cpu_partial, 0u); // a debug cache keeps no per-CPU partial slabs
	void *mine = kmem_cache_alloc(checked, GFP_KERNEL);
	void *theirs = kmem_cache_alloc(other, GFP_KERNEL);
	host_slab_info before;
	host_slab_of(theirs, &before);

	kmem_cache_free(checked, theirs);
	EXPECT_NE(host_log().find("cache_from_obj: Wrong slab cache. checked but object is from "
				  "other_cache\n"),
		  std::string::npos)
		<< host_log();
	EXPECT_EQ(warnings_logged(), 1);
	host_slab_info after;
	host_slab_of(theirs, &after);
	EXPECT_EQ(after.inuse, before.inuse); // still allocated

	kmem_cache_free(checked, mine);
	kmem_cache_free(other, theirs);
	kmem_cache_destroy(checked);
	kmem_cache_destroy(other);
	EXPECT_EQ(host_log().find("still has objects"), std::string::npos);
}

TEST_F(Slab, FreesFromAnotherCpu)
{
	kmem_cache *s = kmem_cache_create("remote", 128, 0, 0, nullptr);
	unsigned per_slab = info_of(s).objects;
	std::vector<void *> objs;
	for (unsigned i = 0; i < 3 * per_slab; i++)
		objs.push_back(kmem_cache_alloc(s, GFP_KERNEL));
	EXPECT_EQ(info_of(s).nr_slabs, 3);

	// CPU 1 frees everything: full slabs go to its partial chain, and the
	// CPU slab of CPU 0 gets them on its page freelist.
	host_set_cpu(1);
	for (void *p : objs)
		kmem_cache_free(s, p);
	struct host_cpu_info c1;
	host_cpu_info(s, 1, &c1);
	EXPECT_EQ(c1.slab, nullptr);
	EXPECT_GE(c1.partial_slabs, 1);

	// CPU 0 allocates them all again, each once.
	host_set_cpu(0);
	std::set<void *> again;
	for (unsigned i = 0; i < per_slab; i++)
		EXPECT_TRUE(again.insert(kmem_cache_alloc(s, GFP_KERNEL)).second);
	for (void *p : again)
		kmem_cache_free(s, p);

	host_flush_cpu(s, 1);
	host_flush_cpu(s, 0);
	EXPECT_EQ(kmem_cache_shrink(s), 0);
	EXPECT_EQ(info_of(s).nr_slabs, 0);
	kmem_cache_destroy(s);
}

TEST_F(Slab, BulkAllocAndFree)
{
	kmem_cache *s = kmem_cache_create("bulk", 256, 0, 0, nullptr);
	unsigned long before = host_pages_used();
	void *p[100];
	EXPECT_EQ(kmem_cache_alloc_bulk(s, GFP_KERNEL, 0, p), 0);
	ASSERT_EQ(kmem_cache_alloc_bulk(s, GFP_KERNEL | GFP_ZERO, 100, p), 100);
	std::set<void *> distinct(p, p + 100);
	EXPECT_EQ(distinct.size(), 100u);
	for (void *o : p)
		EXPECT_EQ(((unsigned char *)o)[255], 0);

	// Entries of several slabs interleaved, with a hole.
	std::swap(p[3], p[90]);
	void *hole = p[50];
	p[50] = nullptr;
	kmem_cache_free_bulk(s, 100, p);
	for (void *o : p)
		EXPECT_EQ(o, nullptr);
	host_flush_cpu(s, 0);
	EXPECT_EQ(kmem_cache_shrink(s), 1); // the slab of the hole's object stays
	kmem_cache_free(s, hole);
	EXPECT_EQ(kmem_cache_shrink(s), 0);
	EXPECT_EQ(host_pages_used(), before);
	kmem_cache_destroy(s);
}

TEST_F(Slab, BulkFailureKeepsNothing)
{
	kmem_cache *s = kmem_cache_create("bulk_fail", 2048, 0, 0, nullptr);
	unsigned long before = host_pages_used();
	void *p[64];
	host_pages_fail(0, -1);
	EXPECT_EQ(kmem_cache_alloc_bulk(s, GFP_KERNEL, 64, p), 0);
	host_pages_fail(100, 0);
	kmem_cache_shrink(s);
	EXPECT_EQ(info_of(s).nr_slabs, 0);
	EXPECT_EQ(host_pages_used(), before);
	kmem_cache_destroy(s);
}

TEST_F(Slab, BulkFreeWithoutCache)
{
	void *p[4] = {__kmalloc(100, GFP_KERNEL), __kmalloc(20000, GFP_KERNEL), nullptr,
		      __kmalloc(3000, GFP_KERNEL)};
	unsigned long with = host_pages_used();
	kmem_cache_free_bulk(nullptr, 4, p);
	EXPECT_EQ(host_pages_used(), with - 8);
	for (void *o : p)
		EXPECT_EQ(o, nullptr);
}

TEST_F(Slab, ShrinkOrdersPartialSlabsAndDestroyBalances)
{
	unsigned long before = host_pages_used();
	long slab_pages = host_node_stat(NR_SLAB_UNRECLAIMABLE);
	kmem_cache *s = kmem_cache_create("shrinker", 512, 0, 0, nullptr);
	unsigned per_slab = info_of(s).objects;
	std::vector<std::vector<void *>> slabs(8);
	for (auto &v : slabs)
		for (unsigned i = 0; i < per_slab; i++)
			v.push_back(kmem_cache_alloc(s, GFP_KERNEL));
	host_flush_cpu(s, 0);
	// Slab k keeps k objects allocated (slab 0 becomes empty).
	for (unsigned k = 0; k < slabs.size(); k++)
		for (unsigned i = k; i < per_slab; i++)
			kmem_cache_free(s, slabs[k][i]);
	host_flush_cpu(s, 0);

	EXPECT_EQ(kmem_cache_shrink(s), 1);
	int counts[16];
	int n = host_partial_free_counts(s, counts, 16);
	ASSERT_EQ(n, 7); // the empty slab was freed
	for (int i = 1; i < n; i++)
		EXPECT_LE(counts[i - 1], counts[i]) << i;
	EXPECT_EQ(info_of(s).nr_slabs, 7);

	for (unsigned k = 0; k < slabs.size(); k++)
		for (unsigned i = 0; i < k; i++)
			kmem_cache_free(s, slabs[k][i]);
	kmem_cache_destroy(s);
	EXPECT_EQ(host_pages_used(), before);
	EXPECT_EQ(host_node_stat(NR_SLAB_UNRECLAIMABLE), slab_pages);
}

TEST_F(Slab, ReclaimableCachesCountApart)
{
	long rec = host_node_stat(NR_SLAB_RECLAIMABLE);
	kmem_cache *s = kmem_cache_create("reclaimable", 1000, 0, SLAB_RECLAIM_ACCOUNT, nullptr);
	void *o = kmem_cache_alloc(s, GFP_KERNEL);
	EXPECT_EQ(host_node_stat(NR_SLAB_RECLAIMABLE), rec + (1L << info_of(s).order));
	kmem_cache_free(s, o);
	kmem_cache_destroy(s);
	EXPECT_EQ(host_node_stat(NR_SLAB_RECLAIMABLE), rec);
}

TEST_F(Slab, DestroyWithObjectsLeftReportsThem)
{
	kmem_cache *s = kmem_cache_create("leaky", 64, 0, 0, nullptr);
	void *o = kmem_cache_alloc(s, GFP_KERNEL);
	kmem_cache_destroy(s);
	EXPECT_NE(host_log().find("Objects remaining in leaky on __kmem_cache_shutdown()"),
		  std::string::npos)
		<< host_log();
	EXPECT_NE(host_log().find("kmem_cache_destroy leaky: Slab cache still has objects"),
		  std::string::npos);
	// The cache is still usable by its objects.
	kmem_cache_free(s, o);
}

TEST_F(Slab, UnexpectedGfpIsFixedUp)
{
	kmem_cache *s = kmem_cache_create("highmem_gfp", 72, 0, 0, nullptr);
	void *o = kmem_cache_alloc(s, GFP_KERNEL | GFP_HIGHMEM);
	ASSERT_NE(o, nullptr);
	EXPECT_NE(host_log().find("Unexpected gfp: 0x2 (__GFP_HIGHMEM). Fixing up to gfp:"),
		  std::string::npos)
		<< host_log();
	kmem_cache_free(s, o);
	kmem_cache_destroy(s);
}

TEST_F(Slab, OutOfMemoryReport)
{
	kmem_cache *s = kmem_cache_create("oom_cache", 88, 0, 0, nullptr);
	host_pages_fail(0, -1);
	EXPECT_EQ(kmem_cache_alloc(s, GFP_KERNEL), nullptr);
	host_pages_fail(100, 0);
	EXPECT_NE(host_log().find("SLUB: Unable to allocate memory on node -1, gfp=0x6000c0(GFP_KERNEL)"),
		  std::string::npos)
		<< host_log();
	EXPECT_NE(host_log().find("  cache: oom_cache, object size: 88, buffer size: 88, default "
				  "order: 0, min order: 0\n"),
		  std::string::npos);
	host_log_clear();
	host_pages_fail(0, -1);
	EXPECT_EQ(kmem_cache_alloc(s, GFP_KERNEL | 0x200u /* __GFP_NOWARN */), nullptr);
	host_pages_fail(100, 0);
	EXPECT_EQ(host_log(), "");
	kmem_cache_destroy(s);
}

// A slow path that drops the CPU slab changes the state a fast path read, so
// it moves the transaction number on: a fast-path free interrupted by it must
// retry rather than put its object on a freelist without a slab.
TEST_F(Slab, DroppingTheCpuSlabAdvancesTheTransaction)
{
	kmem_cache *s = kmem_cache_create("tid_cache", 88, 0, 0, nullptr);
	std::vector<void *> objs;
	struct host_cpu_info c;
	do {
		objs.push_back(kmem_cache_alloc(s, GFP_KERNEL));
		ASSERT_NE(objs.back(), nullptr);
		host_cpu_info(s, 0, &c);
	} while (c.freelist_len > 0);
	ASSERT_NE(c.slab, nullptr);

	host_pages_fail(0, -1);
	EXPECT_EQ(kmem_cache_alloc(s, GFP_KERNEL | 0x200u /* __GFP_NOWARN */), nullptr);
	host_pages_fail(100, 0);
	struct host_cpu_info after;
	host_cpu_info(s, 0, &after);
	EXPECT_EQ(after.slab, nullptr);
	EXPECT_NE(after.tid, c.tid);

	for (void *o : objs)
		kmem_cache_free(s, o);
	kmem_cache_destroy(s);
}

TEST_F(Slab, SlabinfoText)
{
	std::vector<char> buf(65536);
	int len = slabinfo_text(buf.data(), buf.size());
	ASSERT_LT((size_t)len, buf.size());
	std::string text(buf.data(), len);
	EXPECT_EQ(text.rfind("slabinfo - version: 2.1\n# name            <active_objs> <num_objs> "
			     "<objsize> <objperslab> <pagesperslab> : tunables <limit> <batchcount> "
			     "<sharedfactor> : slabdata <active_slabs> <num_slabs> <sharedavail>\n",
			     0),
		  0u);
	for (const char *name : {"kmalloc-64 ", "kmalloc-8192 ", "dma-kmalloc-64 ", "kmem_cache "})
		EXPECT_NE(text.find(std::string("\n") + name), std::string::npos) << name;
	EXPECT_EQ(text.find("kmalloc-32 "), std::string::npos);
	EXPECT_EQ(text.find("\nkmalloc-96 "), std::string::npos);
	// The oldest caches come last.
	EXPECT_LT(text.find("\ndma-kmalloc-64 "), text.find("\nkmalloc-64 "));
	EXPECT_NE(text.find("kmalloc-8192           "), std::string::npos);
	EXPECT_NE(text.find(" 8192    4    8 : tunables    0    0    0 : slabdata "), std::string::npos)
		<< text;
	EXPECT_EQ(slabinfo_write("x", 1), -5);
}

TEST_F(Slab, UnreclaimableSummary)
{
	kmem_cache *u = kmem_cache_create("unrec_summary", 1024, 0, 0, nullptr);
	kmem_cache *r = kmem_cache_create("rec_summary", 1024, 0, SLAB_RECLAIM_ACCOUNT, nullptr);
	void *a = kmem_cache_alloc(u, GFP_KERNEL), *b = kmem_cache_alloc(r, GFP_KERNEL);
	dump_unreclaimable_slab();
	const std::string &log = host_log();
	EXPECT_NE(log.find("Unreclaimable slab info:\n"), std::string::npos);
	EXPECT_NE(log.find("Name                      Used          Total\n"), std::string::npos);
	// Objects on a CPU slab count as used: one slab of 16 KiB (16 objects).
	EXPECT_NE(log.find("unrec_summary             16KB         16KB\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("\n\0016rec_summary"), std::string::npos) << log;
	kmem_cache_free(u, a);
	kmem_cache_free(r, b);
	kmem_cache_destroy(u);
	kmem_cache_destroy(r);
}

} // namespace

// Hardened user copies: the kernel side of a copy is checked against the
// stack, the slab object's user-copy region and the kernel's code.
extern "C" char host_image[];
extern "C" union {
	char bytes[8192];
} init_thread_union;

namespace {

class Usercopy : public Slab {};

// The text as a regular expression that matches only itself.
std::string literal(const std::string &text)
{
	std::string re;
	for (char c : text) {
		if (std::strchr("\\^$.|?*+()[]{}", c))
			re += '\\';
		re += c;
	}
	return re;
}

TEST_F(Usercopy, AcceptedRanges)
{
	__check_object_size(nullptr, 0, true); // nothing to copy: not checked
	void *obj = __kmalloc(64, GFP_KERNEL);
	__check_object_size(obj, 64, true);
	__check_object_size((char *)obj + 10, 54, false);
	__check_object_size(init_thread_union.bytes + 100, 200, true); // inside the stack
	void *big = __kmalloc(20000, GFP_KERNEL);
	__check_object_size(big, 100000, true); // pages that are not slabs are not checked
	kfree(big);
	kfree(obj);
}

TEST_F(Usercopy, Rejections)
{
	char *obj = (char *)__kmalloc(64, GFP_KERNEL);
	host_slab_info si;
	ASSERT_TRUE(host_slab_of(obj, &si));
	unsigned long off = (unsigned long)(obj - (char *)si.start) % 64;
	kmem_cache *plain = kmem_cache_create("no_region", 48, 0, 0, nullptr);
	char *pobj = (char *)kmem_cache_alloc(plain, GFP_KERNEL);
	ASSERT_TRUE(host_slab_of(pobj, &si));
	unsigned long poff = (unsigned long)(pobj - (char *)si.start) % info_of(plain).size;

	const struct {
		const void *ptr;
		unsigned long n;
		bool to_user;
		std::string report;
	} rows[] = {
		{nullptr, 8, true, "exposure attempt detected from null address (offset 0, size 8)!"},
		{(void *)16, 4, false, "overwrite attempt detected to null address (offset 16, size 4)!"},
		{(void *)0xfffffff0u, 0x20, true, "exposure attempt detected from wrapped address (offset 0, size 16)!"},
		{obj, 100, false,
		 "overwrite attempt detected to SLUB object 'kmalloc-64' (offset " + std::to_string(off) +
			 ", size 100)!"},
		{pobj, 8, true,
		 "exposure attempt detected from SLUB object 'no_region' (offset " +
			 std::to_string(poff) + ", size 8)!"},
		{init_thread_union.bytes + 8000, 400, true,
		 "exposure attempt detected from process stack (offset 0, size 400)!"},
		{host_image + 0x100, 16, true,
		 "exposure attempt detected from kernel text (offset 256, size 16)!"},
	};
	for (auto &r : rows)
		EXPECT_DEATH(__check_object_size(r.ptr, r.n, r.to_user),
			     literal("usercopy: Kernel memory " + r.report))
			<< r.report;
	kmem_cache_free(plain, pobj);
	kmem_cache_destroy(plain);
	kfree(obj);
}

} // namespace

// The attributes of a cache's directory, through their show and store functions.

namespace {

std::string show(kmem_cache *s, const char *name)
{
	static char buf[4096];
	long n = slab_attr_show(s, name, buf);
	return n < 0 ? "error " + std::to_string(n) : std::string(buf, n);
}

long store(kmem_cache *s, const char *name, const char *text)
{
	return slab_attr_store(s, name, text, std::strlen(text));
}

TEST_F(Slab, SysfsAttributes)
{
	kmem_cache *s = kmem_cache_create("attrs", 200, 0, SLAB_HWCACHE_ALIGN, nullptr);
	EXPECT_EQ(show(s, "slab_size"), "256\n");
	EXPECT_EQ(show(s, "object_size"), "200\n");
	EXPECT_EQ(show(s, "objs_per_slab"), "16\n");
	EXPECT_EQ(show(s, "hwcache_align"), "1\n");
	EXPECT_EQ(show(s, "aliases"), "0\n");
	EXPECT_EQ(show(s, "ctor"), "");
	EXPECT_EQ(show(s, "alloc_calls"), "error -38");
	EXPECT_EQ(show(s, "no_such_file"), "error -2");

	// Order: bounded by slub_max_order; a new order changes the geometry.
	EXPECT_EQ(store(s, "order", "4"), -22);
	EXPECT_EQ(store(s, "order", "x"), -22);
	EXPECT_EQ(store(s, "order", "1\n"), 2);
	EXPECT_EQ(show(s, "order"), "1\n");
	EXPECT_EQ(show(s, "objs_per_slab"), "32\n");

	EXPECT_EQ(store(s, "min_partial", "3"), 1);
	EXPECT_EQ(show(s, "min_partial"), "5\n");
	EXPECT_EQ(store(s, "min_partial", "50"), 2);
	EXPECT_EQ(show(s, "min_partial"), "10\n");
	EXPECT_EQ(store(s, "slab_size", "1"), -5);
	EXPECT_EQ(store(s, "shrink", "0"), -22);

	// Counters of a cache with one CPU slab holding 3 objects.
	void *o[3];
	for (void *&p : o)
		p = kmem_cache_alloc(s, GFP_KERNEL);
	EXPECT_EQ(show(s, "slabs"), "1\n");
	EXPECT_EQ(show(s, "cpu_slabs"), "1\n");
	EXPECT_EQ(show(s, "total_objects"), "32\n");
	EXPECT_EQ(show(s, "partial"), "0\n");
	EXPECT_EQ(store(s, "red_zone", "1"), -16); // slabs exist
	EXPECT_EQ(store(s, "sanity_checks", "1"), -16);
	for (void *p : o)
		kmem_cache_free(s, p);
	host_flush_cpu(s, 0);
	EXPECT_EQ(show(s, "partial"), "1\n");
	EXPECT_EQ(show(s, "objects_partial"), "0\n");
	EXPECT_EQ(store(s, "shrink", "1"), 1);
	EXPECT_EQ(show(s, "slabs"), "0\n");
	EXPECT_EQ(store(s, "cpu_partial", "0"), 1);
	EXPECT_EQ(show(s, "cpu_partial"), "0\n");
	kmem_cache_destroy(s);

	kmem_cache *m = kmem_cache_create("attrs_m1", 44, 0, 0, nullptr);
	ASSERT_EQ(kmem_cache_create("attrs_m2", 48, 0, 0, nullptr), m);
	EXPECT_EQ(show(m, "aliases"), "1\n");
	EXPECT_EQ(store(m, "trace", "1"), -22); // two creators
	kmem_cache_destroy(m);
	kmem_cache_destroy(m);
}

TEST_F(Slab, UniqueIdentifiers)
{
	kmem_cache *a = kmem_cache_create("uid_plain", 1000, 0, 0, nullptr);
	kmem_cache *b = kmem_cache_create("uid_rec", 1000, 0, SLAB_RECLAIM_ACCOUNT, nullptr);
	char *ia = create_unique_id(a), *ib = create_unique_id(b);
	EXPECT_STREQ(ia, ":0001000");
	EXPECT_STREQ(ib, ":a-0001000");
	EXPECT_STREQ(create_unique_id(kmalloc_slab(64, GFP_DMA)), ":d-0000064");
	kfree(ia);
	kfree(ib);
	kmem_cache_destroy(a);
	kmem_cache_destroy(b);
}

} // namespace
