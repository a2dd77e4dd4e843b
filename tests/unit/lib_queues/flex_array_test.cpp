// Flexible arrays: capacity limits, parts on demand, the free pattern.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "kconsts.h"

struct flex_array;
extern "C" {
flex_array *flex_array_alloc(int element_size, unsigned int total, unsigned int flags);
int flex_array_prealloc(flex_array *fa, unsigned int start, unsigned int nr, unsigned int flags);
void flex_array_free(flex_array *fa);
int flex_array_put(flex_array *fa, unsigned int nr, void *src, unsigned int flags);
int flex_array_clear(flex_array *fa, unsigned int nr);
void *flex_array_get(flex_array *fa, unsigned int nr);
void *flex_array_get_ptr(flex_array *fa, unsigned int nr);
int flex_array_shrink(flex_array *fa);
long host_kmalloc_live();
void host_kmalloc_fail_next(int n);
}

namespace {

bool all_free(const void *p, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (static_cast<const unsigned char *>(p)[i] != 0x6c)
			return false;
	return true;
}

TEST(FlexArray, CapacityLimits)
{
	long live = host_kmalloc_live();
	struct {
		int size;
		unsigned total;
		bool ok;
	} cases[] = {
		{4, 1019, true},      {4, 1020, true},   {8, 1019 * 512, true}, {8, 1019 * 512 + 1, false},
		{5000, 1, false},     {4096, 1019, true}, {4096, 1020, false},  {0, 100000, true},
	};
	for (auto &c : cases) {
		flex_array *fa = flex_array_alloc(c.size, c.total, GFP_KERNEL);
		EXPECT_EQ(fa != nullptr, c.ok) << c.size << " x " << c.total;
		if (fa)
			flex_array_free(fa);
	}
	EXPECT_EQ(host_kmalloc_live(), live);
}

TEST(FlexArray, FitsInBase)
{
	flex_array *fa = flex_array_alloc(4, 1019, GFP_KERNEL);
	ASSERT_NE(fa, nullptr);
	long live = host_kmalloc_live();
	EXPECT_TRUE(all_free(flex_array_get(fa, 1018), 4)) << "never written: the free pattern";
	unsigned v = 0xdeadbeef;
	EXPECT_EQ(flex_array_put(fa, 1018, &v, GFP_KERNEL), 0);
	EXPECT_EQ(host_kmalloc_live(), live) << "no part for a fits-in-base array";
	EXPECT_EQ(*(unsigned *)flex_array_get(fa, 1018), v);
	EXPECT_EQ((char *)flex_array_get(fa, 1) - (char *)flex_array_get(fa, 0), 4);
	EXPECT_EQ(flex_array_put(fa, 1019, &v, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(flex_array_get(fa, 1019), nullptr);
	EXPECT_EQ(flex_array_prealloc(fa, 0, 1019, GFP_KERNEL), 0);
	EXPECT_EQ(flex_array_shrink(fa), 0);
	flex_array_free(fa);
}

TEST(FlexArray, PartsOnDemandAndShrink)
{
	flex_array *fa = flex_array_alloc(4, 1020, GFP_KERNEL);
	ASSERT_NE(fa, nullptr);
	long live = host_kmalloc_live();
	EXPECT_EQ(flex_array_get(fa, 1019), nullptr) << "part never allocated";
	EXPECT_EQ(flex_array_clear(fa, 1019), -EINVAL);
	unsigned v = 7;
	EXPECT_EQ(flex_array_put(fa, 1019, &v, GFP_KERNEL), 0);
	EXPECT_EQ(host_kmalloc_live(), live + 1);
	EXPECT_EQ(*(unsigned *)flex_array_get(fa, 1019), 7u);
	// Elements 1019 and 1023 share part 0 (1024 per part); 1024 is in part 1.
	EXPECT_EQ((char *)flex_array_get(fa, 1019) - (char *)flex_array_get(fa, 1000), 19 * 4);
	EXPECT_EQ(flex_array_clear(fa, 1019), 0);
	EXPECT_TRUE(all_free(flex_array_get(fa, 1019), 4));
	EXPECT_EQ(flex_array_shrink(fa), 1);
	EXPECT_EQ(host_kmalloc_live(), live);
	EXPECT_EQ(flex_array_get(fa, 1019), nullptr);

	// Pointer elements.
	flex_array *pa = flex_array_alloc(sizeof(void *), 5000, GFP_KERNEL);
	ASSERT_NE(pa, nullptr);
	void *p = &v;
	EXPECT_EQ(flex_array_put(pa, 4999, &p, GFP_KERNEL), 0);
	EXPECT_EQ(flex_array_get_ptr(pa, 4999), &v);
	EXPECT_EQ(flex_array_get_ptr(pa, 0), nullptr);
	flex_array_free(pa);
	flex_array_free(fa);
}

TEST(FlexArray, ZeroedPartsAreNotFree)
{
	flex_array *fa = flex_array_alloc(8, 2000, GFP_KERNEL | __GFP_ZERO);
	ASSERT_NE(fa, nullptr);
	EXPECT_EQ(flex_array_prealloc(fa, 0, 600, GFP_KERNEL | __GFP_ZERO), 0); // parts 0 and 1
	unsigned char zero[8] = {};
	EXPECT_EQ(memcmp(flex_array_get(fa, 513), zero, 8), 0);
	EXPECT_EQ(flex_array_clear(fa, 513), 0);
	EXPECT_TRUE(all_free(flex_array_get(fa, 513), 8));
	EXPECT_EQ(flex_array_shrink(fa), 0) << "zeroed storage is not the free pattern";
	flex_array_free(fa);
}

TEST(FlexArray, PreallocBounds)
{
	flex_array *fa = flex_array_alloc(16, 3000, GFP_KERNEL); // 256 per part
	ASSERT_NE(fa, nullptr);
	EXPECT_EQ(flex_array_prealloc(fa, 0, 0, GFP_KERNEL), 0);
	EXPECT_EQ(flex_array_prealloc(fa, 3000, 0, GFP_KERNEL), -ENOSPC);
	EXPECT_EQ(flex_array_prealloc(fa, 10, 0, GFP_KERNEL), 0);
	EXPECT_EQ(flex_array_prealloc(fa, 2990, 11, GFP_KERNEL), -ENOSPC);
	long live = host_kmalloc_live();
	EXPECT_EQ(flex_array_prealloc(fa, 255, 2, GFP_KERNEL), 0);
	EXPECT_EQ(host_kmalloc_live(), live + 2);
	// The first failure stops; parts already allocated are kept.
	host_kmalloc_fail_next(1);
	EXPECT_EQ(flex_array_prealloc(fa, 0, 1024, GFP_KERNEL), -ENOMEM);
	EXPECT_EQ(host_kmalloc_live(), live + 2);
	EXPECT_NE(flex_array_get(fa, 256), nullptr);
	host_kmalloc_fail_next(1);
	unsigned char e[16] = {};
	EXPECT_EQ(flex_array_put(fa, 2000, e, GFP_KERNEL), -ENOMEM);
	flex_array_free(fa);
}

} // namespace
