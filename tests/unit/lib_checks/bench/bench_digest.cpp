// The slice-by-8 CRC-32 beside zlib's crc32, and the SHA-1 block function
// beside a plain version with the whole 80-word schedule, each pair in one
// line with its ratio (tests/host/bench.h), per call.
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "../digest_checks.h"
#include "bench.h"

namespace {

volatile uint32_t sink;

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
	bench::header("call");

	char name[64];
	for (size_t n : {64u, 4096u, 65536u}) {
		auto buf = buffer(n);
		std::snprintf(name, sizeof(name), "crc32_le, %zu B", n);
		bench::pair(name, "zlib crc32", [&] { sink = crc32_le(~0u, buf.data(), n) ^ ~0u; },
			    [&] { sink = (uint32_t)::crc32(0, buf.data(), (uInt)n); });
		std::snprintf(name, sizeof(name), "__crc32c_le, %zu B", n);
		bench::alone(name, [&] { sink = __crc32c_le(~0u, buf.data(), n); });
	}

	auto block = buffer(64);
	uint32_t digest[5], W[16];
	sha_init(digest);
	bench::pair("sha_transform, one block", "textbook SHA-1", [&] {
		sha_transform(digest, reinterpret_cast<const char *>(block.data()), W);
		sink = digest[0];
	}, [&] {
		plain_sha1_block(digest, block.data());
		sink = digest[0];
	});
	return 0;
}
