// SPDX-License-Identifier: GPL-2.0
/*
 * In-place heap sort: O(n log n) in the worst case, no allocation, not
 * stable. Offsets into the array are kept pre-multiplied by the element
 * size.
 */
#include <norva/export.h>
#include <norva/sort.h>

/* Whole-word accesses at any alignment (the processor allows unaligned words). */
struct __packed unaligned_u32 {
	u32 v;
};
struct __packed unaligned_u64 {
	u64 v;
};

static void u32_swap(void *a, void *b, int size)
{
	auto *x = static_cast<unaligned_u32 *>(a), *y = static_cast<unaligned_u32 *>(b);
	u32 t = x->v;
	x->v = y->v;
	y->v = t;
}

static void u64_swap(void *a, void *b, int size)
{
	auto *x = static_cast<unaligned_u64 *>(a), *y = static_cast<unaligned_u64 *>(b);
	u64 t = x->v;
	x->v = y->v;
	y->v = t;
}

static void generic_swap(void *a, void *b, int size)
{
	auto *x = static_cast<char *>(a), *y = static_cast<char *>(b);
	do {
		char t = *x;
		*x++ = *y;
		*y++ = t;
	} while (--size > 0);
}

/* Sifts the element at offset r down within the first n bytes of the heap. */
static void sift_down(char *base, size_t r, size_t n, size_t size, cmp_func_t cmp,
		      swap_func_t swap)
{
	while (r * 2 + size < n) {
		size_t c = r * 2 + size;
		if (c + size < n && cmp(base + c, base + c + size) < 0)
			c += size;
		if (cmp(base + r, base + c) >= 0)
			return;
		swap(base + r, base + c, (int)size);
		r = c;
	}
}

extern "C" void sort(void *base_, size_t num, size_t size, cmp_func_t cmp, swap_func_t swap)
{
	char *base = static_cast<char *>(base_);
	size_t n = num * size;

	if (!swap)
		swap = size == 4 ? u32_swap : size == 8 ? u64_swap : generic_swap;

	for (size_t i = num / 2; i-- > 0;)
		sift_down(base, i * size, n, size, cmp, swap);

	for (size_t i = n; i > size;) {
		i -= size;
		swap(base, base + i, (int)size);
		sift_down(base, 0, i, size, cmp, swap);
	}
}
EXPORT_SYMBOL(sort);
