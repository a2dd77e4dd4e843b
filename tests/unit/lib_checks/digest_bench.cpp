// Benchmarks: the slice-by-8 CRC-32 against zlib's crc32, and the SHA-1
// block function against a plain version with an 80-word schedule.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "digest_checks.h"

static std::vector<unsigned char> bench_buffer(size_t n)
{
	std::vector<unsigned char> v(n);
	for (size_t i = 0; i < n; i++)
		v[i] = (unsigned char)(i * 131 + 7);
	return v;
}

static void BM_crc32_le(benchmark::State &state)
{
	auto buf = bench_buffer(state.range(0));
	for (auto _ : state)
		benchmark::DoNotOptimize(crc32_le(~0u, buf.data(), buf.size()));
	state.SetBytesProcessed(state.iterations() * buf.size());
}
BENCHMARK(BM_crc32_le)->Arg(64)->Arg(4096)->Arg(65536);

static void BM_zlib_crc32(benchmark::State &state)
{
	auto buf = bench_buffer(state.range(0));
	for (auto _ : state)
		benchmark::DoNotOptimize(::crc32(0, buf.data(), (uInt)buf.size()));
	state.SetBytesProcessed(state.iterations() * buf.size());
}
BENCHMARK(BM_zlib_crc32)->Arg(64)->Arg(4096)->Arg(65536);

static void BM_crc32c_le(benchmark::State &state)
{
	auto buf = bench_buffer(state.range(0));
	for (auto _ : state)
		benchmark::DoNotOptimize(__crc32c_le(~0u, buf.data(), buf.size()));
	state.SetBytesProcessed(state.iterations() * buf.size());
}
BENCHMARK(BM_crc32c_le)->Arg(4096);

static uint32_t rol(uint32_t x, int s)
{
	return (x << s) | (x >> (32 - s));
}

// The textbook form: the whole 80-word schedule first, then the rounds.
static void plain_sha1_block(uint32_t h[5], const unsigned char *p)
{
	uint32_t w[80];
	for (int t = 0; t < 16; t++)
		w[t] = (uint32_t)p[4 * t] << 24 | (uint32_t)p[4 * t + 1] << 16 | (uint32_t)p[4 * t + 2] << 8 | p[4 * t + 3];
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

static void BM_sha_transform(benchmark::State &state)
{
	auto buf = bench_buffer(64);
	uint32_t digest[5], W[16];
	sha_init(digest);
	for (auto _ : state) {
		sha_transform(digest, reinterpret_cast<const char *>(buf.data()), W);
		benchmark::DoNotOptimize(digest);
	}
	state.SetBytesProcessed(state.iterations() * 64);
}
BENCHMARK(BM_sha_transform);

static void BM_plain_sha1_block(benchmark::State &state)
{
	auto buf = bench_buffer(64);
	uint32_t digest[5];
	sha_init(digest);
	for (auto _ : state) {
		plain_sha1_block(digest, buf.data());
		benchmark::DoNotOptimize(digest);
	}
	state.SetBytesProcessed(state.iterations() * 64);
}
BENCHMARK(BM_plain_sha1_block);
