/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The Jenkins lookup3 hash: jhash over bytes (out of line), and jhash2 over
 * 32-bit words inline, so that a hash of a constant number of words
 * compiles to the mixing steps alone.
 */
#ifndef _NORVA_JHASH_H
#define _NORVA_JHASH_H

#include <norva/bitops.h>
#include <norva/compiler.h>
#include <norva/types.h>

/* The start value of the three state words, before length and seed are added. */
#define JHASH_INITVAL 0xdeadbeefu

/* The lookup3 mix step over one block of three words. */
static __always_inline void __jhash_mix(u32 &a, u32 &b, u32 &c)
{
	a -= c; a ^= rol32(c, 4); c += b;
	b -= a; b ^= rol32(a, 6); a += c;
	c -= b; c ^= rol32(b, 8); b += a;
	a -= c; a ^= rol32(c, 16); c += b;
	b -= a; b ^= rol32(a, 19); a += c;
	c -= b; c ^= rol32(b, 4); b += a;
}

/* The lookup3 final step: the hash is the third word. */
static __always_inline u32 __jhash_final(u32 a, u32 b, u32 c)
{
	c ^= b; c -= rol32(b, 14);
	a ^= c; a -= rol32(c, 11);
	b ^= a; b -= rol32(a, 25);
	c ^= b; c -= rol32(b, 16);
	a ^= c; a -= rol32(c, 4);
	b ^= a; b -= rol32(a, 14);
	c ^= b; c -= rol32(b, 24);
	return c;
}

__BEGIN_DECLS
/* The hash of length bytes at key. */
u32 jhash(const void *key, u32 length, u32 initval);
__END_DECLS

/* The hash of length 32-bit words at k. */
static __always_inline u32 jhash2(const u32 *k, u32 length, u32 initval)
{
	u32 a, b, c;

	a = b = c = JHASH_INITVAL + (length << 2) + initval;
	while (length > 3) {
		a += k[0];
		b += k[1];
		c += k[2];
		__jhash_mix(a, b, c);
		length -= 3;
		k += 3;
	}
	switch (length) {
	case 3: c += k[2]; fallthrough;
	case 2: b += k[1]; fallthrough;
	case 1: a += k[0]; return __jhash_final(a, b, c);
	}
	return c; /* no words: the third word unmixed */
}

#endif /* _NORVA_JHASH_H */
