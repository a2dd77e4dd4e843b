// vsnprintf and sscanf beside the host C library's on the same formats,
// each pair in one line with its ratio (tests/host/bench.h).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>

#include "bench.h"

extern "C" int norva_snprintf(char *buf, size_t size, const char *fmt, ...);
extern "C" int norva_sscanf(const char *buf, const char *fmt, ...);

namespace {

volatile int sink;

} // namespace

int main()
{
	char buf[256];
	const char *str = "benchmark";

	bench::header("call");

	struct {
		const char *name;
		std::function<int(int (*)(char *, size_t, const char *, ...))> run;
	} fmt_cases[] = {
		{"literal", [&](auto f) { return f(buf, sizeof(buf), "a plain line of text\n"); }},
		{"%d small", [&](auto f) { return f(buf, sizeof(buf), "%d", 42); }},
		{"%d %d %d", [&](auto f) { return f(buf, sizeof(buf), "%d %d %d", -123456, 7, 2147483647); }},
		{"%u 10^9", [&](auto f) { return f(buf, sizeof(buf), "%u", 1000000000u); }},
		{"%llu large", [&](auto f) { return f(buf, sizeof(buf), "%llu", 18446744073709551615ULL); }},
		{"%08x %#lx", [&](auto f) { return f(buf, sizeof(buf), "%08x %#lx", 0xbeefu, 0xc0ffeeUL); }},
		{"%s %-12s|", [&](auto f) { return f(buf, sizeof(buf), "%s %-12s|", str, str); }},
		{"log line", [&](auto f) {
			 return f(buf, sizeof(buf), "[%5lu.%06lu] %s: %d bytes at %08x\n", 12UL, 345678UL,
				  "eth0", 1514, 0x80001000u);
		 }},
		{"truncated 16", [&](auto f) { return f(buf, 16, "%s %s %s", str, str, str); }},
	};
	char name[64];
	for (auto &c : fmt_cases) {
		std::snprintf(name, sizeof(name), "snprintf %s", c.name);
		bench::pair(name, "glibc snprintf", [&] { sink = c.run(norva_snprintf); },
			    [&] { sink = c.run(std::snprintf); });
	}

	int a, b, c2;
	unsigned long long ll;
	char word[32];
	struct {
		const char *name;
		std::function<int(int (*)(const char *, const char *, ...))> run;
	} scan_cases[] = {
		{"%d", [&](auto f) { return f("12345", "%d", &a); }},
		{"%d %d %d", [&](auto f) { return f("1 -22 333", "%d %d %d", &a, &b, &c2); }},
		{"%x %llu", [&](auto f) { return f("0xdeadbeef 123456789012", "%x %llu", &a, &ll); }},
		{"%s=%d", [&](auto f) { return f("option=17", "%31[^=]=%d", word, &a); }},
	};
	for (auto &c : scan_cases) {
		std::snprintf(name, sizeof(name), "sscanf %s", c.name);
		bench::pair(name, "glibc sscanf", [&] { sink = c.run(norva_sscanf); },
			    [&] { sink = c.run(std::sscanf); });
	}
	return 0;
}
