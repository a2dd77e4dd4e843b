// SPDX-License-Identifier: GPL-2.0
/*
 * Pseudo-random numbers.
 *
 * prandom_u32 and prandom_bytes step a per-CPU state of four words with
 * two HalfSipHash rounds per output word; prandom_seed mixes a value into
 * every CPU's state. prandom_u32_state is LFSR113 over the caller's state.
 *
 * Not here yet, because the services they stand on are not in the kernel:
 * the early seeding from the jiffies counter and the current timer count,
 * the re-keying from the random pool every 40 to 80 seconds, seeding a
 * caller's per-CPU LFSR113 states from the random pool, and handing
 * prandom_seed's value to the pool as device randomness. Until the early
 * seeding exists, each CPU's state starts from the seeding formula with
 * jiffies and timer count 0, so the generator never sits in the all-zero
 * state.
 */
#include <norva/cpumask.h>
#include <norva/export.h>
#include <norva/random.h>

/* The HalfSipHash initialisation constants. */
#define PRND_K0 0x6c796765UL
#define PRND_K1 0x74656462UL

static constexpr unsigned long rol32(unsigned long w, unsigned int s)
{
	return ((w << s) | (w >> (32 - s))) & 0xffffffffUL;
}

/* One HalfSipHash round. */
static constexpr void prnd_round(struct siprand_state &s)
{
	s.v0 += s.v1; s.v1 = rol32(s.v1, 5);
	s.v2 += s.v3; s.v3 = rol32(s.v3, 8);
	s.v1 ^= s.v0; s.v0 = rol32(s.v0, 16);
	s.v3 ^= s.v2; s.v0 += s.v3;
	s.v3 = rol32(s.v3, 7); s.v2 += s.v1;
	s.v1 = rol32(s.v1, 13); s.v3 ^= s.v0;
	s.v1 ^= s.v2; s.v2 = rol32(s.v2, 16);
}

static constexpr void prnd_mix(struct siprand_state &s, unsigned long m)
{
	s.v3 ^= m;
	prnd_round(s);
	prnd_round(s);
	s.v0 ^= m;
}

struct siprand_states {
	struct siprand_state cpu[NR_CPUS];
};

/*
 * The seeding chain: v0 from the jiffies counter, v1 from the timer count,
 * v2 and v3 those with the constants; then CPU i's state is the running
 * state with i mixed in.
 */
static constexpr siprand_states prnd_seed_chain(unsigned long jiffies_lo, unsigned long timer)
{
	siprand_states st{};
	struct siprand_state s = {jiffies_lo, timer, jiffies_lo ^ PRND_K0, timer ^ PRND_K1};

	for (unsigned int i = 0; i < NR_CPUS; i++) {
		prnd_mix(s, i);
		st.cpu[i] = s;
	}
	return st;
}

extern "C" {
/* Indexed by CPU number; the current CPU is 0 until other CPUs run. */
struct siprand_state net_rand_state[NR_CPUS];
}

static struct siprand_state *this_cpu_state(void)
{
	static bool started;

	/* The first use installs the boot-time states. */
	if (unlikely(!READ_ONCE(started))) {
		static constexpr siprand_states boot = prnd_seed_chain(0, 0);
		for (unsigned int i = 0; i < NR_CPUS; i++)
			if (!net_rand_state[i].v0 && !net_rand_state[i].v1 && !net_rand_state[i].v2 &&
			    !net_rand_state[i].v3)
				net_rand_state[i] = boot.cpu[i];
		WRITE_ONCE(started, true);
	}
	return &net_rand_state[0];
}

/* One output word: two rounds, the state written back word by word. */
static u32 siprand_u32(struct siprand_state *state)
{
	struct siprand_state s = *state;

	prnd_round(s);
	prnd_round(s);
	WRITE_ONCE(state->v0, s.v0);
	WRITE_ONCE(state->v1, s.v1);
	WRITE_ONCE(state->v2, s.v2);
	WRITE_ONCE(state->v3, s.v3);
	return (u32)(s.v1 + s.v3);
}

extern "C" u32 prandom_u32(void)
{
	return siprand_u32(this_cpu_state());
}
EXPORT_SYMBOL(prandom_u32);

static void put_le32(unsigned char *p, u32 v)
{
	p[0] = (unsigned char)v;
	p[1] = (unsigned char)(v >> 8);
	p[2] = (unsigned char)(v >> 16);
	p[3] = (unsigned char)(v >> 24);
}

/* Whole words little-endian, then 1-3 tail bytes lowest first. */
template <typename Step>
static void fill_bytes(void *buf, size_t bytes, Step step)
{
	unsigned char *ptr = static_cast<unsigned char *>(buf);

	for (; bytes >= 4; bytes -= 4, ptr += 4)
		put_le32(ptr, step());
	if (bytes > 0) {
		u32 rem = step();
		do {
			*ptr++ = (unsigned char)rem;
			rem >>= 8;
		} while (--bytes > 0);
	}
}

extern "C" void prandom_bytes(void *buf, size_t bytes)
{
	struct siprand_state *state = this_cpu_state();
	fill_bytes(buf, bytes, [state] { return siprand_u32(state); });
}
EXPORT_SYMBOL(prandom_bytes);

/*
 * Mixes seed into every CPU's state, repeating while any word came out
 * zero; each word is stored with a single store, as other CPUs may be
 * using their state meanwhile.
 */
extern "C" void prandom_seed(u32 entropy)
{
	this_cpu_state();
	for (unsigned int i = 0; i < NR_CPUS; i++) {
		struct siprand_state *pcpu = &net_rand_state[i];
		struct siprand_state s = *pcpu;

		do {
			prnd_mix(s, entropy);
		} while (!s.v0 || !s.v1 || !s.v2 || !s.v3);

		WRITE_ONCE(pcpu->v0, s.v0);
		WRITE_ONCE(pcpu->v1, s.v1);
		WRITE_ONCE(pcpu->v2, s.v2);
		WRITE_ONCE(pcpu->v3, s.v3);
	}
}
EXPORT_SYMBOL(prandom_seed);

/* One LFSR113 component step. */
static inline u32 tausworthe(u32 s, unsigned int a, unsigned int b, u32 c, unsigned int d)
{
	return ((s & c) << d) ^ (((s << a) ^ s) >> b);
}

extern "C" u32 prandom_u32_state(struct rnd_state *state)
{
	state->s1 = tausworthe(state->s1, 6U, 13U, 4294967294U, 18U);
	state->s2 = tausworthe(state->s2, 2U, 27U, 4294967288U, 2U);
	state->s3 = tausworthe(state->s3, 13U, 21U, 4294967280U, 7U);
	state->s4 = tausworthe(state->s4, 3U, 12U, 4294967168U, 13U);
	return state->s1 ^ state->s2 ^ state->s3 ^ state->s4;
}
EXPORT_SYMBOL(prandom_u32_state);

extern "C" void prandom_bytes_state(struct rnd_state *state, void *buf, size_t bytes)
{
	fill_bytes(buf, bytes, [state] { return prandom_u32_state(state); });
}
EXPORT_SYMBOL(prandom_bytes_state);
