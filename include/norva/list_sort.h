/* SPDX-License-Identifier: GPL-2.0 */
/* Stable in-place merge sort of a list_head list. */
#ifndef _NORVA_LIST_SORT_H
#define _NORVA_LIST_SORT_H

#include <norva/types.h>

__BEGIN_DECLS
/*
 * Sorts head's list. cmp(priv, a, b) returns a value at most 0 when a may
 * stay before b; equal elements keep their order. cmp may sleep.
 */
void list_sort(void *priv, struct list_head *head,
	       int (*cmp)(void *priv, struct list_head *a, struct list_head *b));
__END_DECLS

#endif
