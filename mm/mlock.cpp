// SPDX-License-Identifier: GPL-2.0
/*
 * Locking pages in memory: the mlock family of system calls, the lock
 * flags of VMAs and the locked_vm count (mmap_sem held for writing), the
 * marking of the pages themselves (PG_mlocked, under the page lock, and
 * the move to the unevictable list), and the locked-memory charge of
 * shared memory segments.
 *
 * Population of a newly locked range is the get_user_pages walk's: it
 * marks each page it faults in under VM_LOCKED.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/mm.h>
#include <norva/mm_inline.h>
#include <norva/mmdebug.h>
#include <norva/pagemap.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/spinlock.h>
#include <norva/vmstat.h>
#include <uapi/norva/mman.h>
#include <uapi/norva/resource.h>
#include "vma.h"

/* Pages of the unit a page heads: a compound page counts whole. */
static int mlock_unit_pages(struct page *page)
{
	return PageHead(page) ? 1 << compound_order(page) : 1;
}

static bool has_ipc_lock(void)
{
	return capable(CAP_IPC_LOCK);
}

extern "C" {

bool can_do_mlock(void)
{
	if (rlimit(RLIMIT_MEMLOCK) != 0)
		return true;
	return has_ipc_lock();
}
EXPORT_SYMBOL(can_do_mlock);

void clear_page_mlock(struct page *page)
{
	if (!TestClearPageMlocked(page))
		return;
	mod_zone_page_state(page_zone(page), NR_MLOCK, -mlock_unit_pages(page));
	count_vm_event(UNEVICTABLE_PGCLEARED);
	if (!isolate_lru_page(page))
		putback_lru_page(page);
	else if (PageUnevictable(page))
		count_vm_event(UNEVICTABLE_PGSTRANDED);
}

void mlock_vma_page(struct page *page)
{
	BUG_ON(!PageLocked(page));
	if (TestSetPageMlocked(page))
		return;
	mod_zone_page_state(page_zone(page), NR_MLOCK, mlock_unit_pages(page));
	count_vm_event(UNEVICTABLE_PGMLOCKED);
	/* Back on its list at once: now the unevictable one. */
	if (!isolate_lru_page(page))
		putback_lru_page(page);
}

/* A page just faulted into a locked VMA, on no list yet and seen by nobody else. */
void mlock_new_page(struct page *page)
{
	if (TestSetPageMlocked(page))
		return;
	mod_zone_page_state(page_zone(page), NR_MLOCK, mlock_unit_pages(page));
	count_vm_event(UNEVICTABLE_PGMLOCKED);
}

} /* extern "C" */

/*
 * Takes a page whose PG_mlocked was just cleared off its LRU list (lru_lock
 * held); getpage: with a reference of its own. False when it is not on one.
 */
static bool __munlock_isolate_lru_page(struct page *page, bool getpage)
	__no_thread_safety_analysis /* the caller holds the node's lru_lock */
{
	if (!PageLRU(page))
		return false;
	if (getpage)
		get_page(page);
	ClearPageLRU(page);
	del_page_from_lru_list(page, &page_pgdat(page)->lruvec, page_lru(page));
	return true;
}

/* An isolated, locked page: another locked VMA may still map it; back to a list. */
static void __munlock_isolated_page(struct page *page)
{
	if (page_mapcount(page) > 1)
		try_to_munlock(page);
	if (!PageMlocked(page))
		count_vm_event(UNEVICTABLE_PGMUNLOCKED);
	putback_lru_page(page);
}

static void __munlock_isolation_failed(struct page *page)
{
	count_vm_event(PageUnevictable(page) ? UNEVICTABLE_PGSTRANDED : UNEVICTABLE_PGMUNLOCKED);
}

extern "C" unsigned int munlock_vma_page(struct page *page)
{
	struct pglist_data *pgdat = page_pgdat(page);
	int nr_pages = mlock_unit_pages(page);

	BUG_ON(!PageLocked(page));
	spin_lock_irq(&pgdat->lru_lock);
	if (!TestClearPageMlocked(page)) {
		spin_unlock_irq(&pgdat->lru_lock);
		return 0;
	}
	__mod_zone_page_state(page_zone(page), NR_MLOCK, -nr_pages);
	if (__munlock_isolate_lru_page(page, true)) {
		spin_unlock_irq(&pgdat->lru_lock);
		__munlock_isolated_page(page);
	} else {
		__munlock_isolation_failed(page);
		spin_unlock_irq(&pgdat->lru_lock);
	}
	return (unsigned int)nr_pages - 1;
}

