// SPDX-License-Identifier: GPL-2.0
/*
 * Out-of-line bitmap operations: set algebra, ranges, shifts, weights,
 * area and region allocation, remapping, the two text formats and the
 * page-buffer printer; population counts.
 */
#include <norva/bitmap.h>
#include <norva/bug.h>
#include <norva/ctype.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <asm/page.h>
#include <asm/uaccess.h>

extern "C" int __bitmap_equal(const unsigned long *bitmap1, const unsigned long *bitmap2,
			      unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;

	for (k = 0; k < lim; ++k)
		if (bitmap1[k] != bitmap2[k])
			return 0;
	if (bits % BITS_PER_LONG)
		if ((bitmap1[k] ^ bitmap2[k]) & BITMAP_LAST_WORD_MASK(bits))
			return 0;
	return 1;
}
EXPORT_SYMBOL(__bitmap_equal);

extern "C" void __bitmap_complement(unsigned long *dst, const unsigned long *src, unsigned int bits)
{
	unsigned int k, lim = BITS_TO_LONGS(bits);
	for (k = 0; k < lim; ++k)
		dst[k] = ~src[k];
}
EXPORT_SYMBOL(__bitmap_complement);

extern "C" void __bitmap_shift_right(unsigned long *dst, const unsigned long *src,
				     unsigned int shift, unsigned int nbits)
{
	unsigned int k, lim = BITS_TO_LONGS(nbits);
	unsigned int off = shift / BITS_PER_LONG, rem = shift % BITS_PER_LONG;
	unsigned long mask = BITMAP_LAST_WORD_MASK(nbits);

	for (k = 0; off + k < lim; ++k) {
		unsigned long upper, lower;

		/* The last word's bits beyond nbits must not shift in. */
		if (!rem || off + k + 1 >= lim) {
			upper = 0;
		} else {
			upper = src[off + k + 1];
			if (off + k + 1 == lim - 1)
				upper &= mask;
			upper <<= (BITS_PER_LONG - rem);
		}
		lower = src[off + k];
		if (off + k == lim - 1)
			lower &= mask;
		lower >>= rem;
		dst[k] = lower | upper;
	}
	/* The top off words (all of them when shifting past the end) are zero. */
	for (k = off < lim ? lim - off : 0; k < lim; k++)
		dst[k] = 0;
}
EXPORT_SYMBOL(__bitmap_shift_right);

extern "C" void __bitmap_shift_left(unsigned long *dst, const unsigned long *src,
				    unsigned int shift, unsigned int nbits)
{
	int k;
	unsigned int lim = BITS_TO_LONGS(nbits);
	unsigned int off = shift / BITS_PER_LONG, rem = shift % BITS_PER_LONG;

	for (k = (int)lim - (int)off - 1; k >= 0; --k) {
		unsigned long upper, lower;

		if (rem && k > 0)
			lower = src[k - 1] >> (BITS_PER_LONG - rem);
		else
			lower = 0;
		upper = src[k] << rem;
		dst[k + off] = lower | upper;
	}
	for (unsigned int i = 0; i < off && i < lim; i++)
		dst[i] = 0;
}
EXPORT_SYMBOL(__bitmap_shift_left);

extern "C" int __bitmap_and(unsigned long *dst, const unsigned long *bitmap1,
			    const unsigned long *bitmap2, unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;
	unsigned long result = 0;

	for (k = 0; k < lim; k++)
		result |= (dst[k] = bitmap1[k] & bitmap2[k]);
	if (bits % BITS_PER_LONG)
		result |= (dst[k] = bitmap1[k] & bitmap2[k] & BITMAP_LAST_WORD_MASK(bits));
	return result != 0;
}
EXPORT_SYMBOL(__bitmap_and);

extern "C" void __bitmap_or(unsigned long *dst, const unsigned long *bitmap1,
			    const unsigned long *bitmap2, unsigned int bits)
{
	unsigned int k, nr = BITS_TO_LONGS(bits);
	for (k = 0; k < nr; k++)
		dst[k] = bitmap1[k] | bitmap2[k];
}
EXPORT_SYMBOL(__bitmap_or);

extern "C" void __bitmap_xor(unsigned long *dst, const unsigned long *bitmap1,
			     const unsigned long *bitmap2, unsigned int bits)
{
	unsigned int k, nr = BITS_TO_LONGS(bits);
	for (k = 0; k < nr; k++)
		dst[k] = bitmap1[k] ^ bitmap2[k];
}
EXPORT_SYMBOL(__bitmap_xor);

