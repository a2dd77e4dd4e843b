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

__BEGIN_DECLS
/* One 64-byte key-stream block (little-endian words); advances the counter. */
void chacha20_block(u32 *state, u32 *stream);
__END_DECLS

#endif
