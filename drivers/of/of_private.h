/* SPDX-License-Identifier: GPL-2.0 */
/* Services of other subsystems that the device-tree core calls. */
#ifndef _DRIVERS_OF_PRIVATE_H
#define _DRIVERS_OF_PRIVATE_H

#include <norva/initrd.h>
#include <norva/compiler.h>
#include <norva/types.h>

#ifndef COMMAND_LINE_SIZE
#define COMMAND_LINE_SIZE 1024
#endif
#ifndef NUMA_NO_NODE
#define NUMA_NO_NODE (-1)
#endif

__BEGIN_DECLS

/* Boot memory allocator. */
int memblock_add(phys_addr_t base, phys_addr_t size);
int memblock_mark_hotplug(phys_addr_t base, phys_addr_t size);
void *memblock_virt_alloc_try_nid(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				  phys_addr_t max_addr, int nid);

/* Big-endian CRC-32. */
u32 crc32_be(u32 crc, const unsigned char *p, size_t len);

/* Feeds the boot loader's seed to the random pool. */

__END_DECLS

#endif
