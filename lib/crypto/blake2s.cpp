// SPDX-License-Identifier: GPL-2.0
/*
 * BLAKE2s absorbing and finalisation. Whole blocks are compressed straight
 * from the caller's buffer; only partial blocks pass through the state's
 * buffer. The last block always stays pending, since only the final call
 * may compress it with the finalisation flag.
 */
#include <norva/blake2s.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/string.h>

extern "C" {

void blake2s_update(struct blake2s_state *state, const u8 *in, size_t inlen)
{
	const size_t fill = BLAKE2S_BLOCK_SIZE - state->buflen;

	if (unlikely(!inlen))
		return;
	if (inlen > fill) {
		memcpy(state->buf + state->buflen, in, fill);
		blake2s_compress_generic(state, state->buf, 1, BLAKE2S_BLOCK_SIZE);
		state->buflen = 0;
		in += fill;
		inlen -= fill;
	}
	if (inlen > BLAKE2S_BLOCK_SIZE) {
		const size_t nblocks = DIV_ROUND_UP(inlen, BLAKE2S_BLOCK_SIZE) - 1;

		blake2s_compress_generic(state, in, nblocks, BLAKE2S_BLOCK_SIZE);
		in += BLAKE2S_BLOCK_SIZE * nblocks;
		inlen -= BLAKE2S_BLOCK_SIZE * nblocks;
	}
	memcpy(state->buf + state->buflen, in, inlen);
	state->buflen += (unsigned int)inlen;
}
EXPORT_SYMBOL(blake2s_update);

void blake2s_final(struct blake2s_state *state, u8 *out)
{
	u8 digest[BLAKE2S_HASH_SIZE];

	state->f[0] = (u32)-1;
	memset(state->buf + state->buflen, 0, BLAKE2S_BLOCK_SIZE - state->buflen);
	blake2s_compress_generic(state, state->buf, 1, state->buflen);
	for (int i = 0; i < 8; i++) {
		digest[4 * i] = (u8)state->h[i];
		digest[4 * i + 1] = (u8)(state->h[i] >> 8);
		digest[4 * i + 2] = (u8)(state->h[i] >> 16);
		digest[4 * i + 3] = (u8)(state->h[i] >> 24);
	}
	memcpy(out, digest, state->outlen);
	memzero_explicit(digest, sizeof(digest));
	memzero_explicit(state, sizeof(*state));
}
EXPORT_SYMBOL(blake2s_final);

} /* extern "C" */

static int __init mod_init(void)
{
	if (WARN_ON(!blake2s_selftest()))
		return -ENODEV;
	return 0;
}
device_initcall(mod_init);
