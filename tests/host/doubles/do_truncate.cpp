// Truncation through the attribute-change path, for host tests without it:
// none of them truncates a non-empty file at open; one that does is a test
// fault. Tests that link that code get the real one.
#include <cstdio>
#include <cstdlib>

extern "C" {
int do_truncate(void *dentry, long long length, unsigned int time_attrs, void *filp)
{
	std::fprintf(stderr, "do_truncate: no truncation in this test\n");
	std::abort();
}
}
