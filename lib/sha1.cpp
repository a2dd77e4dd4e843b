// SPDX-License-Identifier: GPL-2.0
/*
 * SHA-1 compression of one block. The 80-word message schedule is kept in
 * a 16-word ring in the caller's workspace.
 */
#include <norva/cryptohash.h>
#include <norva/export.h>

static inline u32 rol32(u32 w, unsigned int s)
{
	return (w << s) | (w >> (32 - s));
}

static inline u32 get_be32(const char *p)
{
	const auto *b = reinterpret_cast<const unsigned char *>(p);
	return (u32)b[0] << 24 | (u32)b[1] << 16 | (u32)b[2] << 8 | b[3];
}

extern "C" void sha_transform(__u32 *digest, const char *data, __u32 *W)
{
	u32 a = digest[0], b = digest[1], c = digest[2], d = digest[3], e = digest[4];

	for (int t = 0; t < 80; t++) {
		u32 w, f, k;

		if (t < 16) {
			w = get_be32(data + 4 * t);
		} else {
			w = rol32(W[(t - 3) & 15] ^ W[(t - 8) & 15] ^ W[(t - 14) & 15] ^ W[t & 15], 1);
		}
		W[t & 15] = w;

		if (t < 20) {
			f = (b & c) | (~b & d);
			k = 0x5a827999;
		} else if (t < 40) {
			f = b ^ c ^ d;
			k = 0x6ed9eba1;
		} else if (t < 60) {
			f = (b & c) | (b & d) | (c & d);
			k = 0x8f1bbcdc;
		} else {
			f = b ^ c ^ d;
			k = 0xca62c1d6;
		}

		u32 temp = rol32(a, 5) + f + e + k + w;
		e = d;
		d = c;
		c = rol32(b, 30);
		b = a;
		a = temp;
	}

	digest[0] += a;
	digest[1] += b;
	digest[2] += c;
	digest[3] += d;
	digest[4] += e;
}
EXPORT_SYMBOL(sha_transform);

extern "C" void sha_init(__u32 *buf)
{
	buf[0] = 0x67452301;
	buf[1] = 0xefcdab89;
	buf[2] = 0x98badcfe;
	buf[3] = 0x10325476;
	buf[4] = 0xc3d2e1f0;
}
EXPORT_SYMBOL(sha_init);
