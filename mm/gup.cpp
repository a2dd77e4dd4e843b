// SPDX-License-Identifier: GPL-2.0
/*
 * Pinning and faulting in user pages on behalf of a task (its own or
 * another's): the slow walk that faults what is missing under mmap_sem,
 * the protocol that lets a fault drop mmap_sem and retry, population of
 * ranges, and the lockless walk of the current task's tables.
 *
 * Pages pinned from a private writable mapping are always its own private
 * copies: the walk forces copy-on-write first. There is no gate VMA and
 * there are no huge pages, so neither path is taken here.
 */
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/hugetlb.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/uio.h>
#include <asm/cacheflush.h>
#include "vma.h"

static bool is_cow_mapping(unsigned long flags)
{
	return (flags & (VM_SHARED | VM_MAYWRITE)) == VM_MAYWRITE;
}

/* Whether the walk may use vma for an access of these flags. */
static int check_vma_flags(struct vm_area_struct *vma, unsigned long gup_flags)
{
	unsigned long vm_flags = vma->vm_flags;

	if (vm_flags & (VM_IO | VM_PFNMAP))
		return -EFAULT;
	if ((gup_flags & FOLL_ANON) && !vma_is_anonymous(vma))
		return -EFAULT;
	if (gup_flags & FOLL_WRITE) {
		if (!(vm_flags & VM_WRITE)) {
			if (!(gup_flags & FOLL_FORCE) || !is_cow_mapping(vm_flags))
				return -EFAULT;
		}
	} else if (!(vm_flags & VM_READ)) {
		if (!(gup_flags & FOLL_FORCE) || !(vm_flags & VM_MAYREAD))
			return -EFAULT;
	}
	return 0;
}

/* Nothing mapped: the caller faults, except a dump of a never-touched area. */
static struct page *no_page_table(struct vm_area_struct *vma, unsigned int flags)
{
	if ((flags & FOLL_DUMP) && (!vma->vm_ops || !vma->vm_ops->fault))
		return (struct page *)ERR_PTR(-EFAULT);
	return NULL;
}

/* A write may use the entry: writable, or already this mapping's own copy. */
static bool can_follow_write_pte(pte_t pte, unsigned int flags)
{
	return pte_write(pte) || ((flags & FOLL_COW) && pte_dirty(pte));
}

static struct page *follow_page_pte(struct vm_area_struct *vma, unsigned long address,
				    pmd_t *pmd, unsigned int flags)
{
	struct mm_struct *mm = vma->vm_mm;
	struct page *page;
	spinlock_t *ptl;
	pte_t *ptep, pte;

	if (unlikely(!pmd_table(*pmd)))
		return no_page_table(vma, flags);
	ptep = pte_offset_map_lock(mm, pmd, address, &ptl);
	pte = *ptep;
	if (!pte_present(pte)) {
		pte_unmap_unlock(ptep, ptl);
		return pte_none(pte) ? no_page_table(vma, flags) : NULL;
	}
	if ((flags & FOLL_WRITE) && !can_follow_write_pte(pte, flags)) {
		pte_unmap_unlock(ptep, ptl);
		return NULL;
	}
	page = _vm_normal_page(vma, address, pte, true);
	if (unlikely(!page)) {
		if (flags & FOLL_DUMP) {
			page = (struct page *)ERR_PTR(-EFAULT);
			goto out;
		}
		if (pte_pfn(pte) == zero_pfn) {
			page = pfn_to_page(zero_pfn);
		} else {
			if (flags & FOLL_GET) {
				page = (struct page *)ERR_PTR(-EFAULT);
				goto out;
			}
			if (flags & FOLL_TOUCH) {
				pte_t entry = pte_mkyoung(pte);

				if (flags & FOLL_WRITE)
					entry = pte_mkdirty(entry);
				if (!pte_same(pte, entry))
					set_pte_at(mm, address, ptep, entry);
			}
			page = (struct page *)ERR_PTR(-EEXIST);
			goto out;
		}
	}
	if (flags & FOLL_GET) {
		if (WARN_ON_ONCE(page_ref_count(compound_head(page)) <= 0)) {
			page = (struct page *)ERR_PTR(-ENOMEM);
			goto out;
		}
		get_page(compound_head(page));
	}
	if (flags & FOLL_TOUCH) {
		if ((flags & FOLL_WRITE) && !pte_dirty(pte) && !PageDirty(page))
			SetPageDirty(page);
		SetPageReferenced(page);
	}
	/* Population of a locked VMA marks each page it reaches (not waiting for a page lock). */
	if ((flags & FOLL_MLOCK) && (vma->vm_flags & VM_LOCKED) && !PageCompound(page) &&
	    page->mapping && trylock_page(page)) {
		mlock_vma_page(page);
		unlock_page(page);
	}
out:
	pte_unmap_unlock(ptep, ptl);
	return page;
}

