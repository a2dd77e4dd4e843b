// SPDX-License-Identifier: GPL-2.0
/*
 * Huge pages processed sub-page by sub-page for the huge-page code: cleared
 * or copied with the sub-page the fault hit last, so that its cache lines
 * are the hot ones when the faulting instruction resumes, and filled from
 * user memory. The descriptors of a gigantic page (more than 2048
 * sub-pages) are not contiguous, so they are re-derived from the frame.
 */
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <asm/cacheflush.h>
#include "fault_internal.h"


/* The n-th sub-page of a huge page. */
static struct page *nth_sub_page(struct page *page, unsigned int n)
{
	return pfn_to_page(page_to_pfn(page) + n);
}

/* Calls process(i) for each sub-page, the one holding addr_hint last. */
template <typename Fn>
static void process_huge_page(unsigned long addr_hint, unsigned int pages_per_huge_page,
			      Fn process)
{
	unsigned long addr = addr_hint & ~(((unsigned long)pages_per_huge_page << PAGE_SHIFT) - 1);
	int n = (int)((addr_hint - addr) >> PAGE_SHIFT), i, base, l;
	int pages = (int)pages_per_huge_page;

	if (2 * n <= pages) {
		/* The target in the first half: the tail from the end down first. */
		base = 0;
		l = n;
		for (i = pages - 1; i >= 2 * n; i--) {
			cond_resched();
			process(i, addr + ((unsigned long)i << PAGE_SHIFT));
		}
	} else {
		/* The target in the second half: the head first. */
		base = pages - 2 * (pages - n);
		l = pages - n;
		for (i = 0; i < base; i++) {
			cond_resched();
			process(i, addr + ((unsigned long)i << PAGE_SHIFT));
		}
	}
	/* Then pairs from both sides, converging on the target. */
	for (i = 0; i < l; i++) {
		int left = base + i, right = base + 2 * l - 1 - i;

		cond_resched();
		process(left, addr + ((unsigned long)left << PAGE_SHIFT));
		cond_resched();
		process(right, addr + ((unsigned long)right << PAGE_SHIFT));
	}
}

extern "C" {

void clear_huge_page(struct page *page, unsigned long addr_hint,
		     unsigned int pages_per_huge_page)
{
	if (pages_per_huge_page > MAX_ORDER_NR_PAGES) {
		unsigned long addr = addr_hint &
				     ~(((unsigned long)pages_per_huge_page << PAGE_SHIFT) - 1);

		for (unsigned int i = 0; i < pages_per_huge_page; i++) {
			cond_resched();
			clear_user_highpage(nth_sub_page(page, i), addr + ((unsigned long)i << PAGE_SHIFT));
		}
		return;
	}
	process_huge_page(addr_hint, pages_per_huge_page, [page](int i, unsigned long addr) {
		clear_user_highpage(page + i, addr);
	});
}

void copy_user_huge_page(struct page *dst, struct page *src, unsigned long addr_hint,
			 struct vm_area_struct *vma, unsigned int pages_per_huge_page)
{
	if (pages_per_huge_page > MAX_ORDER_NR_PAGES) {
		unsigned long addr = addr_hint &
				     ~(((unsigned long)pages_per_huge_page << PAGE_SHIFT) - 1);

		for (unsigned int i = 0; i < pages_per_huge_page; i++) {
			cond_resched();
			copy_user_highpage(nth_sub_page(dst, i), nth_sub_page(src, i),
					   addr + ((unsigned long)i << PAGE_SHIFT), vma);
		}
		return;
	}
	process_huge_page(addr_hint, pages_per_huge_page,
			  [dst, src, vma](int i, unsigned long addr) {
				  copy_user_highpage(dst + i, src + i, addr, vma);
			  });
}

long copy_huge_page_from_user(struct page *dst_page, const void __user *usr_src,
			      unsigned int pages_per_huge_page, bool allow_pagefault)
{
	long ret_val = (long)pages_per_huge_page * (long)PAGE_SIZE;
	struct page *subpage = dst_page;

	for (unsigned int i = 0; i < pages_per_huge_page; i++) {
		unsigned long rc;
		void *page_kaddr;

		if (i && !(i % MAX_ORDER_NR_PAGES))
			subpage = nth_sub_page(dst_page, i);
		else if (i)
			subpage++;
		page_kaddr = allow_pagefault ? kmap(subpage) : kmap_atomic(subpage);
		rc = copy_from_user(page_kaddr, (const char __user *)usr_src + i * PAGE_SIZE,
				    PAGE_SIZE);
		if (allow_pagefault)
			kunmap(subpage);
		else
			kunmap_atomic(page_kaddr);
		ret_val -= (long)(PAGE_SIZE - rc);
		if (rc)
			break;
		__flush_dcache_page(NULL, subpage);
		cond_resched();
	}
	return ret_val;
}

} /* extern "C" */
