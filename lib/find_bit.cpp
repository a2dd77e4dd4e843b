// SPDX-License-Identifier: GPL-2.0
/*
 * Bit searches. The little-endian byte-wise searches are portable
 * definitions of the processor's primitives (weak, so a tuned version
 * replaces them); find_next_and_bit and find_last_bit work on words. Also
 * the compiler's count-leading/trailing-zero support routines.
 */
#include <norva/bitops.h>
#include <norva/bitmap.h>
#include <norva/export.h>

/* First set bit of the byte stream from bit offset, below maxbit. */
static int find_le(const unsigned long *p, int maxbit, int offset, u8 invert)
{
	const u8 *bytes = (const u8 *)p;

	if (maxbit <= 0 || offset >= maxbit)
		return maxbit;
	if (offset < 0)
		offset = 0;
	int bit = offset & ~7;
	if (offset & 7) {
		u8 b = (u8)((bytes[offset / 8] ^ invert) >> (offset & 7));
		if (b) {
			int r = offset + __builtin_ctz(b);
			return r < maxbit ? r : maxbit;
		}
		bit += 8;
	}
	for (; bit < maxbit; bit += 8) {
		u8 b = bytes[bit / 8] ^ invert;
		if (b) {
			int r = bit + __builtin_ctz(b);
			return r < maxbit ? r : maxbit;
		}
	}
	return maxbit;
}

extern "C" __weak int _find_first_zero_bit_le(const unsigned long *p, unsigned int maxbit)
{
	return find_le(p, (int)maxbit, 0, 0xFF);
}
EXPORT_SYMBOL(_find_first_zero_bit_le);

extern "C" __weak int _find_next_zero_bit_le(const unsigned long *p, int maxbit, int offset)
{
	return find_le(p, maxbit, offset, 0xFF);
}
EXPORT_SYMBOL(_find_next_zero_bit_le);

extern "C" __weak int _find_first_bit_le(const unsigned long *p, unsigned int maxbit)
{
	return find_le(p, (int)maxbit, 0, 0);
}
EXPORT_SYMBOL(_find_first_bit_le);

extern "C" __weak int _find_next_bit_le(const unsigned long *p, int maxbit, int offset)
{
	return find_le(p, maxbit, offset, 0);
}
EXPORT_SYMBOL(_find_next_bit_le);

extern "C" unsigned long find_next_and_bit(const unsigned long *addr1, const unsigned long *addr2,
					   unsigned long size, unsigned long offset)
{
	if (unlikely(offset >= size))
		return size;

	unsigned long word = offset / BITS_PER_LONG;
	unsigned long tmp = (addr1[word] & addr2[word]) & BITMAP_FIRST_WORD_MASK(offset);
	unsigned long start = word * BITS_PER_LONG;

	while (!tmp) {
		start += BITS_PER_LONG;
		if (start >= size)
			return size;
		word = start / BITS_PER_LONG;
		tmp = addr1[word] & addr2[word];
	}
	unsigned long r = start + __ffs(tmp);
	return r < size ? r : size;
}
EXPORT_SYMBOL(find_next_and_bit);

extern "C" unsigned long find_last_bit(const unsigned long *addr, unsigned long size)
{
	if (size) {
		unsigned long val = BITMAP_LAST_WORD_MASK(size);
		unsigned long idx = (size - 1) / BITS_PER_LONG;

		do {
			val &= addr[idx];
			if (val)
				return idx * BITS_PER_LONG + __fls(val);
			val = ~0UL;
		} while (idx--);
	}
	return size;
}
EXPORT_SYMBOL(find_last_bit);

/* Count by halving, so these never depend on a count instruction. */
static int ctz32(u32 x)
{
	if (!x)
		return 32;
	int n = 0;
	if (!(x & 0xFFFF)) { n += 16; x >>= 16; }
	if (!(x & 0xFF)) { n += 8; x >>= 8; }
	if (!(x & 0xF)) { n += 4; x >>= 4; }
	if (!(x & 0x3)) { n += 2; x >>= 2; }
	if (!(x & 0x1)) n += 1;
	return n;
}

static int clz32(u32 x)
{
	if (!x)
		return 32;
	int n = 0;
	if (!(x & 0xFFFF0000)) { n += 16; x <<= 16; }
	if (!(x & 0xFF000000)) { n += 8; x <<= 8; }
	if (!(x & 0xF0000000)) { n += 4; x <<= 4; }
	if (!(x & 0xC0000000)) { n += 2; x <<= 2; }
	if (!(x & 0x80000000)) n += 1;
	return n;
}

extern "C" int __ctzsi2(int val) { return ctz32((u32)val); }
extern "C" int __ctzdi2(long val) { return ctz32((u32)val); }
extern "C" int __clzsi2(int val) { return clz32((u32)val); }
extern "C" int __clzdi2(long val) { return clz32((u32)val); }
EXPORT_SYMBOL(__ctzsi2);
EXPORT_SYMBOL(__ctzdi2);
EXPORT_SYMBOL(__clzsi2);
EXPORT_SYMBOL(__clzdi2);