/* A request's fault flags from its walk flags; the fault's error as a number. */
static int faultin_page(struct task_struct *tsk, struct vm_area_struct *vma,
			unsigned long address, unsigned int *flags, int *nonblocking)
{
	unsigned int fault_flags = 0;
	vm_fault_t ret;

	if ((*flags & (FOLL_POPULATE | FOLL_MLOCK)) == FOLL_MLOCK)
		return -ENOENT;
	if (*flags & FOLL_WRITE)
		fault_flags |= FAULT_FLAG_WRITE;
	if (*flags & FOLL_REMOTE)
		fault_flags |= FAULT_FLAG_REMOTE;
	if (nonblocking)
		fault_flags |= FAULT_FLAG_ALLOW_RETRY;
	if (*flags & FOLL_NOWAIT)
		fault_flags |= FAULT_FLAG_ALLOW_RETRY | FAULT_FLAG_RETRY_NOWAIT;
	if (*flags & FOLL_TRIED)
		fault_flags |= FAULT_FLAG_TRIED;

	ret = handle_mm_fault(vma, address, fault_flags);
	if (ret & VM_FAULT_ERROR) {
		if (ret & VM_FAULT_OOM)
			return -ENOMEM;
		if (ret & (VM_FAULT_HWPOISON | VM_FAULT_HWPOISON_LARGE))
			return (*flags & FOLL_HWPOISON) ? -EHWPOISON : -EFAULT;
		if (ret & (VM_FAULT_SIGBUS | VM_FAULT_SIGSEGV))
			return -EFAULT;
		BUG();
	}
	if (tsk) {
		if (ret & VM_FAULT_MAJOR)
			tsk->maj_flt++;
		else
			tsk->min_flt++;
	}
	if (ret & VM_FAULT_RETRY) {
		if (nonblocking && !(fault_flags & FAULT_FLAG_RETRY_NOWAIT))
			*nonblocking = 0;
		return -EBUSY;
	}
	/* Copy-on-write was broken in a read-only mapping: accept the private copy. */
	if ((ret & VM_FAULT_WRITE) && !(vma->vm_flags & VM_WRITE))
		*flags |= FOLL_COW;
	return 0;
}

extern "C" {

struct page *follow_page_mask(struct vm_area_struct *vma, unsigned long address,
			      unsigned int flags, unsigned int *page_mask)
{
	struct mm_struct *mm = vma->vm_mm;
	pgd_t *pgd;
	pmd_t *pmd;

	*page_mask = 0;
	pgd = pgd_offset(mm, address);
	if (pgd_none(*pgd) || pud_bad(*pgd))
		return no_page_table(vma, flags);
	pmd = pmd_offset(pgd, address);
	if (pmd_huge(*pmd) && is_vm_hugetlb_page(vma)) {
		struct page *page = follow_huge_pmd(mm, address, pmd, (int)flags);

		return page ? page : no_page_table(vma, flags);
	}
	if (pmd_none(*pmd) || !(*pmd & L_PMD_SECT_VALID) || !pmd_table(*pmd))
		return no_page_table(vma, flags);
	return follow_page_pte(vma, address, pmd, flags);
}

long __get_user_pages(struct task_struct *tsk, struct mm_struct *mm, unsigned long start,
		      unsigned long nr_pages, unsigned int gup_flags, struct page **pages,
		      struct vm_area_struct **vmas, int *nonblocking)
{
	struct vm_area_struct *vma = NULL;
	unsigned int page_mask;
	long i = 0;

	if (!nr_pages)
		return 0;
	if (!(gup_flags & FOLL_FORCE))
		gup_flags |= FOLL_NUMA;
	do {
		unsigned int foll_flags = gup_flags;
		struct page *page;
		unsigned long page_increm;

		if (!vma || start >= vma->vm_end) {
			vma = find_extend_vma(mm, start);
			if (!vma || check_vma_flags(vma, gup_flags))
				return i ? i : -EFAULT;
			if (is_vm_hugetlb_page(vma)) {
				i = follow_hugetlb_page(mm, vma, pages, vmas, &start, &nr_pages, i,
							gup_flags, nonblocking);
				continue;
			}
		}
		/* Pins in a private mapping are its own copies. */
		if (is_cow_mapping(vma->vm_flags) && (foll_flags & FOLL_GET))
			foll_flags |= FOLL_WRITE;
retry:
		if (fatal_signal_pending(current))
			return i ? i : -ERESTARTSYS;
		cond_resched();
		page = follow_page_mask(vma, start, foll_flags, &page_mask);
		if (!page) {
			int ret = faultin_page(tsk, vma, start, &foll_flags, nonblocking);

			switch (ret) {
			case 0:
				goto retry;
			case -EBUSY:
				return i;
			case -EFAULT:
			case -ENOMEM:
			case -EHWPOISON:
				return i ? i : ret;
			case -ENOENT:
				goto next_page;
			}
			BUG();
		} else if (PTR_ERR(page) == -EEXIST) {
			goto next_page;
		} else if (IS_ERR(page)) {
			return i ? i : PTR_ERR(page);
		}
		if (pages) {
			pages[i] = page;
			__flush_dcache_page(NULL, page);
			page_mask = 0;
		}
next_page:
		if (vmas) {
			vmas[i] = vma;
			page_mask = 0;
		}
		page_increm = 1 + (page_mask & ~(start >> PAGE_SHIFT));
		if (page_increm > nr_pages)
			page_increm = nr_pages;
		i += (long)page_increm;
		start += page_increm * PAGE_SIZE;
		nr_pages -= page_increm;
	} while (nr_pages);
	return i;
}

} /* extern "C" */

