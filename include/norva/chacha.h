/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The ChaCha20 block function: state words 0-3 the constants, 4-11 the key,
 * 12 the 32-bit block counter, 13-15 the nonce.
 */
#ifndef _NORVA_CHACHA_H
#define _NORVA_CHACHA_H

#include <norva/compiler.h>
#include <norva/types.h>

#define CHACHA20_BLOCK_SIZE 64
#define CHACHA20_BLOCK_WORDS (CHACHA20_BLOCK_SIZE / sizeof(u32))
#define CHACHA_STATE_WORDS 16
#define CHACHA_KEY_SIZE 32

/* The four constant words, "expand 32-byte k". */
static inline void chacha_init_consts(u32 *state)
{
	state[0] = 0x61707865;
	state[1] = 0x3320646e;
	state[2] = 0x79622d32;
	state[3] = 0x6b206574;
}

__BEGIN_DECLS
/* One 64-byte key-stream block (little-endian words); advances the counter. */
void chacha20_block(u32 *state, u32 *stream);
__END_DECLS

#endif
