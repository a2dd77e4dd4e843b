// Deferred messages are printed at once: a host test has no console to defer
// from. Its own file, so a test that defines its own deferred printing does
// not pull this one in with printk.
#include <cstdarg>

extern "C" int vprintk(const char *fmt, va_list args);

extern "C" int printk_deferred(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	int n = vprintk(fmt, args);
	va_end(args);
	return n;
}
