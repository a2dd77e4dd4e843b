// SPDX-License-Identifier: GPL-2.0
/*
 * Building kernel mappings from map_desc records: 2 MiB blocks where the
 * type and the alignment allow them, last-level pages elsewhere; and the
 * list of static mapping areas that ioremap reuses.
 */
#include <norva/bug.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/memblock.h>
#include <norva/printk.h>
#include <norva/string.h>

#include <asm/cp15.h>
#include <asm/fixmap.h>
#include <asm/mach/map.h>
#include <asm/pgtable.h>
#include <asm/proc-fns.h>
#include <asm/tlbflush.h>

#include "mm.h"

LIST_HEAD(static_vmlist);

/* Zeroed boot memory from memblock at its linear address; panics when none is left. */
extern "C" void *__init early_alloc_aligned(unsigned long sz, unsigned long align)
{
	void *ptr = __va(memblock_alloc(sz, align));

	memset(ptr, 0, sz);
	return ptr;
}

extern "C" void *__init early_alloc(unsigned long sz)
{
	return early_alloc_aligned(sz, sz);
}

/* ---- Building mappings ---- */

extern "C" pte_t *__init arm_pte_alloc(pmd_t *pmd, unsigned long addr, pmdval_t prot,
				   void *(*alloc)(unsigned long sz))
{
	if (pmd_none(*pmd)) {
		pte_t *pte = (pte_t *)alloc(PTRS_PER_PTE * sizeof(pte_t));

		*pmd = __pa(pte) | prot;
		flush_pmd_entry(pmd);
	}
	BUG_ON(pmd_bad(*pmd));
	return pte_offset_kernel(pmd, addr);
}

static void __init alloc_init_pte(pmd_t *pmd, unsigned long addr, unsigned long end,
				  unsigned long pfn, const struct mem_type *type,
				  void *(*alloc)(unsigned long sz), bool ng)
{
	pte_t *pte = arm_pte_alloc(pmd, addr, type->prot_l1, alloc);

	do {
		set_pte_ext(pte, pfn_pte(pfn, type->prot_pte), ng ? PTE_EXT_NG : 0);
		pfn++;
	} while (pte++, addr += PAGE_SIZE, addr != end);
}

static void __init __map_init_section(pmd_t *pmd, unsigned long addr, unsigned long end,
				      phys_addr_t phys, const struct mem_type *type, bool ng)
{
	pmd_t *p = pmd;

	do {
		*pmd = phys | type->prot_sect | (ng ? PMD_SECT_nG : 0);
		phys += SECTION_SIZE;
	} while (pmd++, addr += SECTION_SIZE, addr != end);

	flush_pmd_entry(p);
}

static void __init alloc_init_pmd(pud_t *pud, unsigned long addr, unsigned long end,
				  phys_addr_t phys, const struct mem_type *type,
				  void *(*alloc)(unsigned long sz), bool ng)
{
	pmd_t *pmd = pmd_offset(pud, addr);
	unsigned long next;

	do {
		next = (addr + PMD_SIZE) & PMD_MASK;
		if (next - 1 > end - 1)
			next = end;

		/* Blocks where the type allows them and everything is 2 MiB aligned. */
		if (type->prot_sect && ((addr | next | phys) & ~SECTION_MASK) == 0)
			__map_init_section(pmd, addr, next, phys, type, ng);
		else
			alloc_init_pte(pmd, addr, next, __phys_to_pfn(phys), type, alloc, ng);

		phys += next - addr;
	} while (pmd++, addr = next, addr != end);
}