extern "C" int __bitmap_andnot(unsigned long *dst, const unsigned long *bitmap1,
			       const unsigned long *bitmap2, unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;
	unsigned long result = 0;

	for (k = 0; k < lim; k++)
		result |= (dst[k] = bitmap1[k] & ~bitmap2[k]);
	if (bits % BITS_PER_LONG)
		result |= (dst[k] = bitmap1[k] & ~bitmap2[k] & BITMAP_LAST_WORD_MASK(bits));
	return result != 0;
}
EXPORT_SYMBOL(__bitmap_andnot);

extern "C" int __bitmap_intersects(const unsigned long *bitmap1, const unsigned long *bitmap2,
				   unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;
	for (k = 0; k < lim; ++k)
		if (bitmap1[k] & bitmap2[k])
			return 1;
	if (bits % BITS_PER_LONG)
		if ((bitmap1[k] & bitmap2[k]) & BITMAP_LAST_WORD_MASK(bits))
			return 1;
	return 0;
}
EXPORT_SYMBOL(__bitmap_intersects);

extern "C" int __bitmap_subset(const unsigned long *bitmap1, const unsigned long *bitmap2,
			       unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;
	for (k = 0; k < lim; ++k)
		if (bitmap1[k] & ~bitmap2[k])
			return 0;
	if (bits % BITS_PER_LONG)
		if ((bitmap1[k] & ~bitmap2[k]) & BITMAP_LAST_WORD_MASK(bits))
			return 0;
	return 1;
}
EXPORT_SYMBOL(__bitmap_subset);

extern "C" int __bitmap_weight(const unsigned long *bitmap, unsigned int bits)
{
	unsigned int k, lim = bits / BITS_PER_LONG;
	int w = 0;

	for (k = 0; k < lim; k++)
		w += hweight_long(bitmap[k]);
	if (bits % BITS_PER_LONG)
		w += hweight_long(bitmap[k] & BITMAP_LAST_WORD_MASK(bits));
	return w;
}
EXPORT_SYMBOL(__bitmap_weight);

/* Applies op(word, mask) to the len bits from start: a partial first word,
 * whole middle words, a partial last word. */
template <class Op> static void bitmap_range(unsigned long *map, unsigned int start, int len, Op op)
{
	unsigned long *p = map + BIT_WORD(start);
	const unsigned int size = start + len;
	int bits_in_word = BITS_PER_LONG - (start % BITS_PER_LONG);
	unsigned long mask = BITMAP_FIRST_WORD_MASK(start);

	while (len - bits_in_word >= 0) {
		*p = op(*p, mask);
		len -= bits_in_word;
		bits_in_word = BITS_PER_LONG;
		mask = ~0UL;
		p++;
	}
	if (len) {
		mask &= BITMAP_LAST_WORD_MASK(size);
		*p = op(*p, mask);
	}
}

extern "C" void __bitmap_set(unsigned long *map, unsigned int start, int len)
{
	bitmap_range(map, start, len, [](unsigned long w, unsigned long m) { return w | m; });
}
EXPORT_SYMBOL(__bitmap_set);

extern "C" void __bitmap_clear(unsigned long *map, unsigned int start, int len)
{
	bitmap_range(map, start, len, [](unsigned long w, unsigned long m) { return w & ~m; });
}
EXPORT_SYMBOL(__bitmap_clear);

extern "C" unsigned long bitmap_find_next_zero_area_off(unsigned long *map, unsigned long size,
							unsigned long start, unsigned int nr,
							unsigned long align_mask,
							unsigned long align_offset)
{
	unsigned long index, end, i;
again:
	index = find_next_zero_bit(map, size, start);
	index = __ALIGN_KERNEL_MASK(index + align_offset, align_mask) - align_offset;
	end = index + nr;
	if (end > size)
		return end;
	i = find_next_bit(map, end, index);
	if (i < end) {
		start = i + 1;
		goto again;
	}
	return index;
}
EXPORT_SYMBOL(bitmap_find_next_zero_area_off);

/* Region operations on 2^order bits at pos, aligned to their size. */
enum region_op { REG_OP_ISFREE, REG_OP_ALLOC, REG_OP_RELEASE };

static int __reg_op(unsigned long *bitmap, unsigned int pos, int order, region_op reg_op)
{
	int nbits_reg = 1 << order;
	int index = pos / BITS_PER_LONG;
	int offset = pos - (index * BITS_PER_LONG);
	int nlongs_reg = BITS_TO_LONGS(nbits_reg);
	int nbitsinlong = min(nbits_reg, BITS_PER_LONG);
	unsigned long mask = (1UL << (nbitsinlong - 1));
	int i;

	/* nbitsinlong ones, without shifting by 32. */
	mask += mask - 1;
	mask <<= offset;

	switch (reg_op) {
	case REG_OP_ISFREE:
		for (i = 0; i < nlongs_reg; i++)
			if (bitmap[index + i] & mask)
				return 0;
		return 1;
	case REG_OP_ALLOC:
		for (i = 0; i < nlongs_reg; i++)
			bitmap[index + i] |= mask;
		break;
	case REG_OP_RELEASE:
		for (i = 0; i < nlongs_reg; i++)
			bitmap[index + i] &= ~mask;
		break;
	}
	return 0;
}

