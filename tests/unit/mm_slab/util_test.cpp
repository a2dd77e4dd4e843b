// The memory utilities on the real allocator: copies of kernel strings and
// memory, copies of user memory (with an unmapped range for faults),
// kvmalloc's choice between kmalloc and vmalloc, and randomize_page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "slab_inspect.h"
#include "slab_view.h"

extern "C" {
void host_user_fault_range(const void *start, size_t len);
void host_user_fault_clear();
extern const char *host_rodata_string;
extern int host_vmalloc_calls;
}

namespace {

long err_of(const void *p) { return (uintptr_t)p >= (uintptr_t)-4095 ? (long)(intptr_t)p : 0; }

TEST(Util, KernelCopies)
{
	// A string in read-only data is used by reference and never freed.
	std::strcpy((char *)host_rodata_string, "constant");
	EXPECT_EQ(kstrdup_const(host_rodata_string, GFP_KERNEL), host_rodata_string);
	kfree_const(host_rodata_string);

	char heap[] = "on the stack";
	const char *copy = kstrdup_const(heap, GFP_KERNEL);
	EXPECT_NE(copy, heap);
	EXPECT_STREQ(copy, heap);
	kfree_const(copy);

	char *n = kstrndup("truncated", 5, GFP_KERNEL);
	EXPECT_STREQ(n, "trunc");
	kfree(n);
	char *m = kmemdup_nul("ab\0cd", 5, GFP_KERNEL);
	EXPECT_EQ(std::memcmp(m, "ab\0cd\0", 6), 0);
	kfree(m);
	EXPECT_EQ(kmemdup_nul(nullptr, 3, GFP_KERNEL), nullptr);
}

TEST(Util, UserCopies)
{
	static char user[256];
	std::strcpy(user, "exactly16bytes!");
	// 16 bytes with the NUL: n = 16 fits, n = 15 does not.
	char *s = strndup_user(user, 16);
	ASSERT_EQ(err_of(s), 0);
	EXPECT_STREQ(s, "exactly16bytes!");
	kfree(s);
	EXPECT_EQ(err_of(strndup_user(user, 15)), -22);

	char *z = (char *)memdup_user_nul(user, 7);
	ASSERT_EQ(err_of(z), 0);
	EXPECT_STREQ(z, "exactly");
	kfree(z);

	// A range running into unmapped memory fails without a leak.
	unsigned long used = host_pages_used();
	host_user_fault_range(user + 100, 16);
	EXPECT_EQ(err_of(memdup_user(user + 90, 20)), -14);
	EXPECT_EQ(err_of(memdup_user_nul(user + 90, 20)), -14);
	void *ok = memdup_user(user, 100);
	EXPECT_EQ(err_of(ok), 0);
	kfree(ok);
	host_user_fault_clear();
	EXPECT_EQ(host_pages_used(), used);
}

TEST(Util, KvmallocChoosesVmallocOnlyWhenAllowed)
{
	host_vmalloc_calls = 0;
	void *small = kvmalloc_node(4096, GFP_KERNEL, -1);
	ASSERT_NE(small, nullptr);
	kvfree(small);

	// Contiguous pages are out: a block above a page goes to vmalloc, with GFP_KERNEL only.
	host_pages_fail(0, -1);
	// (a 4096-byte object may still come from a partial slab)
	kvfree(kvmalloc_node(4096, GFP_KERNEL, -1));
	EXPECT_EQ(host_vmalloc_calls, 0);
	EXPECT_EQ(kvmalloc_node(20000, GFP_NOFS, -1), nullptr);
	EXPECT_EQ(host_vmalloc_calls, 0);
	kvmalloc_node(20000, GFP_KERNEL, -1);
	EXPECT_EQ(host_vmalloc_calls, 1);
	host_pages_fail(100, 0);
}

TEST(Util, RandomizePage)
{
	// A range below one page past the rounded start holds no page.
	EXPECT_EQ(randomize_page(0x10001000, 0x800), 0x10001000u);
	EXPECT_EQ(randomize_page(0x10000800, 0x100), 0x10001000u);
	for (int i = 0; i < 100; i++) {
		unsigned long p = randomize_page(0x10000000, 0x10000);
		EXPECT_EQ(p & 0xfff, 0u);
		EXPECT_GE(p, 0x10000000u);
		EXPECT_LT(p, 0x10010000u);
		// Near the top the range is cut at the end of the address space.
		unsigned long q = randomize_page(0xfffe0000, 0x100000);
		EXPECT_GE(q, 0xfffe0000u);
	}
}

} // namespace
