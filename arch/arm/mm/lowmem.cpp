// SPDX-License-Identifier: GPL-2.0
/*
 * The limits of directly mapped low memory: the vmalloc area's size, the
 * end of the linear map, and the memblock limit that keeps boot
 * allocations inside memory the boot tables' blocks can reach.
 */
#include <norva/cmdline.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/memblock.h>
#include <norva/printk.h>
#include <norva/sizes.h>

#include <asm/memory.h>
#include <asm/pgtable.h>
#include <asm/setup.h>

#include "mm.h"

void *high_memory;
phys_addr_t arm_lowmem_limit __initdata;

/* The lowest start of the vmalloc area: 240 MiB + the gap below its end. */
void *vmalloc_min = (void *)(VMALLOC_END - (240 << 20) - VMALLOC_OFFSET);

/* "vmalloc=SIZE": the vmalloc area's size, 16 MiB to 984 MiB. */
extern "C" int __init early_vmalloc(char *arg)
{
	u64 reserve = memparse(arg, NULL);
	const u64 most = VMALLOC_END - (PAGE_OFFSET + SZ_32M);

	if (reserve < SZ_16M) {
		reserve = SZ_16M;
		pr_warn("vmalloc area too small, limiting to %luMB\n", (unsigned long)(reserve >> 20));
	}
	if (reserve > most) {
		reserve = most;
		pr_warn("vmalloc area is too big, limiting to %luMB\n", (unsigned long)(reserve >> 20));
	}
	vmalloc_min = (void *)(VMALLOC_END - (unsigned long)reserve);
	return 0;
}
early_param("vmalloc", early_vmalloc);

extern "C" void __init adjust_lowmem_bounds(void)
{
	phys_addr_t memblock_limit = 0;
	phys_addr_t lowmem_limit = 0;
	u64 vmalloc_limit = (u64)(unsigned long)vmalloc_min - PAGE_OFFSET + PHYS_OFFSET;
	struct memblock_region *reg;

	/* The linear map starts on a 2 MiB boundary: the part below it is not mapped. */
	for_each_memblock(memory, reg) {
		if (!memblock_is_nomap(reg)) {
			if (!IS_ALIGNED(reg->base, PMD_SIZE)) {
				phys_addr_t len = round_up(reg->base, (phys_addr_t)PMD_SIZE) - reg->base;

				memblock_mark_nomap(reg->base, len);
			}
			break;
		}
	}

	for_each_memblock(memory, reg) {
		phys_addr_t block_start = reg->base;
		phys_addr_t block_end = reg->base + reg->size;

		if (memblock_is_nomap(reg))
			continue;
		if (reg->base < vmalloc_limit) {
			if (block_end > lowmem_limit)
				lowmem_limit = min_t(u64, vmalloc_limit, block_end);

			/* Allocations must stay where blocks map memory before pages can. */
			if (!memblock_limit) {
				if (!IS_ALIGNED(block_start, PMD_SIZE))
					memblock_limit = block_start;
				else if (!IS_ALIGNED(block_end, PMD_SIZE))
					memblock_limit = lowmem_limit;
			}
		}
	}

	arm_lowmem_limit = lowmem_limit;
	high_memory = (char *)__va(arm_lowmem_limit - 1) + 1;

	if (!memblock_limit)
		memblock_limit = arm_lowmem_limit;
	memblock_limit = round_down(memblock_limit, (phys_addr_t)PMD_SIZE);
	memblock_set_current_limit(memblock_limit);
}

extern "C" void __init arm_mm_memblock_reserve(void)
{
	memblock_reserve(__pa(swapper_pg_dir), PG_DIR_SIZE);
}