static void __init __create_mapping(pgd_t *pgdir, const struct map_desc *md,
				    void *(*alloc)(unsigned long sz), bool ng)
{
	unsigned long addr, length, end, next;
	phys_addr_t phys;
	const struct mem_type *type = &get_mem_type(md->type)[0];
	pgd_t *pgd;

	addr = md->virt & PAGE_MASK;
	phys = __pfn_to_phys(md->pfn);
	length = PAGE_ALIGN(md->length + (md->virt & ~PAGE_MASK));

	if (type->prot_l1 == 0 && ((addr | phys | length) & ~SECTION_MASK)) {
		pr_warn("BUG: map for 0x%08llx at 0x%08lx can not be mapped using pages, ignoring.\n",
			(unsigned long long)__pfn_to_phys(md->pfn), addr);
		return;
	}

	pgd = pgdir + pgd_index(addr);
	end = addr + length;
	do {
		next = (unsigned long)(((u64)addr + PGDIR_SIZE) & PGDIR_MASK);
		if (next - 1 > end - 1)
			next = end;
		alloc_init_pmd(pud_offset(pgd, addr), addr, next, phys, type, alloc, ng);
		phys += next - addr;
	} while (pgd++, addr = next, addr != end);
}

/* Maps one descriptor into the kernel's master table. */
extern "C" void __init create_mapping(const struct map_desc *md)
{
	if (md->virt != (vectors_high() ? VECTORS_BASE : 0) && md->virt < TASK_SIZE) {
		pr_warn("BUG: not creating mapping for 0x%08llx at 0x%08lx in user region\n",
			(unsigned long long)__pfn_to_phys(md->pfn), md->virt);
		return;
	}

	if ((md->type == MT_DEV_SHARED || md->type == MT_ROM) && md->virt >= PAGE_OFFSET &&
	    md->virt < FIXADDR_START &&
	    (md->virt < VMALLOC_START || md->virt >= VMALLOC_END)) {
		pr_warn("BUG: mapping for 0x%08llx at 0x%08lx out of vmalloc space\n",
			(unsigned long long)__pfn_to_phys(md->pfn), md->virt);
	}

	__create_mapping(swapper_pg_dir, md, early_alloc, false);
}

/* ---- Static mapping areas ---- */

extern "C" void __init add_static_vm_early(struct static_vm *svm)
{
	struct list_head *pos;

	list_for_each(pos, &static_vmlist) {
		if (list_entry(pos, struct static_vm, list)->addr > svm->addr)
			break;
	}
	list_add_tail(&svm->list, pos);
	/*
	 * The vmalloc allocator, once linked, learns of the area through its
	 * early list; until then nothing else allocates kernel virtual space.
	 */
}

extern "C" void __init iotable_init(struct map_desc *io_desc, int nr)
{
	struct static_vm *svm;

	if (!nr)
		return;

	svm = (struct static_vm *)early_alloc_aligned(sizeof(*svm) * nr, __alignof__(*svm));

	for (struct map_desc *md = io_desc; nr; md++, nr--) {
		create_mapping(md);

		svm->addr = md->virt & PAGE_MASK;
		svm->size = PAGE_ALIGN(md->length + (md->virt & ~PAGE_MASK));
		svm->phys_addr = __pfn_to_phys(md->pfn);
		svm->flags = VM_IOREMAP | VM_ARM_STATIC_MAPPING | VM_ARM_MTYPE(md->type);
		svm->caller = (const void *)iotable_init;
		add_static_vm_early(svm++);
	}
}

extern "C" void __init vm_reserve_area_early(unsigned long addr, unsigned long size, void *caller)
{
	struct static_vm *svm = (struct static_vm *)early_alloc_aligned(sizeof(*svm), __alignof__(*svm));

	svm->addr = addr;
	svm->size = size;
	svm->flags = VM_IOREMAP | VM_ARM_EMPTY_MAPPING;
	svm->caller = caller;
	add_static_vm_early(svm);
}

extern "C" void __init pci_reserve_io(void)
{
	struct list_head *pos;

	list_for_each(pos, &static_vmlist) {
		struct static_vm *svm = list_entry(pos, struct static_vm, list);

		if (svm->addr <= PCI_IO_VIRT_BASE && PCI_IO_VIRT_BASE - svm->addr < svm->size)
			return;
	}
	vm_reserve_area_early(PCI_IO_VIRT_BASE, SZ_2M, (void *)pci_reserve_io);
}
