// The last reference to an address space in host tests that do not link
// kernel/fork_mm.cpp: their tasks borrow only the kernel's, which is never
// freed, so reaching this is a fault of the test.
#include <cstdio>
#include <cstdlib>

struct mm_struct;
extern "C" void __mmdrop(struct mm_struct *mm)
{
	std::fprintf(stderr, "__mmdrop(%p) in a test without address spaces\n", (void *)mm);
	std::abort();
}
