// The argument area: strings copied downward from the top of the new
// stack in order, across page boundaries; the per-string and whole-area
// limits with their E2BIG; the charge to the caller; and the removal of
// the first argument.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "args_view.h"

namespace {

constexpr unsigned long kPage = 4096, kKiB = 1024, kMiB = 1024 * kKiB;
constexpr unsigned long kBig = 1UL << 30; /* no bound on the stack's growth */

std::string area(unsigned long from, unsigned long len)
{
	std::string s(len, '\0');
	ea_read(from, s.data(), len);
	return s;
}

/* The strings as user memory holds them: the length scan reads whole words, so each has room behind it. */
int copy(const std::vector<std::string> &strs)
{
	std::vector<std::vector<char>> bufs;
	std::vector<const char *> p;
	for (const auto &s : strs) {
		bufs.emplace_back(s.size() + 16, '\0');
		std::memcpy(bufs.back().data(), s.data(), s.size());
	}
	for (const auto &b : bufs)
		p.push_back(b.data());
	p.push_back(nullptr);
	return ea_copy(p.data(), (int)strs.size());
}

TEST(ArgStrings, CopiedInOrderBelowTheTopAcrossPages)
{
	ea_reset(8 * kMiB, 3, 0, kBig);
	const std::string long_one(10000, 'x');
	ASSERT_EQ(copy({ "first", long_one, "last" }), 0);

	const unsigned long len = 6 + 10001 + 5;
	EXPECT_EQ(ea_p(), EA_TOP - 4 - len);
	EXPECT_EQ(area(ea_p(), len), std::string("first\0", 6) + long_one + '\0' + std::string("last\0", 5));
	EXPECT_EQ(ea_vma_start(), (EA_TOP - 4 - len) & ~(kPage - 1));
	/* Three pages of stack and 12 bytes of pointers: three whole pages charged. */
	EXPECT_EQ(ea_vma_pages(), 3u);
	EXPECT_EQ(ea_anon_pages(), 3);
}

TEST(ArgStrings, OneStringUpTo32PagesWithItsTerminator)
{
	ea_reset(kBig, 1, 0, kBig);
	EXPECT_EQ(copy({ std::string(128 * kKiB - 1, 'a') }), 0);
	EXPECT_EQ(ea_p(), EA_TOP - 4 - 128 * kKiB);

	ea_reset(kBig, 1, 0, kBig);
	EXPECT_EQ(copy({ std::string(128 * kKiB, 'a') }), -E2BIG);
}

TEST(ArgStrings, WholeAreaLimit)
{
	/* Above 32 pages the area may take a quarter of the stack limit: 160 KiB of 640 KiB. */
	ea_reset(640 * kKiB, 2, 0, kBig);
	EXPECT_EQ(copy({ std::string(128 * kKiB - 1, 'b'), std::string(20 * kKiB, 'b') }), 0);
	ea_reset(640 * kKiB, 2, 0, kBig);
	EXPECT_EQ(copy({ std::string(128 * kKiB - 1, 'b'), std::string(40 * kKiB, 'b') }), -E2BIG);

	/* A stack that cannot grow for the next page: E2BIG too. */
	ea_reset(8 * kMiB, 1, 0, 2 * kPage);
	EXPECT_EQ(copy({ std::string(3 * kPage, 'd') }), -E2BIG);
}

TEST(ArgStrings, RemoveArgZeroAcrossAPageBoundary)
{
	ea_reset(8 * kMiB, 2, 0, kBig);
	/* The first string lies across the boundary of the top two pages. */
	const std::string second(4000, 's');
	const std::string first(300, 'f');
	ASSERT_EQ(copy({ first, second }), 0);
	const unsigned long p = ea_p();
	ASSERT_EQ(ea_remove_arg_zero(), 0);
	EXPECT_EQ(ea_p(), p + first.size() + 1);
	EXPECT_EQ(ea_argc(), 1);
	EXPECT_EQ(area(ea_p(), second.size() + 1), second + '\0');
}

} // namespace
