// SPDX-License-Identifier: GPL-2.0
/*
 * The kernel's cryptographically secure random-number generator.
 *
 * Input (interrupt timing, input events, disk completions, device data,
 * the boot loader's seed, user writes) is hashed into one input pool, a
 * BLAKE2s-256 state, which counts the bits of entropy credited to it. At
 * 128 credited bits the generator gets an early key; at 256 it is ready.
 *
 * Output comes from ChaCha20 in two levels: a base key re-derived from the
 * pool (a reseed) and one key per CPU re-derived from the base key whenever
 * the base generation changes. Every key use is a fast key erasure: one
 * ChaCha20 block whose first 32 bytes at once replace the key.
 *
 * Lock order: the base lock before the pool lock. Per-CPU keys, batches
 * and fast pools are used only with local interrupts disabled.
 */
#include <norva/blake2s.h>
#include <norva/bug.h>
#include <norva/chacha.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/genhd.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/kthread.h>
#include <norva/limits.h>
#include <norva/notifier.h>
#include <norva/percpu.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/timekeeping.h>
#include <norva/timer.h>
#include <norva/utsname.h>
#include <norva/workqueue.h>
#include <asm/delay.h>
#include <asm/irq.h>
#include <asm/ptrace.h>

#include "random_internal.h"

enum {
	CRNG_RESEED_START_INTERVAL = HZ,	/* 250 jiffies */
	CRNG_RESEED_INTERVAL = 60 * HZ,		/* 15000 jiffies */
};

/* The initial and stale per-CPU generation; the base never takes this value. */
#define CRNG_STALE_GENERATION ULONG_MAX
/* A batch position that forces a refill. */
#define BATCH_STALE_POSITION UINT_MAX

enum crng_init_state crng_init = CRNG_EMPTY;
DECLARE_WAIT_QUEUE_HEAD(crng_init_wait);
struct fasync_struct *fasync;

static bool early_boot = true;
static bool trust_cpu;
static bool trust_bootloader = true;

static DEFINE_SPINLOCK(random_ready_chain_lock);
static struct raw_notifier_head random_ready_chain __guarded_by(random_ready_chain_lock) =
	RAW_NOTIFIER_INIT(random_ready_chain);

/* ------------------------------------------------------------------------
 * Cycle-counter samples
 * ---------------------------------------------------------------------- */

/*
 * The delay timer's counter, or the clock source's when there is none or it
 * reads 0. The processor has no random-number instruction; wherever seed
 * words from one would be taken, such a sample stands in, credited nothing.
 */
static u32 random_get_entropy(void)
{
	unsigned long v;

	if (read_current_timer(&v) == 0 && v)
		return (u32)v;
	return (u32)random_get_entropy_fallback();
}

/* ------------------------------------------------------------------------
 * The input pool
 * ---------------------------------------------------------------------- */

static struct {
	spinlock_t lock;
	struct blake2s_state hash __guarded_by(lock);
	unsigned int init_bits; /* changed only by compare-and-exchange */
} input_pool = {
	__SPIN_LOCK_UNLOCKED(input_pool.lock),
	{
		{ BLAKE2S_IV0 ^ (0x01010000 | BLAKE2S_HASH_SIZE), BLAKE2S_IV1, BLAKE2S_IV2,
		  BLAKE2S_IV3, BLAKE2S_IV4, BLAKE2S_IV5, BLAKE2S_IV6, BLAKE2S_IV7 },
		{ 0, 0 }, { 0, 0 }, {}, 0, BLAKE2S_HASH_SIZE,
	},
	0,
};

static void _mix_pool_bytes(const void *buf, size_t len) __requires(input_pool.lock)
{
	blake2s_update(&input_pool.hash, (const u8 *)buf, len);
}

void mix_pool_bytes(const void *buf, size_t len)
{
	nv::guard<spinlock_t, nv::irqsave> g(&input_pool.lock);
	_mix_pool_bytes(buf, len);
}

