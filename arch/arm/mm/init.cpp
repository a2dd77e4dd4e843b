// SPDX-License-Identifier: GPL-2.0
/*
 * Boot memory layout: where the initial RAM disk lies, what the kernel
 * reserves before it builds its page tables, the zone sizes handed to the
 * page allocator, and the memory layout printed once memory is up.
 */
#include <norva/cmdline.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/of_reserved_mem.h>
#include <norva/printk.h>
#include <norva/sizes.h>
#include <norva/string.h>

#include <asm/cp15.h>
#include <asm/mach/arch.h>
#include <asm/memblock.h>
#include <asm/memory.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/sections.h>
#include <asm/setup.h>

#include "init.h"

/*
 * Provided by the contiguous-memory allocator, bound weakly until it is
 * built; until then no contiguous area is set aside.
 */
__BEGIN_DECLS
void dma_contiguous_reserve(phys_addr_t limit) __weak;
__END_DECLS

/* The initial RAM disk as the boot loader gave it. */
u64 phys_initrd_start __initdata;
unsigned long phys_initrd_size __initdata;
int keep_initrd;

/*
 * The validated initial RAM disk in the linear map, or 0. The device-tree
 * scan fills them first with the location the tree gives; the initial RAM
 * file system code reads them.
 */
unsigned long initrd_start, initrd_end;
int initrd_below_start_ok;

phys_addr_t arm_dma_zone_size __ro_after_init;
phys_addr_t arm_dma_limit;
unsigned long arm_dma_pfn_limit;

unsigned long min_low_pfn;
unsigned long max_low_pfn;
unsigned long max_pfn;
unsigned long max_mapnr;

/* Stealing is allowed only until arm_memblock_init ends. */
bool arm_memblock_steal_permitted = true;

#define ARM_PFN_UP(x) ((unsigned long)(((x) + PAGE_SIZE - 1) >> PAGE_SHIFT))
#define ARM_PFN_DOWN(x) ((unsigned long)((x) >> PAGE_SHIFT))

/* "initrd=START,SIZE": only the form with a size sets the location. */
int __init early_initrd(char *p)
{
	unsigned long long start, size;
	char *endp;

	start = memparse(p, &endp);
	if (*endp == ',') {
		size = memparse(endp + 1, NULL);
		phys_initrd_start = start;
		phys_initrd_size = (unsigned long)size;
	}
	return 0;
}
early_param("initrd", early_initrd);

static int __init keepinitrd_setup(char *unused)
{
	keep_initrd = 1;
	return 1;
}
__setup("keepinitrd", keepinitrd_setup);

/* INITRD2: the start is a physical address. */
int __init parse_tag_initrd2(const struct tag *tag)
{
	phys_initrd_start = tag->u.initrd.start;
	phys_initrd_size = tag->u.initrd.size;
	return 0;
}
__tagtable(ATAG_INITRD2, parse_tag_initrd2);

/* INITRD: the start is a linear-map address. */
int __init parse_tag_initrd(const struct tag *tag)
{
	pr_warn("ATAG_INITRD is deprecated; please update your bootloader.\n");
	phys_initrd_start = __virt_to_phys(tag->u.initrd.start);
	phys_initrd_size = tag->u.initrd.size;
	return 0;
}
__tagtable(ATAG_INITRD, parse_tag_initrd);

/* Clears mask in the saved control value; the caller writes it to the register. */
unsigned long __clear_cr(unsigned long mask)
{
	cr_alignment = cr_alignment & ~mask;
	return cr_alignment;
}

int pfn_valid(unsigned long pfn)
{
	phys_addr_t addr = __pfn_to_phys(pfn);

	return memblock_is_map_memory(addr);
}

void __init setup_dma_zone(const struct machine_desc *mdesc)
{
	if (mdesc->dma_zone_size) {
		arm_dma_zone_size = mdesc->dma_zone_size;
		arm_dma_limit = PHYS_OFFSET + arm_dma_zone_size - 1;
	} else {
		arm_dma_limit = 0xffffffff;
	}
	arm_dma_pfn_limit = (unsigned long)(arm_dma_limit >> PAGE_SHIFT);
}

/*
 * Validates and reserves the initial RAM disk in whole pages; one that is
 * not all memory or overlaps a reservation is dropped.
 */
