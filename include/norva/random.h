/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Random bytes of the kernel's generator (drivers/char/random.cpp), and
 * fast, non-cryptographic pseudo-random numbers: a per-CPU generator on the
 * HalfSipHash round (prandom_*), and the LFSR113 Tausworthe generator over
 * caller-owned state (prandom_*_state) for reproducible sequences.
 */
#ifndef _NORVA_RANDOM_H
#define _NORVA_RANDOM_H

#include <norva/compiler.h>
#include <norva/types.h>

/* LFSR113 state; full period needs s1 >= 2, s2 >= 8, s3 >= 16, s4 >= 128. */
struct rnd_state {
	__u32 s1, s2, s3, s4;
};

/* The per-CPU generator's state; no word may be zero after seeding. */
struct siprand_state {
	unsigned long v0, v1, v2, v3;
};

__BEGIN_DECLS
void get_random_bytes(void *buf, int nbytes);
u32 get_random_u32(void);
void add_bootloader_randomness(const void *buf, unsigned int size);

u32 prandom_u32(void);
void prandom_bytes(void *buf, size_t nbytes);
void prandom_seed(u32 seed);

u32 prandom_u32_state(struct rnd_state *state);
void prandom_bytes_state(struct rnd_state *state, void *buf, size_t nbytes);
__END_DECLS

#endif
