/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Flexible arrays: fixed-size elements without any multi-page allocation.
 * A one-page base holds the bookkeeping and either the elements themselves
 * (when they all fit in its 4076 data bytes) or pointers to up to 1019
 * one-page parts, allocated on demand. Unused storage holds the free pattern
 * 0x6C unless it was allocated zeroed. Callers serialise access.
 */
#ifndef _NORVA_FLEX_ARRAY_H
#define _NORVA_FLEX_ARRAY_H

#include <norva/compiler.h>
#include <norva/reciprocal_div.h>
#include <norva/types.h>

#define FLEX_ARRAY_PART_SIZE 4096
#define FLEX_ARRAY_BASE_SIZE 4096
#define FLEX_ARRAY_FREE 0x6c /* the free pattern, 'l' */

struct flex_array_part {
	char elements[FLEX_ARRAY_PART_SIZE];
};

#define FLEX_ARRAY_BASE_BYTES_LEFT (FLEX_ARRAY_BASE_SIZE - 3 * sizeof(int) - sizeof(struct reciprocal_value))
#define FLEX_ARRAY_NR_BASE_PTRS (FLEX_ARRAY_BASE_BYTES_LEFT / sizeof(struct flex_array_part *))

struct flex_array {
	union {
		struct {
			int element_size;
			int total_nr_elements;
			int elems_per_part;
			struct reciprocal_value reciprocal_elems;
			struct flex_array_part *parts[FLEX_ARRAY_NR_BASE_PTRS];
		};
		char padding[FLEX_ARRAY_BASE_SIZE];
	};
};

static_assert(sizeof(struct flex_array) == FLEX_ARRAY_BASE_SIZE);
static_assert(FLEX_ARRAY_BASE_BYTES_LEFT == 4076 && FLEX_ARRAY_NR_BASE_PTRS == 1019);

__BEGIN_DECLS

/* NULL when total exceeds 1019 parts' worth of elements or memory is short. */
struct flex_array *flex_array_alloc(int element_size, unsigned int total, gfp_t flags);
/* Allocates the parts of elements [start, start + nr_elements); 0, -ENOSPC, -ENOMEM. */
[[nodiscard]] int flex_array_prealloc(struct flex_array *fa, unsigned int start,
				      unsigned int nr_elements, gfp_t flags);
void flex_array_free(struct flex_array *fa);
void flex_array_free_parts(struct flex_array *fa);
/* Copies one element in, allocating its part; 0, -ENOSPC or -ENOMEM. */
[[nodiscard]] int flex_array_put(struct flex_array *fa, unsigned int element_nr, void *src,
				 gfp_t flags);
/* Refills one element with the free pattern; 0, -ENOSPC or -EINVAL (no part). */
int flex_array_clear(struct flex_array *fa, unsigned int element_nr);
/* The element, or NULL (out of range, part missing, element size 0). */
void *flex_array_get(struct flex_array *fa, unsigned int element_nr);
/* The pointer stored in the element, or NULL. */
void *flex_array_get_ptr(struct flex_array *fa, unsigned int element_nr);
/* Frees the parts that hold only the free pattern; returns how many. */
int flex_array_shrink(struct flex_array *fa);

__END_DECLS

#endif /* _NORVA_FLEX_ARRAY_H */
