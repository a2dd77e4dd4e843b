// SPDX-License-Identifier: GPL-2.0
/*
 * Writes of the kernel into another task's pages (ptrace, uprobes' slots)
 * and the instruction-cache coherence they need; with an aliasing
 * instruction cache, through a window at the user address's colour.
 */
#include <norva/export.h>
#include <norva/mm.h>
#include <norva/string.h>
#include <asm/cacheflush.h>
#include <asm/cachetype.h>
#include <asm/pgtable.h>
#include <asm/tlbflush.h>

/* Four pages below the vector page's table entries: one per cache colour. */
#define FLUSH_ALIAS_START 0xffff4000UL
#define CACHE_COLOUR(vaddr) (((vaddr) >> PAGE_SHIFT) & 3)

extern "C" {

/*
 * Maps pfn at the window of vaddr's colour (kernel access, never
 * executable) and makes the bytes at vaddr's offset coherent there.
 */
void flush_icache_alias(unsigned long pfn, unsigned long vaddr, unsigned long len)
{
	unsigned long va = FLUSH_ALIAS_START + (CACHE_COLOUR(vaddr) << PAGE_SHIFT);
	unsigned long offset = vaddr & (PAGE_SIZE - 1);

	set_pte_ext(pte_offset_kernel(top_pmd, va),
		    pfn_pte(pfn, __pgprot(pgprot_val(PAGE_KERNEL) | L_PTE_XN)), 0);
	__flush_tlb_kernel_page(va);
	__cpuc_coherent_kern_range(va + offset, va + offset + len);
}

/* The coherence step after the kernel wrote instructions at dst for uaddr. */
static void flush_ptrace_access(struct page *page, unsigned long uaddr, void *dst, unsigned long len)
{
	if (icache_is_vipt_aliasing())
		flush_icache_alias(page_to_pfn(page), uaddr, len);
	else
		__cpuc_coherent_kern_range((unsigned long)dst, (unsigned long)dst + len);
}

void copy_to_user_page(struct vm_area_struct *vma, struct page *page, unsigned long uaddr, void *dst,
		       const void *src, unsigned long len)
{
	memcpy(dst, src, len);
	if (vma->vm_flags & VM_EXEC)
		flush_ptrace_access(page, uaddr, dst, len);
}

void flush_uprobe_xol_access(struct page *page, unsigned long uaddr, void *kaddr, unsigned long len)
{
	flush_ptrace_access(page, uaddr, kaddr, len);
}

} /* extern "C" */
