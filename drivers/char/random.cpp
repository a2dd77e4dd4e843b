// SPDX-License-Identifier: GPL-2.0
/*
 * Random bytes for the kernel, from a ChaCha20 generator with fast key
 * erasure: each block yields 32 bytes of output and the next key. The key
 * is seeded from what the boot loader hands over (the device tree's
 * "rng-seed") and the generic timer's counter. The entropy pool, its input
 * from interrupts and devices and the user-space interfaces are not built
 * yet.
 */
#include <norva/chacha.h>
#include <norva/random.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/types.h>

static u32 crng_state[16] = {
	/* "expand 32-byte k" */
	0x61707865, 0x3320646e, 0x79622d32, 0x6b206574,
};
static DEFINE_RAW_SPINLOCK(crng_lock);

static u64 read_cntvct(void)
{
	u64 cval;
	__asm__ __volatile__("isb\n\tmrrc p15, 1, %Q0, %R0, c14" : "=r"(cval));
	return cval;
}

/* Produces one block; its second half becomes the new key. */
static void crng_block(u8 out[32])
{
	u32 stream[CHACHA20_BLOCK_WORDS];

	crng_state[14] ^= (u32)read_cntvct();
	chacha20_block(crng_state, stream);
	memcpy(out, stream, 32);
	memcpy(&crng_state[4], &stream[8], 32);
	memset(stream, 0, sizeof(stream));
}

extern "C" {

void add_bootloader_randomness(const void *buf, unsigned int size)
{
	const u8 *p = (const u8 *)buf;
	u8 discard[32];
	unsigned long flags;

	raw_spin_lock_irqsave(&crng_lock, flags);
	for (unsigned int i = 0; i < size; i++)
		((u8 *)&crng_state[4])[i % 32] ^= p[i];
	crng_block(discard);
	raw_spin_unlock_irqrestore(&crng_lock, flags);
	memset(discard, 0, sizeof(discard));
}

void get_random_bytes(void *buf, int nbytes)
{
	u8 block[32];
	u8 *out = (u8 *)buf;
	unsigned long flags;

	raw_spin_lock_irqsave(&crng_lock, flags);
	while (nbytes > 0) {
		int n = nbytes < 32 ? nbytes : 32;
		crng_block(block);
		memcpy(out, block, n);
		out += n;
		nbytes -= n;
	}
	raw_spin_unlock_irqrestore(&crng_lock, flags);
	memset(block, 0, sizeof(block));
}

u32 get_random_u32(void)
{
	u32 v;
	get_random_bytes(&v, sizeof(v));
	return v;
}

} /* extern "C" */