extern "C" int bitmap_find_free_region(unsigned long *bitmap, unsigned int bits, int order)
{
	unsigned int pos, end;

	for (pos = 0; (end = pos + (1U << order)) <= bits; pos = end) {
		if (!__reg_op(bitmap, pos, order, REG_OP_ISFREE))
			continue;
		__reg_op(bitmap, pos, order, REG_OP_ALLOC);
		return (int)pos;
	}
	return -ENOMEM;
}
EXPORT_SYMBOL(bitmap_find_free_region);

extern "C" void bitmap_release_region(unsigned long *bitmap, unsigned int pos, int order)
{
	__reg_op(bitmap, pos, order, REG_OP_RELEASE);
}
EXPORT_SYMBOL(bitmap_release_region);

extern "C" int bitmap_allocate_region(unsigned long *bitmap, unsigned int pos, int order)
{
	if (!__reg_op(bitmap, pos, order, REG_OP_ISFREE))
		return -EBUSY;
	return __reg_op(bitmap, pos, order, REG_OP_ALLOC);
}
EXPORT_SYMBOL(bitmap_allocate_region);

extern "C" int bitmap_pos_to_ord(const unsigned long *buf, unsigned int pos, unsigned int nbits)
{
	if (pos >= nbits || !test_bit(pos, buf))
		return -1;
	return __bitmap_weight(buf, pos);
}

extern "C" unsigned int bitmap_ord_to_pos(const unsigned long *buf, unsigned int ord,
					  unsigned int nbits)
{
	unsigned int pos;

	for (pos = find_first_bit(buf, nbits); pos < nbits && ord;
	     pos = find_next_bit(buf, nbits, pos + 1))
		ord--;
	return pos;
}

extern "C" void bitmap_remap(unsigned long *dst, const unsigned long *src, const unsigned long *old,
			     const unsigned long *new_map, unsigned int nbits)
{
	unsigned int oldbit, w;

	if (dst == src)
		return;
	bitmap_zero(dst, nbits);

	w = bitmap_weight(new_map, nbits);
	for_each_set_bit(oldbit, src, nbits) {
		int n = bitmap_pos_to_ord(old, oldbit, nbits);

		if (n < 0 || w == 0)
			__set_bit(oldbit, dst);
		else
			__set_bit(bitmap_ord_to_pos(new_map, n % w, nbits), dst);
	}
}
EXPORT_SYMBOL(bitmap_remap);

extern "C" int bitmap_bitremap(int oldbit, const unsigned long *old, const unsigned long *new_map,
			       int bits)
{
	int w = bitmap_weight(new_map, bits);
	int n = bitmap_pos_to_ord(old, oldbit, bits);

	if (n < 0 || w == 0)
		return oldbit;
	return (int)bitmap_ord_to_pos(new_map, n % w, bits);
}
EXPORT_SYMBOL(bitmap_bitremap);

extern "C" void bitmap_onto(unsigned long *dst, const unsigned long *orig,
			    const unsigned long *relmap, unsigned int bits)
{
	unsigned int n, m = 0;

	if (dst == orig)
		return;
	bitmap_zero(dst, bits);

	for_each_set_bit(n, relmap, bits) {
		if (test_bit(m, orig))
			__set_bit(n, dst);
		m++;
	}
}

extern "C" void bitmap_fold(unsigned long *dst, const unsigned long *orig, unsigned int sz,
			    unsigned int nbits)
{
	unsigned int oldbit;

	if (dst == orig)
		return;
	bitmap_zero(dst, nbits);

	for_each_set_bit(oldbit, orig, nbits)
		__set_bit(oldbit % sz, dst);
}

extern "C" unsigned long *bitmap_alloc(unsigned int nbits, gfp_t flags)
{
	return (unsigned long *)kmalloc_array(BITS_TO_LONGS(nbits), sizeof(unsigned long), flags);
}
EXPORT_SYMBOL(bitmap_alloc);

extern "C" unsigned long *bitmap_zalloc(unsigned int nbits, gfp_t flags)
{
	return bitmap_alloc(nbits, flags | __GFP_ZERO);
}
EXPORT_SYMBOL(bitmap_zalloc);

