/* SPDX-License-Identifier: GPL-2.0 */
/*
 * What the generator's core (random.cpp) shares with its user-space side
 * (random_user.cpp): the readiness state and its waiters, the pool's mixing
 * and crediting, and the per-request generator state.
 */
#ifndef _DRIVERS_CHAR_RANDOM_INTERNAL_H
#define _DRIVERS_CHAR_RANDOM_INTERNAL_H

#include <norva/chacha.h>
#include <norva/compiler.h>
#include <norva/fcntl.h>
#include <norva/types.h>
#include <norva/wait.h>

enum {
	POOL_BITS = 256,	  /* most bits the pool holds credited */
	POOL_READY_BITS = 256,	  /* credited bits at which the generator is ready */
	POOL_EARLY_BITS = 128,	  /* credited bits at which it gets its early key */
};

enum crng_init_state {
	CRNG_EMPTY = 0,
	CRNG_EARLY = 1,
	CRNG_READY = 2,
};

extern enum crng_init_state crng_init;
extern wait_queue_head_t crng_init_wait;
extern struct fasync_struct *fasync;

static inline bool crng_ready(void)
{
	return READ_ONCE(crng_init) == CRNG_READY;
}

/* Bits credited so far (the pool's init_bits). */
unsigned int input_pool_init_bits(void);
void mix_pool_bytes(const void *buf, size_t len);
void _credit_init_bits(size_t bits);
void crng_reseed(void);
/* A ChaCha20 state for one request and the first len (at most 32) bytes in out. */
void crng_make_state(u32 chacha_state[CHACHA_STATE_WORDS], u8 *random_data, size_t random_data_len);
void try_to_generate_entropy(void);

/* The rate limit of uninitialised urandom reads; its missed count is reported at readiness. */
int urandom_warning_missed(void);

#endif /* _DRIVERS_CHAR_RANDOM_INTERNAL_H */
