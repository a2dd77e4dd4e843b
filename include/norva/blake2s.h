/* SPDX-License-Identifier: GPL-2.0 */
/*
 * BLAKE2s (32-bit words, 64-byte blocks, digests of 1 to 32 bytes, an
 * optional key of up to 32 bytes), called directly rather than through the
 * crypto API. Callers keep outlen in 1..32 and keylen in 0..32; a state
 * belongs to one caller at a time.
 */
#ifndef _NORVA_BLAKE2S_H
#define _NORVA_BLAKE2S_H

#include <norva/compiler.h>
#include <norva/string.h>
#include <norva/types.h>

enum blake2s_lengths {
	BLAKE2S_BLOCK_SIZE = 64,
	BLAKE2S_HASH_SIZE = 32,
	BLAKE2S_KEY_SIZE = 32,

	BLAKE2S_128_HASH_SIZE = 16,
	BLAKE2S_160_HASH_SIZE = 20,
	BLAKE2S_224_HASH_SIZE = 28,
	BLAKE2S_256_HASH_SIZE = 32,
};

struct blake2s_state {
	u32 h[8];	/* chaining value */
	u32 t[2];	/* byte counter, low word first */
	u32 f[2];	/* finalisation flags: f[0] all ones for the last block */
	u8 buf[BLAKE2S_BLOCK_SIZE]; /* the pending block */
	unsigned int buflen;
	unsigned int outlen;
};

enum blake2s_iv {
	BLAKE2S_IV0 = 0x6A09E667UL,
	BLAKE2S_IV1 = 0xBB67AE85UL,
	BLAKE2S_IV2 = 0x3C6EF372UL,
	BLAKE2S_IV3 = 0xA54FF53AUL,
	BLAKE2S_IV4 = 0x510E527FUL,
	BLAKE2S_IV5 = 0x9B05688CUL,
	BLAKE2S_IV6 = 0x1F83D9ABUL,
	BLAKE2S_IV7 = 0x5BE0CD19UL,
};

__BEGIN_DECLS
void blake2s_update(struct blake2s_state *state, const u8 *in, size_t inlen);
void blake2s_final(struct blake2s_state *state, u8 *out);
void blake2s_compress_generic(struct blake2s_state *state, const u8 *block, size_t nblocks,
			      const u32 inc);
/* Runs the built-in known-answer cases; true when all pass. */
bool blake2s_selftest(void);
__END_DECLS

static inline void __blake2s_init(struct blake2s_state *state, size_t outlen, const void *key,
				  size_t keylen)
{
	/* Parameter block word 0: digest length, key length, fan-out 1, depth 1. */
	state->h[0] = BLAKE2S_IV0 ^ (0x01010000 | keylen << 8 | outlen);
	state->h[1] = BLAKE2S_IV1;
	state->h[2] = BLAKE2S_IV2;
	state->h[3] = BLAKE2S_IV3;
	state->h[4] = BLAKE2S_IV4;
	state->h[5] = BLAKE2S_IV5;
	state->h[6] = BLAKE2S_IV6;
	state->h[7] = BLAKE2S_IV7;
	state->t[0] = 0;
	state->t[1] = 0;
	state->f[0] = 0;
	state->f[1] = 0;
	state->buflen = 0;
	state->outlen = (unsigned int)outlen;
	if (keylen) {
		/* The key, zero-padded, is the first block. */
		memcpy(state->buf, key, keylen);
		memset(&state->buf[keylen], 0, BLAKE2S_BLOCK_SIZE - keylen);
		state->buflen = BLAKE2S_BLOCK_SIZE;
	}
}

static inline void blake2s_init(struct blake2s_state *state, const size_t outlen)
{
	__blake2s_init(state, outlen, nullptr, 0);
}

static inline void blake2s_init_key(struct blake2s_state *state, const size_t outlen,
				    const void *key, const size_t keylen)
{
	__blake2s_init(state, outlen, key, keylen);
}

/* One-shot (optionally keyed) hash of in into out (outlen bytes). */
static inline void blake2s(u8 *out, const u8 *in, const u8 *key, const size_t outlen,
			   const size_t inlen, const size_t keylen)
{
	struct blake2s_state state;

	__blake2s_init(&state, outlen, key, keylen);
	blake2s_update(&state, in, inlen);
	blake2s_final(&state, out);
}

#endif /* _NORVA_BLAKE2S_H */