/*
 * The walk with the permission to drop mmap_sem (locked given): a fault
 * that released it is retried once for that page with the lock retaken;
 * *locked is 0 on return when the caller's lock was given up.
 */
static long __get_user_pages_locked(struct task_struct *tsk, struct mm_struct *mm,
				    unsigned long start, unsigned long nr_pages,
				    struct page **pages, struct vm_area_struct **vmas, int *locked,
				    unsigned int flags)
	__no_thread_safety_analysis /* the caller's mmap_sem may be dropped and retaken */
{
	long ret, pages_done = 0;
	bool lock_dropped = false;

	if (locked) {
		BUG_ON(vmas);
		BUG_ON(*locked != 1);
	}
	if (pages)
		flags |= FOLL_GET;
	for (;;) {
		ret = __get_user_pages(tsk, mm, start, nr_pages, flags, pages, vmas, locked);
		if (!locked)
			return ret;
		if (!*locked) {
			BUG_ON(ret < 0);
			BUG_ON((unsigned long)ret >= nr_pages);
		}
		if (!pages)
			return ret;
		if (ret > 0) {
			nr_pages -= (unsigned long)ret;
			pages_done += ret;
			if (!nr_pages)
				break;
		}
		if (*locked) {
			if (!pages_done)
				pages_done = ret;
			break;
		}
		/* The fault released mmap_sem: this page once more, with the lock. */
		if (likely(pages))
			pages += ret;
		start += (unsigned long)ret << PAGE_SHIFT;
		*locked = 1;
		lock_dropped = true;
		down_read(&mm->mmap_sem);
		ret = __get_user_pages(tsk, mm, start, 1, flags | FOLL_TRIED, pages, NULL, NULL);
		if (ret != 1) {
			BUG_ON(ret > 1);
			if (!pages_done)
				pages_done = ret;
			break;
		}
		nr_pages--;
		pages_done++;
		if (!nr_pages)
			break;
		if (likely(pages))
			pages++;
		start += PAGE_SIZE;
	}
	if (lock_dropped && *locked) {
		up_read(&mm->mmap_sem);
		*locked = 0;
	}
	return pages_done;
}