extern "C" void bitmap_free(const unsigned long *bitmap) { kfree(bitmap); }
EXPORT_SYMBOL(bitmap_free);

/*
 * Text input, from kernel or user memory: next() yields the next byte,
 * 0 at the end of the length, or -EFAULT for an unreadable user byte.
 */
struct text_reader {
	const char *buf;
	unsigned int len;
	bool is_user;

	bool done() const { return len == 0; }
	int next()
	{
		char c;
		if (is_user) {
			if (copy_from_user(&c, (const char __user *)buf, 1))
				return -EFAULT;
		} else {
			c = *buf;
		}
		buf++;
		len--;
		return (unsigned char)c;
	}
};

static int hex_digit(int c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	return (c | 0x20) - 'a' + 10;
}

#define CHUNKSZ 32

extern "C" int __bitmap_parse(const char *buf, unsigned int buflen, int is_user, unsigned long *maskp,
			      int nmaskbits)
{
	text_reader in{buf, buflen, is_user != 0};
	int c = 0, prev, totaldigits = 0, nchunks = 0, nbits = 0;

	bitmap_zero(maskp, nmaskbits);
	do {
		u32 chunk = 0;
		int group_start = totaldigits;

		while (!in.done()) {
			prev = c;
			c = in.next();
			if (c < 0)
				return c;
			if (isspace(c))
				continue;
			/* Blanks inside the text (not trailing) are refused. */
			if (totaldigits && c && isspace(prev))
				return -EINVAL;
			if (c == '\0' || c == ',')
				break;
			if (!isxdigit(c))
				return -EINVAL;
			/* The digit must fit: the group's top four bits still free. */
			if (chunk & 0xF0000000u)
				return -EOVERFLOW;
			chunk = (chunk << 4) | hex_digit(c);
			totaldigits++;
		}
		if (group_start == totaldigits)
			return -EINVAL;
		if (nchunks == 0 && chunk == 0)
			continue;

		__bitmap_shift_left(maskp, maskp, CHUNKSZ, nmaskbits);
		*maskp |= chunk;
		nchunks++;
		nbits += (nchunks == 1) ? fls(chunk) : CHUNKSZ;
		if (nbits > nmaskbits)
			return -EOVERFLOW;
	} while (!in.done() && c == ',');
	return 0;
}
EXPORT_SYMBOL(__bitmap_parse);

extern "C" int bitmap_parse_user(const char __user *ubuf, unsigned int ulen, unsigned long *maskp,
				 int nmaskbits)
{
	return __bitmap_parse((const char __force *)ubuf, ulen, 1, maskp, nmaskbits);
}
EXPORT_SYMBOL(bitmap_parse_user);

/* One item of a ranged list: N, A-B or A-B:U/G. */
struct list_item {
	unsigned int num = 0;
	bool num_digits = false;  /* the current number has a digit */
	bool item_digits = false; /* the item has a digit */
	bool hyphen = false, colon = false, slash = false;
	unsigned int first = 0;   /* A, once a hyphen was read */
	unsigned int a = 0, b = 0, used = 0;

	/* Finishes the number read so far as a range A-B. */
	int close_range(unsigned int *ra, unsigned int *rb) const
	{
		if (hyphen && !num_digits)
			return -EINVAL;
		*ra = hyphen ? first : num;
		*rb = num;
		return 0;
	}
};

static int __bitmap_parselist(const char *buf, unsigned int buflen, int is_user,
			      unsigned long *maskp, int nmaskbits)
{
	text_reader in{buf, buflen, is_user != 0};
	int c;

	bitmap_zero(maskp, nmaskbits);
	do {
		list_item it;
		int prev = 0;
		c = 0;

		while (!in.done()) {
			prev = c;
			c = in.next();
			if (c < 0)
				return c;
			if (isspace(c))
				continue;
			if (c == '\0' || c == ',')
				break;
			if (it.item_digits && isspace(prev))
				return -EINVAL;
			if (c == '/') {
				if (!it.colon || it.slash)
					return -EINVAL;
				it.used = it.num;
				it.slash = true;
				it.num = 0;
				it.num_digits = false;
			} else if (c == ':') {
				if (it.colon || !it.num_digits)
					return -EINVAL;
				if (it.close_range(&it.a, &it.b))
					return -EINVAL;
				it.colon = true;
				it.hyphen = false;
				it.num = 0;
				it.num_digits = false;
			} else if (c == '-') {
				if (!it.num_digits || it.hyphen || it.colon)
					return -EINVAL;
				it.first = it.num;
				it.hyphen = true;
				it.num = 0;
				it.num_digits = false;
			} else if (c >= '0' && c <= '9') {
				/* A number too large for any map cannot wrap round. */
				if (it.num > (INT_MAX - 9) / 10)
					return -ERANGE;
				it.num = it.num * 10 + (c - '0');
				it.num_digits = true;
				it.item_digits = true;
			} else {
				return -EINVAL;
			}
		}
		if (!it.item_digits)
			continue;

		unsigned int a, b, used, group;
		if (it.colon) {
			if (!it.slash)
				return -EINVAL;
			a = it.a;
			b = it.b;
			used = it.used;
			group = it.num;
		} else {
			if (it.close_range(&a, &b))
				return -EINVAL;
			used = group = b - a + 1;
		}
		if (a > b || group == 0 || used > group)
			return -EINVAL;
		if (b >= (unsigned int)nmaskbits)
			return -ERANGE;
		for (unsigned int pos = a; pos <= b; pos += group) {
			bitmap_set(maskp, pos, min(b - pos + 1, used));
			if (b - pos < group)
				break; /* the next step would pass b (or wrap) */
		}
	} while (!in.done() && c == ',');
	return 0;
}

