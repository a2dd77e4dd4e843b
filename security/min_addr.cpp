// SPDX-License-Identifier: GPL-2.0
/*
 * The lowest address user space may map: the administrator's setting,
 * which the capability module enforces (below it needs CAP_SYS_RAWIO),
 * and the value the memory code enforces itself, never below 32768.
 */
#include <norva/security.h>

extern "C" {

#define MMAP_MIN_ADDR_FLOOR 32768UL

unsigned long dac_mmap_min_addr = 4096;
unsigned long mmap_min_addr = MMAP_MIN_ADDR_FLOOR;

void update_mmap_min_addr(void)
{
	mmap_min_addr = dac_mmap_min_addr > MMAP_MIN_ADDR_FLOOR ? dac_mmap_min_addr : MMAP_MIN_ADDR_FLOOR;
}

} /* extern "C" */
