// SPDX-License-Identifier: GPL-2.0
/*
 * The Jenkins lookup3 hash over bytes: 12-byte blocks mixed into three
 * words, the tail added little-endian before the final step.
 */
#include <norva/export.h>
#include <norva/jhash.h>

static inline u32 le32_at(const u8 *k)
{
	return k[0] | (u32)k[1] << 8 | (u32)k[2] << 16 | (u32)k[3] << 24;
}

extern "C" u32 jhash(const void *key, u32 length, u32 initval)
{
	const u8 *k = (const u8 *)key;
	u32 a, b, c;

	a = b = c = JHASH_INITVAL + length + initval;
	while (length > 12) {
		a += le32_at(k);
		b += le32_at(k + 4);
		c += le32_at(k + 8);
		__jhash_mix(a, b, c);
		length -= 12;
		k += 12;
	}
	switch (length) {
	case 12: c += (u32)k[11] << 24; fallthrough;
	case 11: c += (u32)k[10] << 16; fallthrough;
	case 10: c += (u32)k[9] << 8; fallthrough;
	case 9: c += k[8]; fallthrough;
	case 8: b += (u32)k[7] << 24; fallthrough;
	case 7: b += (u32)k[6] << 16; fallthrough;
	case 6: b += (u32)k[5] << 8; fallthrough;
	case 5: b += k[4]; fallthrough;
	case 4: a += (u32)k[3] << 24; fallthrough;
	case 3: a += (u32)k[2] << 16; fallthrough;
	case 2: a += (u32)k[1] << 8; fallthrough;
	case 1: a += k[0]; return __jhash_final(a, b, c);
	}
	return c; /* no tail: the third word unmixed */
}
EXPORT_SYMBOL(jhash);