namespace {

/* Up to 15 pages of one zone unlocked with one round of the LRU lock. */
constexpr int MUNLOCK_VEC = 15;
struct munlock_vec {
	int nr;
	struct page *pages[MUNLOCK_VEC];
};

void __munlock_pagevec(struct munlock_vec *pvec, struct zone *zone)
{
	struct pglist_data *pgdat = zone->zone_pgdat;
	struct munlock_vec putback = {}, fast = {};
	int delta_munlocked = 0;

	/* Phase 1: flags off, pages off their lists, under one lock round. */
	spin_lock_irq(&pgdat->lru_lock);
	for (int i = 0; i < pvec->nr; i++) {
		struct page *page = pvec->pages[i];

		if (TestClearPageMlocked(page)) {
			delta_munlocked--;
			if (__munlock_isolate_lru_page(page, false))
				continue;
			__munlock_isolation_failed(page);
		}
		/* Nothing more to do for it: its lookup reference goes. */
		putback.pages[putback.nr++] = page;
		pvec->pages[i] = NULL;
	}
	__mod_zone_page_state(zone, NR_MLOCK, delta_munlocked);
	spin_unlock_irq(&pgdat->lru_lock);
	for (int i = 0; i < putback.nr; i++)
		put_page(putback.pages[i]);

	/* Phase 2: a page mapped once goes back at once; others ask the reverse map. */
	for (int i = 0; i < pvec->nr; i++) {
		struct page *page = pvec->pages[i];

		if (!page)
			continue;
		lock_page(page);
		if (page_mapcount(page) <= 1 && page_evictable(page)) {
			fast.pages[fast.nr++] = page;
			if (TestClearPageUnevictable(page))
				count_vm_event(UNEVICTABLE_PGRESCUED);
			unlock_page(page);
			continue;
		}
		get_page(page);
		__munlock_isolated_page(page);
		unlock_page(page);
		put_page(page);
		cond_resched();
	}

	/* Phase 3: the fast ones back on their lists, their lookup references dropped. */
	if (fast.nr) {
		count_vm_events(UNEVICTABLE_PGMUNLOCKED, fast.nr);
		for (int i = 0; i < fast.nr; i++)
			putback_lru_page(fast.pages[i]);
	}
}

/*
 * Adds the pages behind the entries after start (the same table, the same
 * zone, no compound pages) to the vector; returns where the next look-up starts.
 */
unsigned long __munlock_pagevec_fill(struct munlock_vec *pvec, struct vm_area_struct *vma,
				     struct zone *zone, unsigned long start, unsigned long end)
{
	pgd_t *pgd = pgd_offset(vma->vm_mm, start);
	spinlock_t *ptl;
	pmd_t *pmd;
	pte_t *pte, *first;

	if (pgd_none(*pgd))
		return start;
	pmd = pmd_offset(pgd, start);
	if (!pmd_table(*pmd))
		return start;
	first = pte = pte_offset_map_lock(vma->vm_mm, pmd, start, &ptl);
	end = pmd_addr_end(start, end);
	/* The page at start is already in the vector. */
	start += PAGE_SIZE;
	while (start < end) {
		struct page *page = NULL;

		pte++;
		if (pte_present(*pte))
			page = _vm_normal_page(vma, start, *pte, false);
		if (!page || page_zone(page) != zone || PageCompound(page))
			break;
		get_page(page);
		start += PAGE_SIZE;
		pvec->pages[pvec->nr++] = page;
		if (pvec->nr == MUNLOCK_VEC)
			break;
	}
	pte_unmap_unlock(first, ptl);
	return start;
}

} /* namespace */

extern "C" void munlock_vma_pages_range(struct vm_area_struct *vma, unsigned long start,
					unsigned long end)
{
	vma->vm_flags &= VM_LOCKED_CLEAR_MASK;
	while (start < end) {
		unsigned int page_mask = 0;
		unsigned long page_increm;
		struct munlock_vec pvec = {};
		struct page *page;

		/* The zero page and absent pages are skipped. */
		page = follow_page_mask(vma, start, FOLL_GET | FOLL_DUMP, &page_mask);
		if (page && !IS_ERR(page)) {
			if (PageTail(page)) {
				put_page(page);
				page_mask = 0;
			} else if (PageHead(page)) {
				lock_page(page);
				page_mask = munlock_vma_page(page);
				unlock_page(page);
				put_page(page);
			} else {
				struct zone *zone = page_zone(page);

				pvec.pages[pvec.nr++] = page;
				start = __munlock_pagevec_fill(&pvec, vma, zone, start, end);
				__munlock_pagevec(&pvec, zone);
				goto next;
			}
		}
		page_increm = 1 + page_mask;
		start += page_increm * PAGE_SIZE;
next:
		cond_resched();
	}
}

