// vsnprintf and sscanf beside the host C library's on the same formats.
// A small self-timing program: each case runs in rounds of doubling
// iterations until a round takes at least kMinTime, and reports the time
// per call of that round. (Google Benchmark has no 32-bit build here.)
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>

extern "C" int norva_snprintf(char *buf, size_t size, const char *fmt, ...);
extern "C" int norva_sscanf(const char *buf, const char *fmt, ...);

namespace {

constexpr double kMinTime = 0.2; // seconds per measured round
volatile int sink;

double time_per_call(const std::function<int()> &call, long *iterations)
{
	for (long n = 64;; n *= 2) {
		auto start = std::chrono::steady_clock::now();
		for (long i = 0; i < n; i++)
			sink = call();
		std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
		if (took.count() >= kMinTime || n >= (1L << 30)) {
			*iterations = n;
			return took.count() / n * 1e9;
		}
	}
}

void report(const char *group, const char *name, const char *impl, const std::function<int()> &call)
{
	long iterations;
	double ns = time_per_call(call, &iterations);
	std::printf("%-10s %-28s %-6s %10.1f ns %12ld\n", group, name, impl, ns, iterations);
}

} // namespace

int main()
{
	char buf[256];
	const char *str = "benchmark";

	std::printf("%-10s %-28s %-6s %13s %12s\n", "group", "case", "impl", "time/call", "iterations");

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
	for (auto &c : fmt_cases) {
		report("snprintf", c.name, "norva", [&] { return c.run(norva_snprintf); });
		report("snprintf", c.name, "host", [&] { return c.run(std::snprintf); });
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
		report("sscanf", c.name, "norva", [&] { return c.run(norva_sscanf); });
		report("sscanf", c.name, "host", [&] { return c.run(std::sscanf); });
	}
	return 0;
}
