// SPDX-License-Identifier: GPL-2.0
/*
 * Block devices as the memory statistics see them. The block-device list
 * is not built yet, so no device caches pages: the total is 0 until the
 * first device registers.
 */
#include <norva/mm.h>

extern "C" unsigned long nr_blockdev_pages(void)
{
	return 0;
}
