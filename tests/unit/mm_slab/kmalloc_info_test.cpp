// The size-class table: a name and size for every class index up to
// 64 MiB, of which the allocator creates only the classes it serves.
#include <gtest/gtest.h>

#include <string>

#include "slab_inspect.h"

struct kmalloc_info_struct {
	const char *name;
	unsigned int size;
};

extern "C" {
extern const kmalloc_info_struct kmalloc_info[27];
extern kmem_cache *kmalloc_caches[14];
extern kmem_cache *kmalloc_dma_caches[14];
}

namespace {

TEST(KmallocInfo, NamesEveryIndexUpTo64MiB)
{
	EXPECT_EQ(kmalloc_info[0].name, nullptr);
	EXPECT_EQ(kmalloc_info[0].size, 0u);
	EXPECT_STREQ(kmalloc_info[1].name, "kmalloc-96");
	EXPECT_EQ(kmalloc_info[1].size, 96u);
	EXPECT_STREQ(kmalloc_info[2].name, "kmalloc-192");
	EXPECT_EQ(kmalloc_info[2].size, 192u);
	for (unsigned i = 3; i < 27; i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(kmalloc_info[i].size, 1u << i);
		ASSERT_NE(kmalloc_info[i].name, nullptr);
		EXPECT_EQ(std::string(kmalloc_info[i].name), "kmalloc-" + std::to_string(1u << i));
	}
	EXPECT_STREQ(kmalloc_info[26].name, "kmalloc-67108864");
}

TEST(KmallocInfo, OnlyTheServedClassesAreCreated)
{
	// 64 bytes to 8 KiB and the 192-byte class; no 8-32 (the 64-byte
	// alignment) nor 96 (not a multiple of it).
	for (unsigned i = 0; i < 14; i++) {
		SCOPED_TRACE(i);
		bool served = i == 2 || (i >= 6 && i <= 13);
		ASSERT_EQ(kmalloc_caches[i] != nullptr, served);
		ASSERT_EQ(kmalloc_dma_caches[i] != nullptr, served);
		if (!served)
			continue;
		struct host_cache_info c, d;
		host_cache_info(kmalloc_caches[i], &c);
		host_cache_info(kmalloc_dma_caches[i], &d);
		EXPECT_STREQ(c.name, kmalloc_info[i].name);
		EXPECT_EQ(c.object_size, kmalloc_info[i].size);
		EXPECT_EQ(std::string(d.name), "dma-" + std::string(kmalloc_info[i].name));
		EXPECT_EQ(d.object_size, kmalloc_info[i].size);
	}
}

} // namespace
