// Warnings in host tests: logged like the kernel's report and counted.
#include <cstdarg>
#include <cstdio>

#include "host.h"

extern "C" int vprintk(const char *fmt, va_list args);
extern "C" int printk(const char *fmt, ...);

static int warnings;
int host_warnings() { return warnings; }
void host_warnings_clear() { warnings = 0; }

extern "C" void warn_slowpath_null(const char *file, const int line)
{
	warnings++;
	printk("\0014WARNING: at %s:%d\n", file, line);
}

extern "C" void warn_slowpath_fmt(const char *file, const int line, const char *fmt, ...)
{
	warnings++;
	printk("\0014WARNING: at %s:%d\n", file, line);
	va_list args;
	va_start(args, fmt);
	vprintk(fmt, args);
	va_end(args);
}

extern "C" void warn_slowpath_fmt_taint(const char *file, const int line, unsigned taint,
					const char *fmt, ...)
{
	warnings++;
	printk("\0014WARNING: at %s:%d\n", file, line);
	va_list args;
	va_start(args, fmt);
	vprintk(fmt, args);
	va_end(args);
}
