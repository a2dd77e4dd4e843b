// The slice-by-8 CRC-32 beside zlib's crc32, and the SHA-1 block function
// beside a plain version with the whole 80-word schedule. A small
// self-timing program: each case runs in rounds of doubling iterations
// until a round takes at least kMinTime, and reports the time per call and
// the throughput of that round. (Google Benchmark has no 32-bit build here.)
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "../digest_checks.h"

namespace {

constexpr double kMinTime = 0.2; // seconds per measured round
volatile uint32_t sink;

double time_per_call(const std::function<uint32_t()> &call)
{
	for (long n = 16;; n *= 2) {
		auto start = std::chrono::steady_clock::now();
		for (long i = 0; i < n; i++)
			sink = call();
		std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
		if (took.count() >= kMinTime || n >= (1L << 30))
			return took.count() / n * 1e9;
	}
}

void report(const char *group, const char *name, const char *impl, size_t bytes,
	    const std::function<uint32_t()> &call)
{
	double ns = time_per_call(call);
	std::printf("%-8s %-10s %-8s %12.1f ns %10.1f MB/s\n", group, name, impl, ns, bytes / ns * 1e3);
}

std::vector<unsigned char> buffer(size_t n)
{
	std::vector<unsigned char> v(n);
	for (size_t i = 0; i < n; i++)
		v[i] = (unsigned char)(i * 131 + 7);
	return v;
}

uint32_t rol(uint32_t x, int s)
{
	return (x << s) | (x >> (32 - s));
}

// The textbook form: the whole 80-word schedule first, then the rounds.
void plain_sha1_block(uint32_t h[5], const unsigned char *p)
{
	uint32_t w[80];
	for (int t = 0; t < 16; t++)
		w[t] = (uint32_t)p[4 * t] << 24 | (uint32_t)p[4 * t + 1] << 16 | (uint32_t)p[4 * t + 2] << 8 |
		       p[4 * t + 3];
	for (int t = 16; t < 80; t++)
		w[t] = rol(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
	uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
	for (int t = 0; t < 80; t++) {
		uint32_t f, k;
		if (t < 20)
			f = (b & c) | (~b & d), k = 0x5a827999;
		else if (t < 40)
			f = b ^ c ^ d, k = 0x6ed9eba1;
		else if (t < 60)
			f = (b & c) | (b & d) | (c & d), k = 0x8f1bbcdc;
		else
			f = b ^ c ^ d, k = 0xca62c1d6;
		uint32_t tmp = rol(a, 5) + f + e + k + w[t];
		e = d, d = c, c = rol(b, 30), b = a, a = tmp;
	}
	h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

} // namespace

int main()
{
	std::printf("%-8s %-10s %-8s %15s %15s\n", "group", "case", "impl", "time/call", "throughput");

	for (size_t n : {64u, 4096u, 65536u}) {
		auto buf = buffer(n);
		char name[16];
		std::snprintf(name, sizeof(name), "%zu B", n);
		report("crc32", name, "norva", n, [&] { return crc32_le(~0u, buf.data(), n) ^ ~0u; });
		report("crc32", name, "zlib", n, [&] { return (uint32_t)::crc32(0, buf.data(), (uInt)n); });
		report("crc32c", name, "norva", n, [&] { return __crc32c_le(~0u, buf.data(), n); });
	}

	auto block = buffer(64);
	uint32_t digest[5], W[16];
	sha_init(digest);
	report("sha1", "block", "norva", 64, [&] {
		sha_transform(digest, reinterpret_cast<const char *>(block.data()), W);
		return digest[0];
	});
	report("sha1", "block", "plain", 64, [&] {
		plain_sha1_block(digest, block.data());
		return digest[0];
	});
	return 0;
}