unsigned int input_pool_init_bits(void)
{
	return READ_ONCE(input_pool.init_bits);
}

/*
 * 32 bytes from the pool: the pool's hash keys two BLAKE2s runs over a
 * block of cycle-counter samples and a counter; the first becomes the
 * pool's new key, the second the output. The credited count stays.
 */
static void extract_entropy(void *buf, size_t len)
{
	u8 seed[BLAKE2S_HASH_SIZE], next_key[BLAKE2S_HASH_SIZE];
	struct {
		u32 samples[8];
		u32 counter;
	} block;

	BUG_ON(len > BLAKE2S_HASH_SIZE);
	for (int i = 0; i < 8; i++)
		block.samples[i] = random_get_entropy();

	{
		nv::guard<spinlock_t, nv::irqsave> g(&input_pool.lock);

		blake2s_final(&input_pool.hash, seed);
		block.counter = 0;
		blake2s(next_key, (const u8 *)&block, seed, sizeof(next_key), sizeof(block),
			sizeof(seed));
		blake2s_init_key(&input_pool.hash, BLAKE2S_HASH_SIZE, next_key, sizeof(next_key));
	}

	memzero_explicit(next_key, sizeof(next_key));
	block.counter = 1;
	blake2s((u8 *)buf, (const u8 *)&block, seed, len, sizeof(block), sizeof(seed));
	memzero_explicit(seed, sizeof(seed));
	memzero_explicit(&block, sizeof(block));
}

/* ------------------------------------------------------------------------
 * The generator
 * ---------------------------------------------------------------------- */

/*
 * The base key. Its generation and birth are written under the lock and
 * read without it (a stale read only delays a refresh).
 */
static struct {
	spinlock_t lock;
	u8 key[CHACHA_KEY_SIZE] __guarded_by(lock);
	unsigned long birth;
	unsigned long generation;
} base_crng = {
	__SPIN_LOCK_UNLOCKED(base_crng.lock), {}, 0, 0,
};

struct crng {
	u8 key[CHACHA_KEY_SIZE];
	unsigned long generation;
};

static DEFINE_PER_CPU(struct crng, crngs) = { {}, CRNG_STALE_GENERATION };

void crng_reseed(void)
{
	u8 key[CHACHA_KEY_SIZE];

	extract_entropy(key, sizeof(key));
	{
		nv::guard<spinlock_t, nv::irqsave> g(&base_crng.lock);
		unsigned long next_gen;

		memcpy(base_crng.key, key, sizeof(base_crng.key));
		next_gen = base_crng.generation + 1;
		if (next_gen == CRNG_STALE_GENERATION)
			next_gen = 0;
		WRITE_ONCE(base_crng.generation, next_gen);
		WRITE_ONCE(base_crng.birth, jiffies);
		if (!crng_ready())
			WRITE_ONCE(crng_init, CRNG_READY);
	}
	memzero_explicit(key, sizeof(key));
}

/*
 * One use of key: a ChaCha20 block whose bytes 0-31 replace the key and
 * whose next random_data_len bytes are output. The state (counter 1) is
 * left for the caller's further blocks.
 */
static void crng_fast_key_erasure(u8 key[CHACHA_KEY_SIZE], u32 chacha_state[CHACHA_STATE_WORDS],
				  u8 *random_data, size_t random_data_len)
{
	u32 first_block[CHACHA20_BLOCK_WORDS];

	BUG_ON(random_data_len > 32);
	chacha_init_consts(chacha_state);
	memcpy(&chacha_state[4], key, CHACHA_KEY_SIZE);
	memset(&chacha_state[12], 0, sizeof(u32) * 4);
	chacha20_block(chacha_state, first_block);

	memcpy(key, first_block, CHACHA_KEY_SIZE);
	memcpy(random_data, (u8 *)first_block + CHACHA_KEY_SIZE, random_data_len);
	memzero_explicit(first_block, sizeof(first_block));
}

