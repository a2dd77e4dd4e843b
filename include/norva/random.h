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

struct ctl_table;
struct file_operations;
struct gendisk;
struct notifier_block;

__BEGIN_DECLS
/* Never blocks, even before the generator is ready (see wait_for_random_bytes). */
void get_random_bytes(void *buf, int nbytes);
u32 get_random_u32(void);
u64 get_random_u64(void);
/* Bytes from a processor random instruction: none on this processor (0). */
int get_random_bytes_arch(void *buf, int nbytes);
bool rng_is_initialized(void);
/* 0 once the generator is ready, or -ERESTARTSYS when a signal interrupts the wait. */
int wait_for_random_bytes(void);
/* -EALREADY when already ready; the notifier is called once, at readiness. */
int register_random_ready_notifier(struct notifier_block *nb);
int unregister_random_ready_notifier(struct notifier_block *nb);

/* Inputs: only the boot loader's seed, hardware generators and the interrupt path credit. */
void add_device_randomness(const void *buf, unsigned int len);
void add_hwgenerator_randomness(const void *buf, size_t len, size_t entropy);
void add_bootloader_randomness(const void *buf, unsigned int size);
void add_interrupt_randomness(int irq);
void add_input_randomness(unsigned int type, unsigned int code, unsigned int value);
void add_disk_randomness(struct gendisk *disk);
void rand_initialize_disk(struct gendisk *disk);

/* Start-up (from start_kernel) and the CPU-hotplug states "random:prepare"/"random:online". */
int random_init(const char *command_line);
int random_prepare_cpu(unsigned int cpu);
int random_online_cpu(unsigned int cpu);

/* The devices "random" (reads wait for readiness) and "urandom", and kernel/random. */
extern const struct file_operations random_fops;
extern const struct file_operations urandom_fops;
extern struct ctl_table random_table[];
long sys_getrandom(char __user *buf, size_t count, unsigned int flags);

u32 prandom_u32(void);
void prandom_bytes(void *buf, size_t nbytes);
void prandom_seed(u32 seed);

u32 prandom_u32_state(struct rnd_state *state);
void prandom_bytes_state(struct rnd_state *state, void *buf, size_t nbytes);
__END_DECLS

#endif
