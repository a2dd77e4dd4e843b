// Kernel-side half of the BLAKE2s tests (see blake2s_host.h).
#include <norva/blake2s.h>

extern "C" {

void kb2s_hash_pieces(u8 *out, size_t outlen, const u8 *key, size_t keylen, const u8 *in,
		      const size_t *pieces, size_t npieces)
{
	struct blake2s_state state;

	blake2s_init_key(&state, outlen, key, keylen);
	for (size_t i = 0; i < npieces; i++) {
		blake2s_update(&state, in, pieces[i]);
		in += pieces[i];
	}
	blake2s_final(&state, out);
}

bool kb2s_state_wiped_after_final(const u8 *in, size_t inlen)
{
	struct blake2s_state state;
	u8 out[BLAKE2S_HASH_SIZE];

	blake2s_init(&state, BLAKE2S_HASH_SIZE);
	blake2s_update(&state, in, inlen);
	blake2s_final(&state, out);
	const u8 *p = (const u8 *)&state;
	for (size_t i = 0; i < sizeof(state); i++)
		if (p[i])
			return false;
	return true;
}

unsigned kb2s_blocks_before_final(size_t inlen)
{
	static const u8 zeros[4096] = {};
	struct blake2s_state state;

	blake2s_init(&state, BLAKE2S_HASH_SIZE);
	blake2s_update(&state, zeros, inlen);
	return state.t[0] / BLAKE2S_BLOCK_SIZE;
}

} /* extern "C" */
