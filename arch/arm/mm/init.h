/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Memory initialisation inside the architecture: what paging_init and
 * start_kernel call, and the frame limits that bootmem_init records.
 */
#ifndef _ARCH_ARM_MM_INIT_H
#define _ARCH_ARM_MM_INIT_H

#include <norva/compiler.h>
#include <norva/types.h>

/* The zones, in order: DMA, Normal, HighMem, Movable. */
#define ARM_ZONE_DMA 0
#define ARM_ZONE_NORMAL 1
#define ARM_ZONE_HIGHMEM 2
#define ARM_NR_ZONES 4

__BEGIN_DECLS

/* Frame limits: first RAM frame, end of low memory, end of RAM. */
extern unsigned long min_low_pfn;
extern unsigned long max_low_pfn;
extern unsigned long max_pfn;
/* Page descriptors from the first RAM frame up to max_pfn. */
extern unsigned long max_mapnr;

/* The initial RAM disk as the boot loader placed it; size 0: none. */
extern u64 phys_initrd_start;
extern unsigned long phys_initrd_size;
/* Set by "keepinitrd": the initial RAM disk's memory is never freed. */
extern int keep_initrd;

struct tag;

/* "initrd=START,SIZE" (early option); 0. */
int early_initrd(char *p);
/* Tag handlers: INITRD2 (physical start) and INITRD (linear-map start); 0. */
int parse_tag_initrd2(const struct tag *tag);
int parse_tag_initrd(const struct tag *tag);

/*
 * Sizes the zones and their holes from memblock (called by paging_init,
 * after the final page tables exist) and records the frame limits.
 */
void bootmem_init(void);

/*
 * Computes the zone sizes and holes for RAM from frame min to max_high,
 * with low memory ending at max_low (ARM_NR_ZONES entries each).
 */
void arm_zone_sizes(unsigned long min, unsigned long max_low, unsigned long max_high,
		    unsigned long *zone_size, unsigned long *zhole_size);

/* Hands boot memory to the page allocator and prints the layout. */
void mem_init(void);

/* Prints the "Virtual kernel memory layout:" block. */
void mem_init_print_layout(void);

__END_DECLS

#endif /* _ARCH_ARM_MM_INIT_H */
