/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The page lock (PG_locked): held while a page's identity or contents are
 * being settled (a fault installing it, an owner change). Sleepers wait on
 * the bit's wait queue.
 */
#ifndef _NORVA_PAGEMAP_H
#define _NORVA_PAGEMAP_H

#include <norva/bitops.h>
#include <norva/compiler.h>
#include <norva/mm_types.h>
#include <norva/page-flags.h>

__BEGIN_DECLS
/* Sleeps until the page's lock is free and takes it. */
void __lock_page(struct page *page);
/* Releases the page's lock and wakes a waiter. */
void unlock_page(struct page *page);
__END_DECLS

/* Takes the lock if it is free: true on success. */
static inline bool trylock_page(struct page *page)
{
	return !test_and_set_bit_lock(PG_locked, &compound_head(page)->flags);
}

static inline void lock_page(struct page *page)
{
	if (!trylock_page(page))
		__lock_page(page);
}

#endif /* _NORVA_PAGEMAP_H */
