// printk for host tests: records every message in one string. It formats
// with the kernel's vsnprintf when the test links it, else with the host's.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host.h"

extern "C" int norva_vsnprintf(char *buf, size_t size, const char *fmt, va_list args)
	__attribute__((weak));

static std::string &log_buffer()
{
	static std::string log;
	return log;
}

const std::string &host_log() { return log_buffer(); }
void host_log_clear() { log_buffer().clear(); }

extern "C" int vprintk(const char *fmt, va_list args)
{
	char buf[1024];
	int n = norva_vsnprintf ? norva_vsnprintf(buf, sizeof(buf), fmt, args)
				: std::vsnprintf(buf, sizeof(buf), fmt, args);
	log_buffer() += buf;
	if (std::getenv("NORVA_TEST_VERBOSE"))
		std::fputs(buf, stderr);
	return n;
}

extern "C" int printk(const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	int n = vprintk(fmt, args);
	va_end(args);
	return n;
}
