/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Keyed pseudo-random functions for hash tables and secret-derived values
 * that must resist chosen input: SipHash-2-4 (128-bit key, 64-bit result)
 * and the cheaper HalfSipHash-1-3 (64-bit key, 32-bit result) for hash
 * tables only; values exposed to an attacker use SipHash-2-4. Keys must be
 * secret (filled from the random-number generator). Input words are read
 * little-endian, at any alignment.
 */
#ifndef _NORVA_SIPHASH_H
#define _NORVA_SIPHASH_H

#include <norva/compiler.h>
#include <norva/types.h>

typedef struct {
	u64 key[2];
} siphash_key_t;

typedef struct {
	unsigned long key[2];
} hsiphash_key_t;

__BEGIN_DECLS

u64 __siphash_unaligned(const void *data, size_t len, const siphash_key_t *key);
/* The word forms equal the byte form over the words' little-endian bytes. */
u64 siphash_1u64(const u64 a, const siphash_key_t *key);
u64 siphash_2u64(const u64 a, const u64 b, const siphash_key_t *key);
u64 siphash_3u64(const u64 a, const u64 b, const u64 c, const siphash_key_t *key);
u64 siphash_4u64(const u64 a, const u64 b, const u64 c, const u64 d, const siphash_key_t *key);
u64 siphash_1u32(const u32 a, const siphash_key_t *key);
u64 siphash_3u32(const u32 a, const u32 b, const u32 c, const siphash_key_t *key);

u32 __hsiphash_unaligned(const void *data, size_t len, const hsiphash_key_t *key);
u32 hsiphash_1u32(const u32 a, const hsiphash_key_t *key);
u32 hsiphash_2u32(const u32 a, const u32 b, const hsiphash_key_t *key);
u32 hsiphash_3u32(const u32 a, const u32 b, const u32 c, const hsiphash_key_t *key);
u32 hsiphash_4u32(const u32 a, const u32 b, const u32 c, const u32 d, const hsiphash_key_t *key);

__END_DECLS

/* Pairs of 32-bit words combine into one 64-bit word, the first in the low half. */
static inline u64 siphash_2u32(const u32 a, const u32 b, const siphash_key_t *key)
{
	return siphash_1u64((u64)b << 32 | a, key);
}

static inline u64 siphash_4u32(const u32 a, const u32 b, const u32 c, const u32 d,
			       const siphash_key_t *key)
{
	return siphash_2u64((u64)b << 32 | a, (u64)d << 32 | c, key);
}

static inline u64 siphash(const void *data, size_t len, const siphash_key_t *key)
{
	return __siphash_unaligned(data, len, key);
}

static inline u32 hsiphash(const void *data, size_t len, const hsiphash_key_t *key)
{
	return __hsiphash_unaligned(data, len, key);
}

#endif /* _NORVA_SIPHASH_H */