/* Gives [start, end) of vma the lock flags newflags; *prev: the VMA covering the end. */
static int mlock_fixup(struct vm_area_struct *vma, struct vm_area_struct **prev,
		       unsigned long start, unsigned long end, unsigned long newflags)
{
	struct mm_struct *mm = vma->vm_mm;
	long nr_pages;
	pgoff_t pgoff;
	int ret = 0;
	int lock = !!(newflags & VM_LOCKED);
	unsigned long old_flags = vma->vm_flags;

	/* Special and huge-page mappings never take the lock flags, and count nothing. */
	if (newflags == vma->vm_flags || (vma->vm_flags & VM_SPECIAL) ||
	    (vma->vm_flags & VM_HUGETLB))
		goto out;

	pgoff = vma->vm_pgoff + ((start - vma->vm_start) >> PAGE_SHIFT);
	*prev = vma_merge(mm, *prev, start, end, newflags, vma->anon_vma, vma->vm_file, pgoff,
			  NULL, vma->vm_userfaultfd_ctx);
	if (*prev) {
		vma = *prev;
		goto success;
	}
	if (start != vma->vm_start) {
		ret = split_vma(mm, vma, start, 1);
		if (ret)
			goto out;
	}
	if (end != vma->vm_end) {
		ret = split_vma(mm, vma, end, 0);
		if (ret)
			goto out;
	}

success:
	nr_pages = (long)((end - start) >> PAGE_SHIFT);
	if (!lock)
		nr_pages = -nr_pages;
	else if (old_flags & VM_LOCKED)
		nr_pages = 0;
	mm->locked_vm += (unsigned long)nr_pages;
	/* Locking marks pages as population or faults find them; unlocking unmarks now. */
	if (lock)
		vma->vm_flags = newflags;
	else
		munlock_vma_pages_range(vma, start, end);
out:
	*prev = vma;
	return ret;
}

static int apply_vma_lock_flags(unsigned long start, size_t len, unsigned long flags)
{
	unsigned long nstart, end, tmp;
	struct vm_area_struct *vma, *prev;
	int error;

	end = start + len;
	if (end < start)
		return -EINVAL;
	if (end == start)
		return 0;
	vma = find_vma(current->mm, start);
	if (!vma || vma->vm_start > start)
		return -ENOMEM;
	prev = vma->vm_prev;
	if (start > vma->vm_start)
		prev = vma;
	for (nstart = start;;) {
		unsigned long newflags = (vma->vm_flags & VM_LOCKED_CLEAR_MASK) | flags;

		tmp = vma->vm_end < end ? vma->vm_end : end;
		error = mlock_fixup(vma, &prev, nstart, tmp, newflags);
		if (error)
			break;
		nstart = tmp < prev->vm_end ? prev->vm_end : tmp;
		if (nstart >= end)
			break;
		vma = prev->vm_next;
		if (!vma || vma->vm_start != nstart) {
			error = -ENOMEM;
			break;
		}
	}
	return error;
}

/* Pages of [start, start + len) already in locked VMAs (counted once, not twice). */
static unsigned long count_mm_mlocked_page_nr(struct mm_struct *mm, unsigned long start,
					      size_t len)
{
	struct vm_area_struct *vma = find_vma(mm, start);
	unsigned long count = 0, end = start + len;

	if (!vma)
		vma = mm->mmap;
	for (; vma; vma = vma->vm_next) {
		unsigned long from, to;

		if (vma->vm_start >= end)
			break;
		if (!(vma->vm_flags & VM_LOCKED))
			continue;
		from = start > vma->vm_start ? start : vma->vm_start;
		to = end < vma->vm_end ? end : vma->vm_end;
		if (to > from)
			count += to - from;
	}
	return count >> PAGE_SHIFT;
}

static long do_mlock(unsigned long start, size_t len, unsigned long flags)
{
	struct mm_struct *mm = current->mm;
	unsigned long locked, lock_limit;
	int error = -ENOMEM;

	if (!can_do_mlock())
		return -EPERM;
	len = PAGE_ALIGN(len + (offset_in_page(start)));
	start &= PAGE_MASK;
	lock_limit = rlimit(RLIMIT_MEMLOCK) >> PAGE_SHIFT;
	locked = len >> PAGE_SHIFT;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	locked += mm->locked_vm;
	if (locked > lock_limit && !has_ipc_lock())
		locked -= count_mm_mlocked_page_nr(mm, start, len);
	if (locked <= lock_limit || has_ipc_lock())
		error = apply_vma_lock_flags(start, len, flags);
	up_write(&mm->mmap_sem);
	if (error)
		return error;

	error = __mm_populate(start, len, 0);
	if (error == -EFAULT)
		return -ENOMEM;
	if (error == -ENOMEM)
		return -EAGAIN;
	return error;
}