static void __init arm_initrd_init(void)
{
	phys_addr_t start;
	unsigned long size;

	/* The device tree's location, unless the options or tags gave one. */
	if (!phys_initrd_size && initrd_start) {
		phys_initrd_start = __virt_to_phys(initrd_start);
		phys_initrd_size = initrd_end - initrd_start;
	}

	initrd_start = initrd_end = 0;

	if (!phys_initrd_size)
		return;

	start = round_down(phys_initrd_start, (phys_addr_t)PAGE_SIZE);
	size = phys_initrd_size + (unsigned long)(phys_initrd_start - start);
	size = round_up(size, PAGE_SIZE);

	if (!memblock_is_region_memory(start, size)) {
		pr_err("INITRD: 0x%08llx+0x%08lx is not a memory region - disabling initrd\n",
		       (unsigned long long)start, size);
		return;
	}

	if (memblock_is_region_reserved(start, size)) {
		pr_err("INITRD: 0x%08llx+0x%08lx overlaps in-use memory region - disabling initrd\n",
		       (unsigned long long)start, size);
		return;
	}

	memblock_reserve(start, size);

	initrd_start = __phys_to_virt(phys_initrd_start);
	initrd_end = initrd_start + phys_initrd_size;
}

phys_addr_t __init arm_memblock_steal(phys_addr_t size, phys_addr_t align)
{
	phys_addr_t phys;

	BUG_ON(!arm_memblock_steal_permitted);

	phys = memblock_alloc_base(size, align, MEMBLOCK_ALLOC_ANYWHERE);
	memblock_free(phys, size);
	memblock_remove(phys, size);

	return phys;
}

void __init arm_memblock_init(const struct machine_desc *mdesc)
{
	/*
	 * The kernel image up to the end of the zero-initialised data. It is
	 * reserved from its first byte: the entry code's head section lies
	 * before _stext, and the secondary CPUs' start-up still runs from it.
	 */
	memblock_reserve(__pa_symbol(_text), (phys_addr_t)(_end - _text));

	arm_initrd_init();

	arm_mm_memblock_reserve();

	if (mdesc->reserve)
		mdesc->reserve();

	early_init_fdt_reserve_self();
	early_init_fdt_scan_reserved_mem();

	if (dma_contiguous_reserve)
		dma_contiguous_reserve(arm_dma_limit);

	arm_memblock_steal_permitted = false;
	memblock_dump_all();
}

/* First RAM frame, end of low memory and end of RAM, in frames. */
static void __init find_limits(unsigned long *min, unsigned long *max_low,
			       unsigned long *max_high)
{
	*max_low = ARM_PFN_DOWN(memblock_get_current_limit());
	*min = ARM_PFN_UP(memblock_start_of_DRAM());
	*max_high = ARM_PFN_DOWN(memblock_end_of_DRAM());
}

void __init arm_zone_sizes(unsigned long min, unsigned long max_low, unsigned long max_high,
			   unsigned long *zone_size, unsigned long *zhole_size)
{
	struct memblock_region *reg;

	memset(zone_size, 0, ARM_NR_ZONES * sizeof(zone_size[0]));
	zone_size[ARM_ZONE_DMA] = max_low - min;
	zone_size[ARM_ZONE_HIGHMEM] = max_high - max_low;

	/* The holes start as the whole zone; every region's frames are taken off. */
	memcpy(zhole_size, zone_size, ARM_NR_ZONES * sizeof(zhole_size[0]));
	for_each_memblock(memory, reg) {
		unsigned long start = memblock_region_memory_base_pfn(reg);
		unsigned long end = memblock_region_memory_end_pfn(reg);

		/* A region of less than one whole frame holds none. */
		if (end <= start)
			continue;

		if (start < max_low) {
			unsigned long low_end = min_t(unsigned long, end, max_low);

			zhole_size[ARM_ZONE_DMA] -= low_end - start;
		}
		if (end > max_low) {
			unsigned long high_start = max_t(unsigned long, start, max_low);

			zhole_size[ARM_ZONE_HIGHMEM] -= end - high_start;
		}
	}

	/* A machine with a DMA zone smaller than low memory: the rest is Normal. */
	if (arm_dma_zone_size) {
		unsigned long dma_size = (unsigned long)(arm_dma_zone_size >> PAGE_SHIFT);

		if (zone_size[ARM_ZONE_DMA] > dma_size) {
			zone_size[ARM_ZONE_NORMAL] = zone_size[ARM_ZONE_DMA] - dma_size;
			zone_size[ARM_ZONE_DMA] = dma_size;
			zhole_size[ARM_ZONE_NORMAL] = zhole_size[ARM_ZONE_DMA];
			zhole_size[ARM_ZONE_DMA] = 0;
		}
	}
}

void __init bootmem_init(void)
{
	unsigned long zone_size[ARM_NR_ZONES], zhole_size[ARM_NR_ZONES];
	unsigned long min, max_low, max_high;

	memblock_allow_resize();

	find_limits(&min, &max_low, &max_high);
	arm_zone_sizes(min, max_low, max_high, zone_size, zhole_size);

	free_area_init_node(0, zone_size, min, zhole_size);

	min_low_pfn = min;
	max_low_pfn = max_low;
	max_pfn = max_high;
}

