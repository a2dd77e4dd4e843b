/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Static mappings: a machine's map_io hook describes its fixed I/O windows
 * with map_desc records and hands them to iotable_init.
 */
#ifndef _ASM_ARM_MACH_MAP_H
#define _ASM_ARM_MACH_MAP_H

#include <norva/compiler.h>
#include <norva/types.h>

struct map_desc {
	unsigned long virt; /* "virtual" in C: a keyword in C++ */
	unsigned long pfn;
	unsigned long length;
	unsigned int type;
};

/* The memory types: indexes into mem_types. */
enum {
	MT_DEV_SHARED,
	MT_DEV_NONSHARED,
	MT_DEV_CACHED,
	MT_DEV_WC,
	MT_UNCACHED,
	MT_CACHECLEAN,
	MT_MINICLEAN,
	MT_LOW_VECTORS,
	MT_HIGH_VECTORS,
	MT_MEMORY_RWX,
	MT_MEMORY_RW,
	MT_ROM,
	MT_MEMORY_RWX_NONCACHED,
	MT_MEMORY_RW_DTCM,
	MT_MEMORY_RWX_ITCM,
	MT_MEMORY_RW_SO,
	MT_MEMORY_DMA_READY,
};

#define MT_DEVICE MT_DEV_SHARED
#define MT_DEVICE_NONSHARED MT_DEV_NONSHARED
#define MT_DEVICE_CACHED MT_DEV_CACHED
#define MT_DEVICE_WC MT_DEV_WC

__BEGIN_DECLS
/* Maps nr static I/O descriptors and records each as a static area. */
void iotable_init(struct map_desc *io_desc, int nr);
/* Keeps vmalloc out of [addr, addr + size). */
void vm_reserve_area_early(unsigned long addr, unsigned long size, void *caller);
/* Reserves the 2 MiB PCI I/O window unless a static area covers it. */
void pci_reserve_io(void);
__END_DECLS

/* There is no low-level debug UART mapping in this image. */
#define debug_ll_io_init() do { } while (0)

#endif