static int apply_mlockall_flags(int flags)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma, *prev = NULL;
	unsigned long to_add = 0;

	mm->def_flags &= VM_LOCKED_CLEAR_MASK;
	if (flags & MCL_FUTURE) {
		mm->def_flags |= VM_LOCKED;
		if (flags & MCL_ONFAULT)
			mm->def_flags |= VM_LOCKONFAULT;
		if (!(flags & MCL_CURRENT))
			return 0;
	}
	if (flags & MCL_CURRENT) {
		to_add |= VM_LOCKED;
		if (flags & MCL_ONFAULT)
			to_add |= VM_LOCKONFAULT;
	}
	for (vma = mm->mmap; vma; vma = prev->vm_next) {
		unsigned long newflags = (vma->vm_flags & VM_LOCKED_CLEAR_MASK) | to_add;

		/* Errors are ignored: each VMA is done as far as it can be. */
		mlock_fixup(vma, &prev, vma->vm_start, vma->vm_end, newflags);
		cond_resched();
	}
	return 0;
}

extern "C" {

long sys_mlock(unsigned long start, size_t len)
{
	return do_mlock(start, len, VM_LOCKED);
}

long sys_mlock2(unsigned long start, size_t len, int flags)
{
	unsigned long vm_flags = VM_LOCKED;

	if (flags & ~MLOCK_ONFAULT)
		return -EINVAL;
	if (flags & MLOCK_ONFAULT)
		vm_flags |= VM_LOCKONFAULT;
	return do_mlock(start, len, vm_flags);
}

long sys_munlock(unsigned long start, size_t len)
{
	struct mm_struct *mm = current->mm;
	int ret;

	len = PAGE_ALIGN(len + (offset_in_page(start)));
	start &= PAGE_MASK;
	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	ret = apply_vma_lock_flags(start, len, 0);
	up_write(&mm->mmap_sem);
	return ret;
}

long sys_mlockall(int flags)
{
	struct mm_struct *mm = current->mm;
	unsigned long lock_limit;
	int ret;

	/*
	 * MCL_ONFAULT qualifies a lock request; alone it would unlock
	 * everything while reporting success, so it is refused.
	 */
	if (!flags || (flags & ~(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT)) ||
	    flags == MCL_ONFAULT)
		return -EINVAL;
	if (!can_do_mlock())
		return -EPERM;
	lock_limit = rlimit(RLIMIT_MEMLOCK) >> PAGE_SHIFT;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	ret = -ENOMEM;
	if (!(flags & MCL_CURRENT) || (mm->total_vm <= lock_limit) || has_ipc_lock())
		ret = apply_mlockall_flags(flags);
	up_write(&mm->mmap_sem);
	if (!ret && (flags & MCL_CURRENT))
		__mm_populate(0, TASK_SIZE, 1);
	return ret;
}

long sys_munlockall(void)
{
	struct mm_struct *mm = current->mm;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	apply_mlockall_flags(0);
	up_write(&mm->mmap_sem);
	return 0;
}

/* Serialises every user's locked_shm. */
static DEFINE_SPINLOCK(shmlock_user_lock);

int user_shm_lock(size_t size, struct user_struct *user)
{
	unsigned long lock_limit, locked;
	int allowed = 0;

	locked = (size + PAGE_SIZE - 1) >> PAGE_SHIFT;
	lock_limit = rlimit(RLIMIT_MEMLOCK);
	if (lock_limit == RLIM_INFINITY)
		allowed = 1;
	lock_limit >>= PAGE_SHIFT;
	nv::guard<spinlock_t> g(&shmlock_user_lock);
	if (!allowed && locked + user->locked_shm > lock_limit && !has_ipc_lock())
		return 0;
	get_uid(user);
	user->locked_shm += locked;
	return 1;
}

void user_shm_unlock(size_t size, struct user_struct *user)
{
	{
		nv::guard<spinlock_t> g(&shmlock_user_lock);
		user->locked_shm -= (size + PAGE_SIZE - 1) >> PAGE_SHIFT;
	}
	free_uid(user);
}

} /* extern "C" */
