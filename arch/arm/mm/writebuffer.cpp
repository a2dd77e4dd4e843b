// SPDX-License-Identifier: GPL-2.0
/*
 * The write-buffer coherency test of the start-up: one page mapped twice
 * as normal non-cacheable memory; a store through one mapping followed by
 * a store through the other must be what the first one reads back.
 */
#include <norva/gfp.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/mm.h>
#include <norva/printk.h>
#include <norva/vmalloc.h>
#include <asm/barrier.h>
#include <asm/bugs.h>
#include <asm/pgtable.h>

/* 1 when the second mapping's store was not seen through the first. */
static int __init check_writebuffer(volatile unsigned long *p1, volatile unsigned long *p2)
{
	unsigned long val;

	local_irq_disable();
	mb();
	*p1 = 1;
	mb();
	*p2 = 0;
	mb();
	val = *p1;
	mb();
	local_irq_enable();
	return val != 0;
}

extern "C" void __init check_writebuffer_bugs(void)
{
	struct page *page = alloc_page(GFP_KERNEL);
	const char *reason = "unable to grab page\n";
	pgprot_t prot = __pgprot_modify(PAGE_KERNEL, L_PTE_MT_MASK, L_PTE_MT_BUFFERABLE | L_PTE_XN);

	pr_info("CPU: Testing write buffer coherency: ");
	if (page) {
		unsigned long *p1 = (unsigned long *)vmap(&page, 1, VM_AREA_IOREMAP, prot);
		unsigned long *p2 = (unsigned long *)vmap(&page, 1, VM_AREA_IOREMAP, prot);

		if (p1 && p2)
			reason = check_writebuffer(p1, p2) ? "enabling work-around\n" : nullptr;
		else
			reason = "unable to map memory\n";
		if (p1)
			vunmap(p1);
		if (p2)
			vunmap(p2);
		__free_page(page);
	}
	if (reason)
		pr_cont("failed, %s", reason);
	else
		pr_cont("ok\n");
}
