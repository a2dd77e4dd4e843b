// panic in host tests: prints the kernel's text and aborts the process.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

extern "C" [[noreturn]] void panic(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	std::fputs("Kernel panic - not syncing: ", stderr);
	std::vfprintf(stderr, fmt, args);
	std::fputs("\n", stderr);
	va_end(args);
	std::abort();
}
