// The huge-page pools for host tests without them: the pools hold no page,
// and freeing a huge page (which no test allocates) is a test fault.
// Tests that link the pools get the real ones.
#include <cstdio>
#include <cstdlib>

extern "C" {
unsigned long hugetlb_total_pages(void) { return 0; }
void free_huge_page(void *page)
{
	std::fprintf(stderr, "free_huge_page: no huge page exists in this test\n");
	std::abort();
}
}
