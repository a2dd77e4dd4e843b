/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The architecture's boot memory set-up: the DMA limit from the machine
 * descriptor and the reservations made before the page tables are built.
 * Context: start-up, boot CPU (init text).
 */
#ifndef _ASM_ARM_MEMBLOCK_H
#define _ASM_ARM_MEMBLOCK_H

#include <norva/compiler.h>
#include <norva/types.h>

struct machine_desc;

__BEGIN_DECLS

/* Size of the machine's DMA zone (0: all low memory is DMA-able). */
extern phys_addr_t arm_dma_zone_size;
/* Highest DMA-able physical address, and its frame number. */
extern phys_addr_t arm_dma_limit;
extern unsigned long arm_dma_pfn_limit;

/* Takes arm_dma_zone_size and arm_dma_limit from the descriptor. */
void setup_dma_zone(const struct machine_desc *mdesc);

/*
 * Reserves the kernel image, the initial RAM disk, the boot page tables,
 * the machine's own areas (its `reserve` hook), the device tree and its
 * reserved regions and the contiguous-memory area; then forbids stealing.
 */
void arm_memblock_init(const struct machine_desc *mdesc);

/*
 * Takes size bytes (aligned to align) out of the memory map for good and
 * returns their physical address. Only from a machine's reserve hook: BUG
 * once arm_memblock_init has finished.
 */
phys_addr_t arm_memblock_steal(phys_addr_t size, phys_addr_t align);

/* True when the frame lies in memory that is mapped (not marked no-map). */
int pfn_valid(unsigned long pfn);

/* Clears mask in cr_alignment and returns the new value. */
unsigned long __clear_cr(unsigned long mask);

__END_DECLS

#endif /* _ASM_ARM_MEMBLOCK_H */