extern "C" int bitmap_parselist(const char *bp, unsigned long *maskp, int nmaskbits)
{
	unsigned int len = 0;
	while (bp[len] && bp[len] != '\n')
		len++;
	return __bitmap_parselist(bp, len, 0, maskp, nmaskbits);
}
EXPORT_SYMBOL(bitmap_parselist);

extern "C" int bitmap_parselist_user(const char __user *ubuf, unsigned int ulen,
				     unsigned long *maskp, int nmaskbits)
{
	return __bitmap_parselist((const char __force *)ubuf, ulen, 1, maskp, nmaskbits);
}
EXPORT_SYMBOL(bitmap_parselist_user);

extern "C" int bitmap_print_to_pagebuf(bool list, char *buf, const unsigned long *maskp,
				       int nmaskbits)
{
	ptrdiff_t len = PAGE_SIZE - ((unsigned long)buf & (PAGE_SIZE - 1));

	if (len <= 1)
		return 0;
	return list ? scnprintf(buf, len, "%*pbl\n", nmaskbits, maskp)
		    : scnprintf(buf, len, "%*pb\n", nmaskbits, maskp);
}
EXPORT_SYMBOL(bitmap_print_to_pagebuf);

/* Population counts by parallel bit sums. */
extern "C" unsigned int __sw_hweight32(unsigned int w)
{
	w -= (w >> 1) & 0x55555555;
	w = (w & 0x33333333) + ((w >> 2) & 0x33333333);
	w = (w + (w >> 4)) & 0x0F0F0F0F;
	w += w >> 8;
	w += w >> 16;
	return w & 0xFF;
}
EXPORT_SYMBOL(__sw_hweight32);

extern "C" unsigned int __sw_hweight16(unsigned int w)
{
	unsigned int res = w - ((w >> 1) & 0x5555);
	res = (res & 0x3333) + ((res >> 2) & 0x3333);
	res = (res + (res >> 4)) & 0x0F0F;
	return (res + (res >> 8)) & 0x00FF;
}
EXPORT_SYMBOL(__sw_hweight16);

extern "C" unsigned int __sw_hweight8(unsigned int w)
{
	unsigned int res = w - ((w >> 1) & 0x55);
	res = (res & 0x33) + ((res >> 2) & 0x33);
	return (res + (res >> 4)) & 0x0F;
}
EXPORT_SYMBOL(__sw_hweight8);

extern "C" unsigned long __sw_hweight64(u64 w)
{
	return __sw_hweight32((unsigned int)(w >> 32)) + __sw_hweight32((unsigned int)w);
}
EXPORT_SYMBOL(__sw_hweight64);

extern "C" size_t memweight(const void *ptr, size_t bytes)
{
	size_t ret = 0;
	size_t longs;
	const unsigned char *bitmap = (const unsigned char *)ptr;

	for (; bytes > 0 && ((unsigned long)bitmap) % sizeof(long); bytes--, bitmap++)
		ret += hweight8(*bitmap);

	longs = bytes / sizeof(long);
	if (longs) {
		BUG_ON(longs >= INT_MAX / BITS_PER_LONG);
		ret += __bitmap_weight((const unsigned long *)bitmap, longs * BITS_PER_LONG);
		bytes -= longs * sizeof(long);
		bitmap += longs * sizeof(long);
	}
	for (; bytes > 0; bytes--, bitmap++)
		ret += hweight8(*bitmap);
	return ret;
}
EXPORT_SYMBOL(memweight);
