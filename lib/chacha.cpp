// SPDX-License-Identifier: GPL-2.0
#include <norva/chacha.h>
#include <norva/export.h>

static inline u32 rol32(u32 w, unsigned int s)
{
	return (w << s) | (w >> (32 - s));
}

static inline void quarter_round(u32 *x, int a, int b, int c, int d)
{
	x[a] += x[b]; x[d] = rol32(x[d] ^ x[a], 16);
	x[c] += x[d]; x[b] = rol32(x[b] ^ x[c], 12);
	x[a] += x[b]; x[d] = rol32(x[d] ^ x[a], 8);
	x[c] += x[d]; x[b] = rol32(x[b] ^ x[c], 7);
}

static inline void put_le32(u32 *p, u32 v)
{
	auto *b = reinterpret_cast<unsigned char *>(p);
	b[0] = (unsigned char)v;
	b[1] = (unsigned char)(v >> 8);
	b[2] = (unsigned char)(v >> 16);
	b[3] = (unsigned char)(v >> 24);
}

extern "C" void chacha20_block(u32 *state, u32 *stream)
{
	u32 x[16];

	for (int i = 0; i < 16; i++)
		x[i] = state[i];

	for (int i = 0; i < 10; i++) {
		quarter_round(x, 0, 4, 8, 12);
		quarter_round(x, 1, 5, 9, 13);
		quarter_round(x, 2, 6, 10, 14);
		quarter_round(x, 3, 7, 11, 15);
		quarter_round(x, 0, 5, 10, 15);
		quarter_round(x, 1, 6, 11, 12);
		quarter_round(x, 2, 7, 8, 13);
		quarter_round(x, 3, 4, 9, 14);
	}

	for (int i = 0; i < 16; i++)
		put_le32(&stream[i], x[i] + state[i]);

	state[12]++;
}
EXPORT_SYMBOL(chacha20_block);
