// Strings copied from and measured in user memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "iov_types.h"
#include "user_region.h"

namespace {

// A string of len 'a'..'z' bytes and its NUL placed so that its first byte
// lies at offset off of page 1 (page 2 follows; page 0 precedes).
struct Placed {
	UserRegion region{3};
	char *str;
	Placed(size_t off, size_t len)
	{
		str = reinterpret_cast<char *>(region.page(1) + off);
		for (size_t i = 0; i < len; i++)
			str[i] = char('a' + i % 26);
		str[len] = 0;
	}
};

TEST(UserString, CopyAndLengthTable)
{
	AddrLimit limit(kUserDS);
	struct {
		size_t off, len;
		long count, copy, length;
	} cases[] = {
		{0, 3, 10, 3, 4},     // found within count
		{0, 3, 3, 3, 4},      // exactly count bytes, no NUL copied; length too long
		{0, 3, 4, 3, 4},      // NUL is the count-th byte
		{1, 3, 10, 3, 4},     // misaligned start
		{3, 9, 100, 9, 10},   // crosses words at an odd address
		{2, 0, 5, 0, 1},      // empty string
		{0, 20, 7, 7, 8},     // too long
		{1, 20, 0, 0, 0},     // count 0
		{1, 20, -1, 0, 0},    // negative count
		{4093, 6, 50, 6, 7},  // crosses into page 2
	};
	for (auto &c : cases) {
		Placed p(c.off, c.len);
		char dst[128];
		memset(dst, 0x55, sizeof(dst));
		EXPECT_EQ(strncpy_from_user(dst, p.str, c.count), c.copy) << c.off << "+" << c.len;
		long n = c.copy < c.count ? c.copy + 1 : c.copy; // bytes that must match
		EXPECT_EQ(memcmp(dst, p.str, n), 0) << c.off << "+" << c.len;
		if (c.count > 0)
			EXPECT_EQ((unsigned char)dst[c.count], 0x55) << "written past count";
		EXPECT_EQ(strnlen_user(p.str, c.count), c.count > 0 && c.length > c.count ? c.count + 1
											    : c.length)
			<< c.off << "+" << c.len;
	}
}

TEST(UserString, NulOnUnmappedPageFaults)
{
	AddrLimit limit(kUserDS);
	// The string runs to the end of page 1 and its NUL would be on page 2.
	for (size_t start : {kPage - 16, kPage - 5, kPage - 2}) {
		Placed p(0, 0);
		char *s = reinterpret_cast<char *>(p.region.page(1) + start);
		memset(s, 'x', kPage - start);
		p.region.unmap(2);
		char dst[64];
		EXPECT_EQ(strncpy_from_user(dst, s, 64), -EFAULT) << start;
		EXPECT_EQ(strnlen_user(s, 64), 0) << start;
		// A count that ends before the hole is still served.
		long room = long(kPage - start);
		EXPECT_EQ(strncpy_from_user(dst, s, room), room) << start;
		EXPECT_EQ(strnlen_user(s, room), room + 1) << start;
		EXPECT_EQ(memcmp(dst, s, room), 0);
	}
}

TEST(UserString, AddressLimitBoundsTheRead)
{
	Placed p(0, 0);
	char *s = reinterpret_cast<char *>(p.region.page(1));
	memset(s, 'y', 10);
	s[10] = 0;
	char dst[32];
	{
		// The limit falls inside the string: the end of user space comes first.
		AddrLimit limit(reinterpret_cast<unsigned long>(s + 6));
		EXPECT_EQ(strncpy_from_user(dst, s, 32), -EFAULT);
		EXPECT_EQ(strnlen_user(s, 32), 0);
		// But a count inside the allowed range is the caller's limit.
		EXPECT_EQ(strncpy_from_user(dst, s, 4), 4);
		EXPECT_EQ(strnlen_user(s, 4), 5);
	}
	{
		// A source at or above the limit fails without reading.
		AddrLimit limit(reinterpret_cast<unsigned long>(s));
		p.region.unmap(1); // any read would fault; the result is the same either way
		EXPECT_EQ(strncpy_from_user(dst, s, 32), -EFAULT);
		EXPECT_EQ(strnlen_user(s, 32), 0);
		p.region.remap(1);
	}
	{
		// The kernel limit admits the whole address space.
		AddrLimit limit(kKernelDS);
		EXPECT_EQ(strncpy_from_user(dst, s, 32), 10);
		EXPECT_STREQ(dst, "yyyyyyyyyy");
		EXPECT_EQ(strnlen_user(s, 32), 11);
	}
}

TEST(UserString, SourceOnUnmappedPage)
{
	AddrLimit limit(kUserDS);
	Placed p(0, 3);
	p.region.unmap(1);
	char dst[16];
	EXPECT_EQ(strncpy_from_user(dst, p.str, 16), -EFAULT);
	EXPECT_EQ(strnlen_user(p.str + 1, 16), 0);
}

} // namespace
