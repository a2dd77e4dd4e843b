// SPDX-License-Identifier: GPL-2.0
/*
 * SipHash-2-4 and HalfSipHash-1-3. The fixed-size forms are written out
 * without loops so that hashing a connection tuple costs only the rounds.
 */
#include <norva/export.h>
#include <norva/siphash.h>

static inline u64 rol64(u64 w, unsigned int s)
{
	return (w << s) | (w >> (64 - s));
}

static inline u32 rol32(u32 w, unsigned int s)
{
	return (w << s) | (w >> (32 - s));
}

static inline u64 load_le64(const u8 *p)
{
	return (u64)p[0] | (u64)p[1] << 8 | (u64)p[2] << 16 | (u64)p[3] << 24 |
	       (u64)p[4] << 32 | (u64)p[5] << 40 | (u64)p[6] << 48 | (u64)p[7] << 56;
}

static inline u32 load_le32(const u8 *p)
{
	return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

namespace {

/* The SipHash state; absorb() is one message word with c = 2 rounds. */
struct sip_state {
	u64 v0, v1, v2, v3;

	explicit sip_state(const siphash_key_t *key)
		: v0(0x736f6d6570736575ULL ^ key->key[0]), v1(0x646f72616e646f6dULL ^ key->key[1]),
		  v2(0x6c7967656e657261ULL ^ key->key[0]), v3(0x7465646279746573ULL ^ key->key[1])
	{
	}

	void round()
	{
		v0 += v1;
		v1 = rol64(v1, 13) ^ v0;
		v0 = rol64(v0, 32);
		v2 += v3;
		v3 = rol64(v3, 16) ^ v2;
		v0 += v3;
		v3 = rol64(v3, 21) ^ v0;
		v2 += v1;
		v1 = rol64(v1, 17) ^ v2;
		v2 = rol64(v2, 32);
	}

	void absorb(u64 m)
	{
		v3 ^= m;
		round();
		round();
		v0 ^= m;
	}

	/* b holds the length's low byte in its top byte and the tail bytes. */
	u64 finish(u64 b)
	{
		absorb(b);
		v2 ^= 0xff;
		round();
		round();
		round();
		round();
		return (v0 ^ v1) ^ (v2 ^ v3);
	}
};

/* The HalfSipHash state: one round per word, three to finish. */
struct hsip_state {
	u32 v0, v1, v2, v3;

	explicit hsip_state(const hsiphash_key_t *key)
		: v0((u32)key->key[0]), v1((u32)key->key[1]), v2(0x6c796765U ^ (u32)key->key[0]),
		  v3(0x74656462U ^ (u32)key->key[1])
	{
	}

	void round()
	{
		v0 += v1;
		v1 = rol32(v1, 5) ^ v0;
		v0 = rol32(v0, 16);
		v2 += v3;
		v3 = rol32(v3, 8) ^ v2;
		v0 += v3;
		v3 = rol32(v3, 7) ^ v0;
		v2 += v1;
		v1 = rol32(v1, 13) ^ v2;
		v2 = rol32(v2, 16);
	}

	void absorb(u32 m)
	{
		v3 ^= m;
		round();
		v0 ^= m;
	}

	u32 finish(u32 b)
	{
		absorb(b);
		v2 ^= 0xff;
		round();
		round();
		round();
		return v1 ^ v3;
	}
};

} // namespace

extern "C" u64 __siphash_unaligned(const void *data, size_t len, const siphash_key_t *key)
{
	const u8 *p = (const u8 *)data;
	const u8 *end = p + len - (len % 8);
	sip_state s(key);
	u64 b = (u64)len << 56;

	for (; p != end; p += 8)
		s.absorb(load_le64(p));
	for (unsigned int i = 0; i < (len & 7); i++)
		b |= (u64)end[i] << (8 * i);
	return s.finish(b);
}
EXPORT_SYMBOL(__siphash_unaligned);

/*
 * The fixed-size forms: each word absorbed in turn (unrolled at compile
 * time), then the final block with the input's length in its top byte.
 */
template <typename State, typename Key, typename Tail, typename... Words>
static inline Tail hash_words(const Key *key, Tail final_block, Words... words)
{
	State s(key);
	(s.absorb(words), ...);
	return s.finish(final_block);
}

extern "C" u64 siphash_1u64(const u64 first, const siphash_key_t *key)
{
	return hash_words<sip_state>(key, 8ULL << 56, first);
}
EXPORT_SYMBOL(siphash_1u64);

extern "C" u64 siphash_2u64(const u64 first, const u64 second, const siphash_key_t *key)
{
	return hash_words<sip_state>(key, 16ULL << 56, first, second);
}
EXPORT_SYMBOL(siphash_2u64);

extern "C" u64 siphash_3u64(const u64 first, const u64 second, const u64 third,
			    const siphash_key_t *key)
{
	return hash_words<sip_state>(key, 24ULL << 56, first, second, third);
}
EXPORT_SYMBOL(siphash_3u64);

extern "C" u64 siphash_4u64(const u64 first, const u64 second, const u64 third, const u64 forth,
			    const siphash_key_t *key)
{
	return hash_words<sip_state>(key, 32ULL << 56, first, second, third, forth);
}
EXPORT_SYMBOL(siphash_4u64);

/* Four or twelve bytes: the last 32-bit word goes into the final block. */
extern "C" u64 siphash_1u32(const u32 first, const siphash_key_t *key)
{
	return hash_words<sip_state>(key, (4ULL << 56) | first);
}
EXPORT_SYMBOL(siphash_1u32);

extern "C" u64 siphash_3u32(const u32 first, const u32 second, const u32 third,
			    const siphash_key_t *key)
{
	return hash_words<sip_state>(key, (12ULL << 56) | third, (u64)second << 32 | first);
}
EXPORT_SYMBOL(siphash_3u32);

extern "C" u32 __hsiphash_unaligned(const void *data, size_t len, const hsiphash_key_t *key)
{
	const u8 *p = (const u8 *)data;
	const u8 *end = p + len - (len % 4);
	hsip_state s(key);
	u32 b = (u32)len << 24;

	for (; p != end; p += 4)
		s.absorb(load_le32(p));
	for (unsigned int i = 0; i < (len & 3); i++)
		b |= (u32)end[i] << (8 * i);
	return s.finish(b);
}
EXPORT_SYMBOL(__hsiphash_unaligned);

extern "C" u32 hsiphash_1u32(const u32 first, const hsiphash_key_t *key)
{
	return hash_words<hsip_state>(key, 4U << 24, first);
}
EXPORT_SYMBOL(hsiphash_1u32);

extern "C" u32 hsiphash_2u32(const u32 first, const u32 second, const hsiphash_key_t *key)
{
	return hash_words<hsip_state>(key, 8U << 24, first, second);
}
EXPORT_SYMBOL(hsiphash_2u32);

extern "C" u32 hsiphash_3u32(const u32 first, const u32 second, const u32 third,
			     const hsiphash_key_t *key)
{
	return hash_words<hsip_state>(key, 12U << 24, first, second, third);
}
EXPORT_SYMBOL(hsiphash_3u32);

extern "C" u32 hsiphash_4u32(const u32 first, const u32 second, const u32 third, const u32 forth,
			     const hsiphash_key_t *key)
{
	return hash_words<hsip_state>(key, 16U << 24, first, second, third, forth);
}
EXPORT_SYMBOL(hsiphash_4u32);