/* The reseed interval: 1 s rising to 60 s over the first two minutes, then 60 s. */
static unsigned long crng_reseed_interval(void)
{
	if (unlikely(READ_ONCE(early_boot))) {
		time64_t uptime = ktime_get_seconds();

		if (uptime >= CRNG_RESEED_INTERVAL / HZ * 2)
			WRITE_ONCE(early_boot, false);
		else
			return max_t(unsigned long, CRNG_RESEED_START_INTERVAL,
				     (unsigned long)(uptime / 2) * HZ);
	}
	return CRNG_RESEED_INTERVAL;
}

static bool crng_has_old_seed(void)
{
	return time_after(jiffies, READ_ONCE(base_crng.birth) + crng_reseed_interval());
}

void crng_make_state(u32 chacha_state[CHACHA_STATE_WORDS], u8 *random_data, size_t random_data_len)
{
	unsigned long flags;
	struct crng *crng;

	BUG_ON(random_data_len > 32);

	/* Before readiness every request is served from the base key under its lock. */
	if (!crng_ready()) {
		bool ready;

		spin_lock_irqsave(&base_crng.lock, flags);
		ready = crng_ready();
		if (!ready) {
			if (crng_init == CRNG_EMPTY)
				extract_entropy(base_crng.key, sizeof(base_crng.key));
			crng_fast_key_erasure(base_crng.key, chacha_state, random_data,
					      random_data_len);
		}
		spin_unlock_irqrestore(&base_crng.lock, flags);
		if (!ready)
			return;
	}

	if (unlikely(crng_has_old_seed()))
		crng_reseed();

	local_irq_save(flags);
	crng = this_cpu_ptr(&crngs);
	if (unlikely(crng->generation != READ_ONCE(base_crng.generation))) {
		spin_lock(&base_crng.lock);
		crng_fast_key_erasure(base_crng.key, chacha_state, crng->key, sizeof(crng->key));
		crng->generation = base_crng.generation;
		spin_unlock(&base_crng.lock);
	}
	crng_fast_key_erasure(crng->key, chacha_state, random_data, random_data_len);
	local_irq_restore(flags);
}

/* The next ChaCha20 block of a request; word 13 carries word 12's wrap. */
static void crng_next_block(u32 chacha_state[CHACHA_STATE_WORDS], u32 *block)
{
	chacha20_block(chacha_state, block);
	if (unlikely(chacha_state[12] == 0))
		++chacha_state[13];
}

static void _get_random_bytes(void *buf, size_t len)
{
	u32 chacha_state[CHACHA_STATE_WORDS];
	u32 tmp[CHACHA20_BLOCK_WORDS];
	u8 *out = (u8 *)buf;
	size_t first;

	if (!len)
		return;
	first = min_t(size_t, len, 32);
	crng_make_state(chacha_state, out, first);
	len -= first;
	out += first;

	while (len) {
		if (len < CHACHA20_BLOCK_SIZE) {
			crng_next_block(chacha_state, tmp);
			memcpy(out, tmp, len);
			memzero_explicit(tmp, sizeof(tmp));
			break;
		}
		if (IS_ALIGNED((unsigned long)out, sizeof(u32))) {
			crng_next_block(chacha_state, (u32 *)out);
		} else {
			crng_next_block(chacha_state, tmp);
			memcpy(out, tmp, CHACHA20_BLOCK_SIZE);
		}
		len -= CHACHA20_BLOCK_SIZE;
		out += CHACHA20_BLOCK_SIZE;
	}
	memzero_explicit(tmp, sizeof(tmp));
	memzero_explicit(chacha_state, sizeof(chacha_state));
}

/* ------------------------------------------------------------------------
 * Output for the kernel
 * ---------------------------------------------------------------------- */

