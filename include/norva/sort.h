/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_SORT_H
#define _NORVA_SORT_H

#include <norva/compiler.h>
#include <norva/types.h>

typedef int (*cmp_func_t)(const void *a, const void *b);
typedef void (*swap_func_t)(void *a, void *b, int size);

__BEGIN_DECLS
/*
 * Heap sort in place, ascending by cmp; not stable. A NULL swap selects a
 * word swap for 4- and 8-byte elements, else a byte-wise one.
 */
void sort(void *base, size_t num, size_t size, cmp_func_t cmp, swap_func_t swap);
__END_DECLS

#endif
