// SPDX-License-Identifier: GPL-2.0
/*
 * Replaced by the page cache's own when it is built. There is no page
 * cache yet, so no inode has pages beyond a new size to drop: only the
 * size changes.
 */
#include <norva/bug.h>
#include <norva/fs.h>
#include <norva/mm.h>

extern "C" __weak void truncate_setsize(struct inode *inode, loff_t newsize)
{
	WARN_ON_ONCE(inode->i_mapping && inode->i_mapping->nrpages);
	i_size_write(inode, newsize);
}