extern "C" {

long get_user_pages_remote(struct task_struct *tsk, struct mm_struct *mm, unsigned long start,
			   unsigned long nr_pages, unsigned int gup_flags, struct page **pages,
			   struct vm_area_struct **vmas, int *locked)
{
	return __get_user_pages_locked(tsk, mm, start, nr_pages, pages, vmas, locked,
				       gup_flags | FOLL_TOUCH | FOLL_REMOTE);
}
EXPORT_SYMBOL(get_user_pages_remote);

long get_user_pages(unsigned long start, unsigned long nr_pages, unsigned int gup_flags,
		    struct page **pages, struct vm_area_struct **vmas)
{
	return __get_user_pages_locked(current, current->mm, start, nr_pages, pages, vmas, NULL,
				       gup_flags | FOLL_TOUCH);
}
EXPORT_SYMBOL(get_user_pages);

/* The caller holds the address space's mmap_sem for reading. */
struct page *get_dump_page(unsigned long addr)
{
	struct vm_area_struct *vma;
	struct page *page;

	if (__get_user_pages(current, current->mm, addr, 1, FOLL_FORCE | FOLL_DUMP | FOLL_GET, &page, &vma,
			     NULL) < 1)
		return NULL;
	flush_cache_page(vma, addr, page_to_pfn(page));
	return page;
}

long get_user_pages_locked(unsigned long start, unsigned long nr_pages, unsigned int gup_flags,
			   struct page **pages, int *locked)
{
	return __get_user_pages_locked(current, current->mm, start, nr_pages, pages, NULL, locked,
				       gup_flags | FOLL_TOUCH);
}
EXPORT_SYMBOL(get_user_pages_locked);

long get_user_pages_unlocked(unsigned long start, unsigned long nr_pages, struct page **pages,
			     unsigned int gup_flags)
	__no_thread_safety_analysis /* the walk may have released mmap_sem (locked 0) */
{
	struct mm_struct *mm = current->mm;
	int locked = 1;
	long ret;

	down_read(&mm->mmap_sem);
	ret = __get_user_pages_locked(current, mm, start, nr_pages, pages, NULL, &locked,
				      gup_flags | FOLL_TOUCH);
	if (locked)
		up_read(&mm->mmap_sem);
	return ret;
}
EXPORT_SYMBOL(get_user_pages_unlocked);

long populate_vma_page_range(struct vm_area_struct *vma, unsigned long start,
			     unsigned long end, int *nonblocking)
{
	unsigned long nr_pages = (end - start) / PAGE_SIZE;
	unsigned int gup_flags = FOLL_TOUCH | FOLL_POPULATE | FOLL_MLOCK;

	if (vma->vm_flags & VM_LOCKONFAULT)
		gup_flags &= ~FOLL_POPULATE;
	/* Break copy-on-write now, but do not dirty shared pages. */
	if ((vma->vm_flags & (VM_WRITE | VM_SHARED)) == VM_WRITE)
		gup_flags |= FOLL_WRITE;
	if (vma->vm_flags & (VM_READ | VM_WRITE | VM_EXEC))
		gup_flags |= FOLL_FORCE;
	return __get_user_pages(current, vma->vm_mm, start, nr_pages, gup_flags, NULL, NULL,
				nonblocking);
}

int __mm_populate(unsigned long start, unsigned long len, int ignore_errors)
	__no_thread_safety_analysis /* mmap_sem is taken again after each fault that dropped it */
{
	struct mm_struct *mm = current->mm;
	unsigned long end = start + len, nstart, nend;
	struct vm_area_struct *vma = NULL;
	int locked = 0;
	long ret = 0;

	for (nstart = start; nstart < end; nstart = nend) {
		if (!locked) {
			locked = 1;
			down_read(&mm->mmap_sem);
			vma = find_vma(mm, nstart);
		} else if (nstart >= vma->vm_end) {
			vma = vma->vm_next;
		}
		if (!vma || vma->vm_start >= end)
			break;
		nend = end < vma->vm_end ? end : vma->vm_end;
		if (vma->vm_flags & (VM_IO | VM_PFNMAP))
			continue;
		if (nstart < vma->vm_start)
			nstart = vma->vm_start;
		ret = populate_vma_page_range(vma, nstart, nend, &locked);
		if (ret < 0) {
			if (ignore_errors) {
				ret = 0;
				continue;
			}
			break;
		}
		nend = nstart + (unsigned long)ret * PAGE_SIZE;
		ret = 0;
	}
	if (locked)
		up_read(&mm->mmap_sem);
	return (int)ret;
}

int fixup_user_fault(struct task_struct *tsk, struct mm_struct *mm, unsigned long address,
		     unsigned int fault_flags, bool *unlocked)
	__no_thread_safety_analysis /* a retry retakes the caller's mmap_sem */
{
	struct vm_area_struct *vma;
	vm_fault_t ret, major = 0;

	if (unlocked)
		fault_flags |= FAULT_FLAG_ALLOW_RETRY;
retry:
	vma = find_extend_vma(mm, address);
	if (!vma || address < vma->vm_start)
		return -EFAULT;
	if (!(vma->vm_flags & ((fault_flags & FAULT_FLAG_WRITE) ? VM_WRITE : VM_READ)))
		return -EFAULT;
	ret = handle_mm_fault(vma, address, fault_flags);
	major |= ret & VM_FAULT_MAJOR;
	if (ret & VM_FAULT_ERROR) {
		if (ret & VM_FAULT_OOM)
			return -ENOMEM;
		if (ret & (VM_FAULT_SIGBUS | VM_FAULT_SIGSEGV | VM_FAULT_HWPOISON |
			   VM_FAULT_HWPOISON_LARGE))
			return -EFAULT;
		BUG();
	}
	if (ret & VM_FAULT_RETRY) {
		down_read(&mm->mmap_sem);
		if (!(fault_flags & FAULT_FLAG_TRIED)) {
			*unlocked = true;
			fault_flags &= ~FAULT_FLAG_ALLOW_RETRY;
			fault_flags |= FAULT_FLAG_TRIED;
			goto retry;
		}
	}
	if (tsk) {
		if (major)
			tsk->maj_flt++;
		else
			tsk->min_flt++;
	}
	return 0;
}
EXPORT_SYMBOL_GPL(fixup_user_fault);

} /* extern "C" */

