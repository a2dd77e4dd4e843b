// SPDX-License-Identifier: GPL-2.0
/*
 * The kernel's own page tables: the limits of low memory, the early fixmap,
 * the static I/O mappings, and paging_init, which replaces the boot tables'
 * contents with the final kernel map.
 */
#include <norva/bug.h>
#include <norva/cmdline.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/string.h>

#include <asm/setup.h>
#include <asm/traps.h>
#include <asm/cacheflush.h>
#include <asm/cp15.h>
#include <asm/fixmap.h>
#include <asm/mach/arch.h>
#include <asm/mach/map.h>
#include <asm/pgtable.h>
#include <asm/proc-fns.h>
#include <asm/tlbflush.h>

#include "init.h"
#include "mm.h"

extern "C" {
/* Image boundaries from the linker script. */
extern char _stext[], __init_end[];

/* Provided by the early abort handler, bound weakly until it is built. */
void early_abt_enable(void) __weak;
/* Provided by the contiguous-memory allocator, bound weakly until it is built. */
void dma_contiguous_remap(void) __weak;
}

pmd_t *top_pmd;
pte_t *pkmap_page_table;
struct page *empty_zero_page;
u64 kimage_voffset __ro_after_init;


/* Completes the memory types; the machine's address-space hook is refused. */
extern "C" void __init early_mm_init(const struct machine_desc *mdesc)
{
	build_mem_type_table();

	if (mdesc->pv_fixup && mdesc->pv_fixup()) {
		pr_crit("Physical address space modification is only to support Keystone2.\n");
		pr_crit("Please enable ARM_LPAE and ARM_PATCH_PHYS_VIRT support to use this\n");
		pr_crit("feature. Your kernel may crash now, have a good day.\n");
		add_taint(TAINT_CPU_OUT_OF_SPEC, LOCKDEP_STILL_OK);
	}
}

/* ---- The early fixmap ---- */

/* The 4 KiB table behind the fixmap's top 2 MiB until paging_init. */
static pte_t bm_pte[PTRS_PER_PTE] __aligned(PAGE_SIZE);

static pte_t *__init pte_offset_early_fixmap(pmd_t *dir, unsigned long addr)
{
	return &bm_pte[pte_index(addr)];
}

static pte_t *pte_offset_late_fixmap(pmd_t *dir, unsigned long addr)
{
	return pte_offset_kernel(dir, addr);
}

static pte_t *(*pte_offset_fixmap)(pmd_t *dir, unsigned long addr);

static inline pmd_t *fixmap_pmd(unsigned long addr)
{
	return pmd_off_k(addr);
}

extern "C" void __init early_fixmap_init(void)
{
	pmd_t *pmd = fixmap_pmd(FIXADDR_TOP);

	*pmd = __pa_symbol(bm_pte) | PMD_TYPE_TABLE;
	flush_pmd_entry(pmd);
	pte_offset_fixmap = pte_offset_early_fixmap;
}

extern "C" void __set_fixmap(enum fixed_addresses idx, phys_addr_t phys, pgprot_t prot)
{
	unsigned long vaddr = __fix_to_virt(idx);
	pte_t *pte = pte_offset_fixmap(fixmap_pmd(vaddr), vaddr);

	BUG_ON(idx >= __end_of_fixed_addresses);

	/* Before the protections exist only the I/O mapping is meaningful. */
	if (WARN_ON(pgprot_val(prot) != pgprot_val(FIXMAP_PAGE_IO) && pgprot_val(prot) &&
		    !pgprot_val(pgprot_kernel)))
		return;

	if (pgprot_val(prot))
		set_pte_ext(pte, pfn_pte(phys >> PAGE_SHIFT, prot), 0);
	else
		pte_clear(&init_mm, vaddr, pte);
	__cpu_flush_kern_tlb_range(vaddr, vaddr + PAGE_SIZE);
}

/* ---- The final map ---- */

static inline void clear_pmd(unsigned long addr)
{
	pmd_t *pmd = pmd_off_k(addr);

	*pmd = 0;
	clean_pmd_entry(pmd);
}

static inline void prepare_page_table(void)
{
	unsigned long addr;
	phys_addr_t end;

	for (addr = 0; addr < MODULES_VADDR; addr += PMD_SIZE)
		clear_pmd(addr);
	for (; addr < PAGE_OFFSET; addr += PMD_SIZE)
		clear_pmd(addr);

	/* From the end of the first memory region, up to the vmalloc area. */
	end = memblock.memory.regions[0].base + memblock.memory.regions[0].size;
	if (end >= arm_lowmem_limit)
		end = arm_lowmem_limit;
	for (addr = __phys_to_virt(end); addr < VMALLOC_START; addr += PMD_SIZE)
		clear_pmd(addr);
}

static void __init map_range(phys_addr_t start, phys_addr_t end, unsigned int type)
{
	struct map_desc map;

	map.pfn = __phys_to_pfn(start);
	map.virt = __phys_to_virt(start);
	map.length = (unsigned long)(end - start);
	map.type = type;
	create_mapping(&map);
}

