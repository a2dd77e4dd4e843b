// Hardened user-copy checks for host tests that do not link the kernel's
// own: host buffers are neither slab objects nor kernel text, so only the
// address checks apply (a wrapped range or a null pointer stops the test).
#include <cstdio>
#include <cstdlib>

extern "C" void __check_object_size(const void *ptr, unsigned long n, bool to_user)
{
	unsigned long p = (unsigned long)ptr;

	if (!n)
		return;
	if (p + (n - 1) < p || p <= 16) {
		std::fprintf(stderr, "usercopy: Kernel memory %s attempt detected (%lx, %lu)\n",
			     to_user ? "exposure" : "overwrite", p, n);
		std::abort();
	}
}