extern "C" {

void get_random_bytes(void *buf, int len)
{
	if (len > 0)
		_get_random_bytes(buf, (size_t)len);
}
EXPORT_SYMBOL(get_random_bytes);

int get_random_bytes_arch(void *buf, int nbytes)
{
	/* No processor random instruction. */
	return 0;
}
EXPORT_SYMBOL(get_random_bytes_arch);

bool rng_is_initialized(void)
{
	return crng_ready();
}
EXPORT_SYMBOL(rng_is_initialized);

} /* extern "C" */

/* 96 bytes of output per CPU, handed out one integer at a time. */
#define DEFINE_BATCHED_ENTROPY(type, entries)                                          \
	struct batch_##type {                                                          \
		type entropy[entries];                                                 \
		unsigned long generation;                                              \
		unsigned int position;                                                 \
	};                                                                             \
	static DEFINE_PER_CPU(struct batch_##type, batched_entropy_##type) = {         \
		{}, CRNG_STALE_GENERATION, BATCH_STALE_POSITION                        \
	};                                                                             \
                                                                                       \
	extern "C" type get_random_##type(void)                                        \
	{                                                                              \
		struct batch_##type *batch;                                            \
		unsigned long flags, next_gen;                                         \
		type ret;                                                              \
                                                                                       \
		if (!crng_ready()) {                                                   \
			_get_random_bytes(&ret, sizeof(ret));                          \
			return ret;                                                    \
		}                                                                      \
		local_irq_save(flags);                                                 \
		batch = this_cpu_ptr(&batched_entropy_##type);                         \
		next_gen = READ_ONCE(base_crng.generation);                            \
		if (batch->position >= ARRAY_SIZE(batch->entropy) ||                   \
		    next_gen != batch->generation) {                                   \
			_get_random_bytes(batch->entropy, sizeof(batch->entropy));     \
			batch->position = 0;                                           \
			batch->generation = next_gen;                                  \
		}                                                                      \
		ret = batch->entropy[batch->position];                                 \
		batch->entropy[batch->position] = 0;                                   \
		++batch->position;                                                     \
		local_irq_restore(flags);                                              \
		return ret;                                                            \
	}                                                                              \
	EXPORT_SYMBOL(get_random_##type)

DEFINE_BATCHED_ENTROPY(u32, 24);
DEFINE_BATCHED_ENTROPY(u64, 12);

/* ------------------------------------------------------------------------
 * Crediting and readiness
 * ---------------------------------------------------------------------- */

static void process_random_ready_list(void)
{
	nv::guard<spinlock_t, nv::irqsave> g(&random_ready_chain_lock);
	raw_notifier_call_chain(&random_ready_chain, 0, nullptr);
}

void _credit_init_bits(size_t bits)
{
	unsigned int add, orig, next;

	if (!bits)
		return;
	add = (unsigned int)min_t(size_t, bits, POOL_BITS);
	orig = READ_ONCE(input_pool.init_bits);
	for (;;) {
		unsigned int seen;

		next = min_t(unsigned int, POOL_BITS, orig + add);
		seen = cmpxchg(&input_pool.init_bits, orig, next);
		if (seen == orig)
			break;
		orig = seen;
	}

	if (orig < POOL_READY_BITS && next >= POOL_READY_BITS) {
		int missed;

		crng_reseed();
		process_random_ready_list();
		wake_up_interruptible(&crng_init_wait);
		kill_fasync(&fasync, SIGIO, POLL_IN);
		pr_notice("random: crng init done\n");
		missed = urandom_warning_missed();
		if (missed)
			pr_notice("random: %d urandom warning(s) missed due to ratelimiting\n",
				  missed);
	} else if (orig < POOL_EARLY_BITS && next >= POOL_EARLY_BITS) {
		nv::guard<spinlock_t, nv::irqsave> g(&base_crng.lock);

		if (crng_init == CRNG_EMPTY) {
			extract_entropy(base_crng.key, sizeof(base_crng.key));
			WRITE_ONCE(crng_init, CRNG_EARLY);
		}
	}
}

extern "C" {

int register_random_ready_notifier(struct notifier_block *nb)
{
	int ret = -EALREADY;

	if (crng_ready())
		return ret;
	nv::guard<spinlock_t, nv::irqsave> g(&random_ready_chain_lock);
	if (!crng_ready())
		ret = raw_notifier_chain_register(&random_ready_chain, nb);
	return ret;
}

int unregister_random_ready_notifier(struct notifier_block *nb)
{
	nv::guard<spinlock_t, nv::irqsave> g(&random_ready_chain_lock);
	return raw_notifier_chain_unregister(&random_ready_chain, nb);
}

int wait_for_random_bytes(void)
{
	while (!crng_ready()) {
		long ret;

		try_to_generate_entropy();
		ret = wait_event_interruptible_timeout(crng_init_wait, crng_ready(), HZ);
		if (ret)
			return ret > 0 ? 0 : (int)ret;
	}
	return 0;
}
EXPORT_SYMBOL(wait_for_random_bytes);

} /* extern "C" */

/* ------------------------------------------------------------------------
 * Inputs
 * ---------------------------------------------------------------------- */

/* One HalfSipHash round on the four words. */
static inline void fast_mix_round(u32 s[4])
{
	s[0] += s[1]; s[1] = rol32(s[1], 5); s[1] ^= s[0]; s[0] = rol32(s[0], 16);
	s[2] += s[3]; s[3] = rol32(s[3], 8); s[3] ^= s[2];
	s[0] += s[3]; s[3] = rol32(s[3], 7); s[3] ^= s[0];
	s[2] += s[1]; s[1] = rol32(s[1], 13); s[1] ^= s[2]; s[2] = rol32(s[2], 16);
}

static void fast_mix(u32 s[4], u32 v1, u32 v2)
{
	s[3] ^= v1;
	fast_mix_round(s);
	s[0] ^= v1;
	s[3] ^= v2;
	fast_mix_round(s);
	s[0] ^= v2;
}

#define MIX_INFLIGHT (1U << 31)

struct fast_pool {
	struct work_struct mix;
	u32 pool[4];
	unsigned long last;
	unsigned int count;
};

static DEFINE_PER_CPU(struct fast_pool, irq_randomness);

static void mix_interrupt_randomness(struct work_struct *work)
{
	struct fast_pool *fast_pool = container_of(work, struct fast_pool, mix);
	u32 pool[2];
	unsigned int count;
	unsigned long flags;

	local_irq_save(flags);
	/* The CPU went down and the item ran elsewhere: that CPU's pool is not ours. */
	if (fast_pool != this_cpu_ptr(&irq_randomness)) {
		local_irq_restore(flags);
		return;
	}
	memcpy(pool, fast_pool->pool, sizeof(pool));
	count = fast_pool->count;
	WRITE_ONCE(fast_pool->count, 0);
	fast_pool->last = jiffies;
	local_irq_restore(flags);

	mix_pool_bytes(pool, sizeof(pool));
	if (!crng_ready())
		_credit_init_bits(max(1u, (count & U16_MAX) / 64));
	memzero_explicit(pool, sizeof(pool));
}

extern "C" void add_interrupt_randomness(int irq)
{
	struct fast_pool *fast_pool = this_cpu_ptr(&irq_randomness);
	struct pt_regs *regs = get_irq_regs();
	unsigned long ip = regs ? instruction_pointer(regs) : _RET_IP_;
	unsigned int new_count;

	fast_mix(fast_pool->pool, random_get_entropy(), (u32)ip ^ __builtin_bswap32((u32)irq));
	new_count = ++fast_pool->count;

	if (new_count & MIX_INFLIGHT)
		return;
	if (new_count < 64 && !time_after(jiffies, fast_pool->last + HZ))
		return;

	if (unlikely(!fast_pool->mix.func))
		INIT_WORK(&fast_pool->mix, mix_interrupt_randomness);
	fast_pool->count |= MIX_INFLIGHT;
	queue_work_on(smp_processor_id(), system_highpri_wq, &fast_pool->mix);
}
EXPORT_SYMBOL_GPL(add_interrupt_randomness);

struct timer_rand_state {
	unsigned long last_time;
	long last_delta, last_delta2;
};

/* The jiffies start value: -300 s. */
#define INITIAL_JIFFIES_STATE ((unsigned long)(unsigned int)(-300 * HZ))

static struct timer_rand_state input_timer_state = { INITIAL_JIFFIES_STATE, 0, 0 };
static unsigned char last_value;

/*
 * Mixes a sample and num, and credits by the smallest of the first three
 * differences of the event times (at most 11 bits).
 */
static void add_timer_randomness(struct timer_rand_state *state, unsigned int num)
{
	unsigned long entropy = random_get_entropy(), now = jiffies, flags;
	long delta, delta2, delta3;
	unsigned int bits;

	if (in_irq()) {
		fast_mix(this_cpu_ptr(&irq_randomness)->pool, (u32)entropy, num);
	} else {
		nv::guard<spinlock_t, nv::irqsave> g(&input_pool.lock);
		u32 e = (u32)entropy;

		_mix_pool_bytes(&e, sizeof(e));
		_mix_pool_bytes(&num, sizeof(num));
	}

	if (crng_ready())
		return;

	delta = (long)(now - READ_ONCE(state->last_time));
	WRITE_ONCE(state->last_time, now);
	delta2 = delta - READ_ONCE(state->last_delta);
	WRITE_ONCE(state->last_delta, delta);
	delta3 = delta2 - READ_ONCE(state->last_delta2);
	WRITE_ONCE(state->last_delta2, delta2);

	if (delta < 0)
		delta = -delta;
	if (delta2 < 0)
		delta2 = -delta2;
	if (delta3 < 0)
		delta3 = -delta3;
	if (delta > delta2)
		delta = delta2;
	if (delta > delta3)
		delta = delta3;

	bits = min(fls((unsigned int)(delta >> 1)), 11);

	if (in_irq()) {
		local_irq_save(flags);
		this_cpu_ptr(&irq_randomness)->count += max(1u, bits * 64) - 1;
		local_irq_restore(flags);
	} else {
		_credit_init_bits(bits);
	}
}

extern "C" {

void add_input_randomness(unsigned int type, unsigned int code, unsigned int value)
{
	if (value == last_value)
		return;
	last_value = (unsigned char)value;
	add_timer_randomness(&input_timer_state, (type << 4) ^ code ^ (code >> 4) ^ value);
}
EXPORT_SYMBOL_GPL(add_input_randomness);

void add_disk_randomness(struct gendisk *disk)
{
	if (!disk || !disk->random)
		return;
	add_timer_randomness(disk->random,
			     0x100 + (((unsigned int)disk->major << 20) | disk->first_minor));
}
EXPORT_SYMBOL_GPL(add_disk_randomness);

void rand_initialize_disk(struct gendisk *disk)
{
	struct timer_rand_state *state;

	state = (struct timer_rand_state *)kzalloc(sizeof(*state), GFP_KERNEL);
	if (state) {
		state->last_time = INITIAL_JIFFIES_STATE;
		disk->random = state;
	}
}

void add_device_randomness(const void *buf, unsigned int len)
{
	u32 entropy = random_get_entropy();
	nv::guard<spinlock_t, nv::irqsave> g(&input_pool.lock);

	_mix_pool_bytes(&entropy, sizeof(entropy));
	_mix_pool_bytes(buf, len);
}
EXPORT_SYMBOL(add_device_randomness);

void add_hwgenerator_randomness(const void *buf, size_t len, size_t entropy)
{
	mix_pool_bytes(buf, len);
	if (!crng_ready())
		_credit_init_bits(entropy);
	/* Once ready, a hardware generator feeds at most once a minute. */
	if (!kthread_should_stop() && crng_ready())
		schedule_timeout_interruptible(CRNG_RESEED_INTERVAL);
}
EXPORT_SYMBOL_GPL(add_hwgenerator_randomness);

/*
 * The device tree's seed arrives before the boot options are parsed, so
 * its credit waits for random_init, where "random.trust_bootloader" is
 * known; the bytes are mixed at once.
 */
static size_t bootloader_bits __initdata;
static bool random_init_done __initdata;

void __init add_bootloader_randomness(const void *buf, unsigned int len)
{
	mix_pool_bytes(buf, len);
	if (!random_init_done) {
		bootloader_bits += (size_t)len * 8;
		return;
	}
	if (trust_bootloader && !crng_ready())
		_credit_init_bits((size_t)len * 8);
}

} /* extern "C" */

/* ------------------------------------------------------------------------
 * Waiting for readiness: entropy from timing jitter
 * ---------------------------------------------------------------------- */

static void entropy_timer(struct timer_list *timer)
{
	if (!crng_ready())
		_credit_init_bits(1);
}

/*
 * While no other input makes the generator ready, the jitter between a
 * one-jiffy timer and the scheduler's return is mixed, and each timer
 * expiry credits one bit. Nothing is done without a usable counter.
 */
void try_to_generate_entropy(void)
{
	struct timer_list timer;
	u32 sample = random_get_entropy();

	if (random_get_entropy() == sample)
		return;

	timer_setup(&timer, entropy_timer, 0);
	while (!crng_ready() && !signal_pending(current)) {
		if (!timer_pending(&timer))
			mod_timer(&timer, jiffies + 1);
		mix_pool_bytes(&sample, sizeof(sample));
		schedule();
		sample = random_get_entropy();
	}
	del_timer_sync(&timer);
	mix_pool_bytes(&sample, sizeof(sample));
}

/* ------------------------------------------------------------------------
 * CPU hotplug and boot
 * ---------------------------------------------------------------------- */

extern "C" {

int random_prepare_cpu(unsigned int cpu)
{
	per_cpu_ptr(&crngs, cpu)->generation = CRNG_STALE_GENERATION;
	per_cpu_ptr(&batched_entropy_u32, cpu)->position = BATCH_STALE_POSITION;
	per_cpu_ptr(&batched_entropy_u64, cpu)->position = BATCH_STALE_POSITION;
	return 0;
}

int random_online_cpu(unsigned int cpu)
{
	per_cpu_ptr(&irq_randomness, cpu)->count = 0;
	return 0;
}

int __init random_init(const char *command_line)
{
	ktime_t now = ktime_get_real();
	unsigned int cpu;

	/* One 64-byte block of samples. */
	for (int i = 0; i < BLAKE2S_BLOCK_SIZE / (int)sizeof(u32); i++) {
		u32 sample = random_get_entropy();

		WARN_ON(system_state != SYSTEM_BOOTING);
		mix_pool_bytes(&sample, sizeof(sample));
	}
	mix_pool_bytes(&now, sizeof(now));
	mix_pool_bytes(utsname(), sizeof(*utsname()));
	mix_pool_bytes(command_line, strlen(command_line));

	/*
	 * Each CPU's area was copied from the per-CPU template at set-up: keys
	 * or batches filled before would repeat on every CPU, so each starts
	 * fresh, as a CPU coming up does.
	 */
	for_each_possible_cpu(cpu)
		random_prepare_cpu(cpu);

	if (crng_ready())
		crng_reseed();
	/* trust_cpu would credit seed words of a processor instruction: there are none. */

	random_init_done = true;
	if (trust_bootloader && !crng_ready())
		_credit_init_bits(bootloader_bits);
	return 0;
}

} /* extern "C" */

static int __init parse_trust_cpu(char *arg)
{
	return kstrtobool(arg, &trust_cpu);
}
early_param("random.trust_cpu", parse_trust_cpu);

static int __init parse_trust_bootloader(char *arg)
{
	return kstrtobool(arg, &trust_bootloader);
}
early_param("random.trust_bootloader", parse_trust_bootloader);