static void __init map_lowmem(void)
{
	struct memblock_region *reg;
	phys_addr_t kernel_x_start = round_down(__pa(_stext), (phys_addr_t)SECTION_SIZE);
	phys_addr_t kernel_x_end = round_up(__pa(__init_end), (phys_addr_t)SECTION_SIZE);

	for_each_memblock(memory, reg) {
		phys_addr_t start = reg->base;
		phys_addr_t end = start + reg->size;

		if (memblock_is_nomap(reg))
			continue;
		if (end > arm_lowmem_limit)
			end = arm_lowmem_limit;
		if (start >= end)
			break;

		if (end < kernel_x_start) {
			map_range(start, end, MT_MEMORY_RWX);
		} else if (start >= kernel_x_end) {
			map_range(start, end, MT_MEMORY_RW);
		} else {
			if (start < kernel_x_start)
				map_range(start, kernel_x_start, MT_MEMORY_RW);
			map_range(kernel_x_start, kernel_x_end, MT_MEMORY_RWX);
			if (kernel_x_end < end)
				map_range(kernel_x_end, end, MT_MEMORY_RW);
		}
	}
}

/* The fixmap's final last-level table, allocated while the early one is still live. */
static void *fixmap_late_table __initdata;

static void *__init take_fixmap_late_table(unsigned long sz)
{
	return fixmap_late_table;
}

static void __init early_fixmap_shutdown(void)
{
	unsigned long va = fix_to_virt(__end_of_permanent_fixed_addresses - 1);

	/*
	 * Allocate before the early table goes: an allocation may log (with
	 * "memblock=debug"), and the early console writes through a fixmap
	 * slot. From clear_pmd until the console's page is mapped again
	 * nothing may print.
	 */
	fixmap_late_table = early_alloc(PTRS_PER_PTE * sizeof(pte_t));

	pte_offset_fixmap = pte_offset_late_fixmap;
	clear_pmd(va);
	__flush_tlb_kernel_page(va);
	arm_pte_alloc(pmd_off_k(va), va, PMD_TYPE_TABLE, take_fixmap_late_table);

	/* Keep the early console's page as a static device mapping. */
	for (unsigned int i = 0; i < __end_of_permanent_fixed_addresses; i++) {
		unsigned long vaddr = __fix_to_virt(i);
		pte_t *pte = pte_offset_early_fixmap(pmd_off_k(vaddr), vaddr);

		if ((pte_val(*pte) & L_PTE_MT_MASK) == L_PTE_MT_DEV_SHARED) {
			struct map_desc map;

			map.pfn = pte_pfn(*pte);
			map.virt = vaddr;
			map.length = PAGE_SIZE;
			map.type = MT_DEV_SHARED;
			create_mapping(&map);
		}
	}
}

/* The vector and stubs pages, the machine's static I/O, and the PCI window. */
static void __init devicemaps_init(const struct machine_desc *mdesc)
{
	struct map_desc map;
	unsigned long addr;
	void *vectors = early_alloc(PAGE_SIZE * 2);

	early_trap_init(vectors);

	/* The fixmap's top table stays. */
	for (addr = VMALLOC_START; addr < (FIXADDR_TOP & PMD_MASK); addr += PMD_SIZE)
		clear_pmd(addr);

	map.pfn = __phys_to_pfn(virt_to_phys(vectors));
	map.virt = VECTORS_BASE;
	map.length = PAGE_SIZE;
	map.type = MT_HIGH_VECTORS;
	create_mapping(&map);

	if (!vectors_high()) {
		map.virt = 0;
		map.length = PAGE_SIZE * 2;
		map.type = MT_LOW_VECTORS;
		create_mapping(&map);
	}

	map.pfn += 1;
	map.virt = VECTORS_BASE + PAGE_SIZE;
	map.length = PAGE_SIZE;
	map.type = MT_LOW_VECTORS;
	create_mapping(&map);

	if (mdesc->map_io)
		mdesc->map_io();
	debug_ll_io_init();
	pci_reserve_io();

	local_flush_tlb_all();
	flush_cache_all();

	if (early_abt_enable)
		early_abt_enable();
}

static void __init kmap_init(void)
{
	pkmap_page_table = arm_pte_alloc(pmd_off_k(PKMAP_BASE), PKMAP_BASE, PMD_TYPE_TABLE,
					 early_alloc);
	arm_pte_alloc(pmd_off_k(FIXADDR_START), FIXADDR_START, PMD_TYPE_TABLE, early_alloc);
}

extern "C" void __init paging_init(const struct machine_desc *mdesc)
{
	void *zero_page;
	phys_addr_t phys;

	prepare_page_table();
	map_lowmem();
	memblock_set_current_limit(arm_lowmem_limit);
	if (dma_contiguous_remap)
		dma_contiguous_remap();
	early_fixmap_shutdown();
	devicemaps_init(mdesc);
	kmap_init();

	top_pmd = pmd_off_k(VECTORS_BASE);

	zero_page = early_alloc(PAGE_SIZE);
	bootmem_init();
	/* The page map exists now: the zero page gets its descriptor. */
	empty_zero_page = virt_to_page(zero_page);
	__flush_dcache_page(nullptr, empty_zero_page);

	/* The hypervisor code's offset between linked and identity addresses. */
	phys = __pa_symbol(&kimage_voffset);
	if (&arch_phys_to_idmap_offset && arch_phys_to_idmap_offset) {
		u64 idmap = phys + arch_phys_to_idmap_offset;

		phys = idmap > 0xffffffffULL ? 0xffffffffULL : idmap;
	}
	kimage_voffset = (unsigned long)&kimage_voffset - (unsigned long)phys;
}
