/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_BSEARCH_H
#define _NORVA_BSEARCH_H

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS
/*
 * Binary search of an ascending array: the address of an element that
 * cmp(key, element) finds equal (any of several equal ones), or NULL.
 */
void *bsearch(const void *key, const void *base, size_t num, size_t size,
	      int (*cmp)(const void *key, const void *elt));
__END_DECLS

#endif
