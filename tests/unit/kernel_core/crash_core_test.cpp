// The "crashkernel=" option: plain size, size at a base, and the range
// table chosen by the amount of RAM.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

extern "C" int parse_crashkernel(char *cmdline, unsigned long long system_ram,
				 unsigned long long *crash_size, unsigned long long *crash_base);

namespace {

constexpr unsigned long long M = 1ULL << 20, G = 1ULL << 30;

struct Row {
	const char *cmdline;
	unsigned long long ram;
	int ret;
	unsigned long long size, base;
};

TEST(CrashKernel, Forms)
{
	const Row rows[] = {
		{"crashkernel=64M", 1 * G, 0, 64 * M, 0},
		{"root=/dev/x crashkernel=128M@16M quiet", 1 * G, 0, 128 * M, 16 * M},
		{"crashkernel=32M crashkernel=48M", 1 * G, 0, 48 * M, 0}, // the last one counts
		{"xcrashkernel=64M", 1 * G, -EINVAL, 0, 0},               // not the option
		{"quiet", 1 * G, -EINVAL, 0, 0},
		{"crashkernel=", 1 * G, -EINVAL, 0, 0},
		{"crashkernel=64Mx", 1 * G, -EINVAL, 0, 0},
		// Ranges: the first one holding the RAM size gives the size.
		{"crashkernel=512M-2G:64M,2G-:128M", 1 * G, 0, 64 * M, 0},
		{"crashkernel=512M-2G:64M,2G-:128M", 4 * G, 0, 128 * M, 0},
		{"crashkernel=512M-2G:64M,2G-:128M@32M", 4 * G, 0, 128 * M, 32 * M},
		{"crashkernel=512M-2G:64M", 256 * M, -EINVAL, 0, 0},   // no range holds it
		{"crashkernel=512M-2G:64M", 2 * G, -EINVAL, 0, 0},     // the end is exclusive
		{"crashkernel=2G-1G:64M", 4 * G, -EINVAL, 0, 0},       // end before start
		{"crashkernel=512M:64M", 1 * G, -EINVAL, 0, 0},        // no '-'
	};
	for (const Row &r : rows) {
		std::string buf = r.cmdline;
		unsigned long long size = 1, base = 1;
		EXPECT_EQ(parse_crashkernel(buf.data(), r.ram, &size, &base), r.ret) << r.cmdline;
		if (r.ret == 0) {
			EXPECT_EQ(size, r.size) << r.cmdline;
			EXPECT_EQ(base, r.base) << r.cmdline;
		}
	}
}

} // namespace