#define MLK(b, t) (unsigned long)(b), (unsigned long)(t), (long)(((t) - (b)) >> 10)
#define MLM(b, t) (unsigned long)(b), (unsigned long)(t), (long)(((t) - (b)) >> 20)
#define MLK_ROUNDUP(b, t) (void *)(b), (void *)(t), (ptrdiff_t)DIV_ROUND_UP((t) - (b), SZ_1K)

void __init mem_init_print_layout(void)
{
	pr_notice("Virtual kernel memory layout:\n"
		  "    vector  : 0x%08lx - 0x%08lx   (%4ld kB)\n"
		  "    fixmap  : 0x%08lx - 0x%08lx   (%4ld kB)\n"
		  "    vmalloc : 0x%08lx - 0x%08lx   (%4ld MB)\n"
		  "    lowmem  : 0x%08lx - 0x%08lx   (%4ld MB)\n"
		  "    pkmap   : 0x%08lx - 0x%08lx   (%4ld MB)\n"
		  "    modules : 0x%08lx - 0x%08lx   (%4ld MB)\n"
		  "      .text : 0x%p - 0x%p   (%4td kB)\n"
		  "      .init : 0x%p - 0x%p   (%4td kB)\n"
		  "      .data : 0x%p - 0x%p   (%4td kB)\n"
		  "       .bss : 0x%p - 0x%p   (%4td kB)\n",
		  MLK(VECTORS_BASE, VECTORS_BASE + PAGE_SIZE), MLK(FIXADDR_START, FIXADDR_END),
		  MLM(VMALLOC_START, VMALLOC_END), MLM(PAGE_OFFSET, (unsigned long)high_memory),
		  MLM(PKMAP_BASE, PAGE_OFFSET), MLM(MODULES_VADDR, MODULES_END),
		  MLK_ROUNDUP(_text, _etext), MLK_ROUNDUP(__init_begin, __init_end),
		  MLK_ROUNDUP(_sdata, _edata), MLK_ROUNDUP(__bss_start, __bss_stop));
}

/*
 * The page descriptors of the gaps between memory regions (in whole blocks
 * of the largest order) are never used: their pages go back to memblock.
 */
static void __init free_memmap(unsigned long start_pfn, unsigned long end_pfn)
{
	struct page *start_pg = pfn_to_page(start_pfn);
	struct page *end_pg = pfn_to_page(end_pfn - 1) + 1;
	phys_addr_t pg = PAGE_ALIGN(__pa(start_pg));
	phys_addr_t pgend = __pa(end_pg) & PAGE_MASK;

	if (pg < pgend)
		memblock_free(pg, pgend - pg);
}

static void __init free_unused_memmap(void)
{
	unsigned long start, prev_end = 0;
	struct memblock_region *reg;

	for_each_memblock(memory, reg) {
		start = memblock_region_memory_base_pfn(reg);
		start = round_down(start, MAX_ORDER_NR_PAGES);
		if (prev_end && prev_end < start)
			free_memmap(prev_end, start);
		prev_end = ALIGN(memblock_region_memory_end_pfn(reg), MAX_ORDER_NR_PAGES);
	}
}

/* Every frame of [start, end) that no reservation covers. */
static void __init free_area_high(unsigned long pfn, unsigned long end)
{
	for (; pfn < end; pfn++)
		free_highmem_page(pfn_to_page(pfn));
}

/* High memory is not given over with the rest: each usable frame goes alone. */
static void __init free_highpages(void)
{
	unsigned long max_low = max_low_pfn;
	struct memblock_region *mem, *res;

	for_each_memblock(memory, mem) {
		unsigned long start = memblock_region_memory_base_pfn(mem);
		unsigned long end = memblock_region_memory_end_pfn(mem);

		if (memblock_is_nomap(mem))
			continue;
		if (end <= max_low)
			continue;
		if (start < max_low)
			start = max_low;

		/* Reserved ranges are rounded outwards to whole frames. */
		for_each_memblock(reserved, res) {
			unsigned long res_start = memblock_region_reserved_base_pfn(res);
			unsigned long res_end = memblock_region_reserved_end_pfn(res);

			if (res_end < start)
				continue;
			if (res_start < start)
				res_start = start;
			if (res_start > end)
				res_start = end;
			if (res_end > end)
				res_end = end;
			if (res_start != start)
				free_area_high(start, res_start);
			start = res_end;
			if (start == end)
				break;
		}
		if (start < end)
			free_area_high(start, end);
	}
}

void __init mem_init(void)
{
	max_mapnr = max_pfn - PHYS_PFN_OFFSET;

	free_unused_memmap();
	free_all_bootmem();
	free_highpages();

	mem_init_print_info(NULL);
	mem_init_print_layout();
}