/*
 * The lockless walk of the current task's tables with interrupts off:
 * tables are freed only after a grace period, so none vanishes meanwhile.
 * Only present, user-accessible, non-special entries (writable for a
 * write) are taken; anything else stops the walk.
 */
static int gup_pte_range(pmd_t pmd, unsigned long addr, unsigned long end, int write,
			 struct page **pages, int *nr)
{
	pte_t *ptem, *ptep;
	int ret = 0;

	ptem = ptep = pte_offset_map(&pmd, addr);
	do {
		pte_t pte = READ_ONCE(*ptep);
		struct page *page;

		if (!pte_present(pte) || !pte_user(pte) || pte_special(pte) ||
		    (write && !pte_write(pte)))
			goto out;
		page = pfn_to_page(pte_pfn(pte));
		if (!get_page_unless_zero(page))
			goto out;
		/* The entry changed while the reference was taken. */
		if (unlikely(pte_val(pte) != pte_val(*ptep))) {
			put_page(page);
			goto out;
		}
		pages[*nr] = page;
		(*nr)++;
	} while (ptep++, addr += PAGE_SIZE, addr != end);
	ret = 1;
out:
	pte_unmap(ptem);
	return ret;
}

extern "C" {

int __get_user_pages_fast(unsigned long start, int nr_pages, int write, struct page **pages)
{
	struct mm_struct *mm = current->mm;
	unsigned long addr, len, end, flags;
	int nr = 0;

	start &= PAGE_MASK;
	addr = start;
	len = (unsigned long)nr_pages << PAGE_SHIFT;
	end = start + len;
	if (end <= start || end > TASK_SIZE)
		return 0;

	local_irq_save(flags);
	do {
		pgd_t pgd = READ_ONCE(*pgd_offset(mm, addr));
		unsigned long pmd_next;
		pmd_t pmd;

		if (pgd_none(pgd) || pud_bad(pgd))
			break;
		pmd = READ_ONCE(*pmd_offset(&pgd, addr));
		pmd_next = (addr + PMD_SIZE) & PMD_MASK;
		if (pmd_next - 1 >= end - 1)
			pmd_next = end;
		if (pmd_none(pmd) || !pmd_table(pmd))
			break;
		if (!gup_pte_range(pmd, addr, pmd_next, write, pages, &nr))
			break;
		addr = pmd_next;
	} while (addr != end);
	local_irq_restore(flags);
	return nr;
}
EXPORT_SYMBOL_GPL(__get_user_pages_fast);

int get_user_pages_fast(unsigned long start, int nr_pages, int write, struct page **pages)
{
	unsigned long len, end;
	int nr, ret;

	start &= PAGE_MASK;
	len = (unsigned long)nr_pages << PAGE_SHIFT;
	end = start + len;
	if (nr_pages <= 0)
		return 0;
	if (end <= start || end > TASK_SIZE)
		return -EFAULT;
	nr = __get_user_pages_fast(start, nr_pages, write, pages);
	ret = nr;
	if (nr < nr_pages) {
		/* The rest through the slow walk, which faults what is missing. */
		long more = get_user_pages_unlocked(start + ((unsigned long)nr << PAGE_SHIFT),
						    (unsigned long)(nr_pages - nr), pages + nr,
						    write ? FOLL_WRITE : 0);
		if (nr == 0)
			ret = (int)more;
		else if (more > 0)
			ret += (int)more;
	}
	return ret;
}
EXPORT_SYMBOL_GPL(get_user_pages_fast);

} /* extern "C" */
