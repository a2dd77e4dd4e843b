// A BUG site in a host build: report it as the kernel does, then abort.
#include <cstdio>
#include <cstdlib>

extern "C" [[noreturn]] void host_bug(const char *file, unsigned int line)
{
	std::fprintf(stderr, "kernel BUG at %s:%u!\n", file, line);
	std::abort();
}
