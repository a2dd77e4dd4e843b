// SPDX-License-Identifier: GPL-2.0
/*
 * Pinning user pages. No user address space exists yet (no process has
 * page tables of its own), so no user address has a mapping and every
 * request fails with -EFAULT, the answer for an unmapped address. The
 * walk of a process's page tables joins with the address spaces.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/uio.h>

extern "C" int get_user_pages_fast(unsigned long start, int nr_pages, int write,
				   struct page **pages)
{
	return -EFAULT;
}
EXPORT_SYMBOL_GPL(get_user_pages_fast);
