// Bad-page reports come in bursts of at most 60; for 60 seconds from a
// burst's first report the rest are only counted, and the next report after
// the window says how many were suppressed. The limiter's state lives for
// the whole process, so this program holds only this test.
#include <string>

#include "host.h"
#include "page_fx.h"

using namespace pg;

extern "C" uint64_t jiffies_64;

namespace {

size_t reports(const std::string &log)
{
	size_t n = 0;
	for (size_t pos = 0; (pos = log.find("BUG: Bad page state in process", pos)) != std::string::npos; pos++)
		n++;
	return n;
}

// Frees one page with PG_slab set: one bad-page report (or a count).
void free_bad_page()
{
	struct page *p = __alloc_pages_nodemask(GFP_KERNEL, 0, 0, nullptr);
	ASSERT_NE(p, nullptr);
	*fx_flags(p) |= PG_slab;
	__free_pages(p, 0);
}

TEST(BadPageRateLimit, SixtyThenCountedThenSummarised)
{
	Ram ram(4096);
	fx_boot(ram.base(), 4096, 0, 0);
	host_log_clear();
	for (int i = 0; i < 65; i++)
		free_bad_page();
	EXPECT_EQ(reports(host_log()), 60u);
	EXPECT_EQ(host_log().find("messages suppressed"), std::string::npos);

	// Still inside the window: counted only.
	jiffies_64 += 60 * 250 - 10;
	host_log_clear();
	free_bad_page();
	EXPECT_EQ(reports(host_log()), 0u);

	// Past it: the count of the six suppressed, then a new burst.
	jiffies_64 += 20;
	host_log_clear();
	free_bad_page();
	EXPECT_NE(host_log().find("BUG: Bad page state: 6 messages suppressed\n"), std::string::npos)
		<< host_log();
	EXPECT_EQ(reports(host_log()), 1u);
}

} // namespace
