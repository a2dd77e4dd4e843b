// Spin-lock misuse in host tests: re-taking a held lock would spin forever.
#include <cstdio>
#include <cstdlib>

void host_spin_reentered(const void *lock)
{
	std::fprintf(stderr, "spin lock %p taken again by the CPU holding it\n", lock);
	std::abort();
}
