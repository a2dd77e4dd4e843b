// SPDX-License-Identifier: GPL-2.0
/*
 * kmap and kmap_atomic. High pages are mapped either in the permanent pool
 * (kmap, may sleep) or in this CPU's stack of 16 fixed-map slots (atomic,
 * any context): slot index 1 + depth + 16 x CPU. A popped slot keeps its
 * entry until the next push replaces it (with a TLB invalidation).
 */
#include <norva/bug.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/percpu.h>
#include <norva/preempt.h>
#include <norva/sched.h>
#include <norva/uaccess.h>
#include <asm/fixmap.h>

static DEFINE_PER_CPU(int, __kmap_atomic_idx);

static inline int kmap_atomic_idx_push(void)
{
	int idx = __this_cpu_add_return(__kmap_atomic_idx, 1) - 1;

	/* More than 16 nested atomic mappings on one CPU is a caller error. */
	BUG_ON(idx >= KM_TYPE_NR);
	return idx;
}

static inline void kmap_atomic_idx_pop(void)
{
	int idx = __this_cpu_add_return(__kmap_atomic_idx, -1);

	BUG_ON(idx < 0);
}

extern "C" {

void *kmap(struct page *page)
{
	cond_resched();
	if (!PageHighMem(page))
		return page_address(page);
	return kmap_high(page);
}
EXPORT_SYMBOL(kmap);

void kunmap(struct page *page)
{
	BUG_ON(in_interrupt());
	if (!PageHighMem(page))
		return;
	kunmap_high(page);
}
EXPORT_SYMBOL(kunmap);

void *kmap_atomic(struct page *page)
{
	pagefault_disable();
	if (!PageHighMem(page))
		return page_address(page);

	int type = kmap_atomic_idx_push();
	unsigned int idx = FIX_KMAP_BEGIN + type + KM_TYPE_NR * smp_processor_id();
	unsigned long vaddr = __fix_to_virt(idx);

	/* Writes the entry and drops any stale translation of the slot. */
	__set_fixmap((enum fixed_addresses)idx, page_to_phys(page), kmap_prot);
	return (void *)vaddr;
}
EXPORT_SYMBOL(kmap_atomic);

void *kmap_atomic_pfn(unsigned long pfn)
{
	return kmap_atomic(pfn_to_page(pfn));
}

void __kunmap_atomic(void *kvaddr)
{
	unsigned long vaddr = (unsigned long)kvaddr & PAGE_MASK;

	if (vaddr >= FIXADDR_START)
		kmap_atomic_idx_pop();
	else if (vaddr >= PKMAP_ADDR(0) && vaddr < PKMAP_ADDR(LAST_PKMAP))
		kunmap_high(pfn_to_page(pte_pfn(pkmap_page_table[PKMAP_NR(vaddr)])));
	pagefault_enable();
}
EXPORT_SYMBOL(__kunmap_atomic);

} /* extern "C" */
