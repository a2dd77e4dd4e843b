// SPDX-License-Identifier: GPL-2.0
/*
 * The page lock's sleeping side and the other page-bit waits (locked,
 * writeback), on the wait queues of the page's flag word.
 */
#include <norva/export.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/writeback.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/wait_bit.h>

extern "C" {

void __lock_page(struct page *page)
{
	struct page *head = compound_head(page);

	out_of_line_wait_on_bit_lock(&head->flags, PG_locked, bit_wait_io, TASK_UNINTERRUPTIBLE);
}
EXPORT_SYMBOL(__lock_page);

/* 0 with the lock held, or -EINTR for a fatal signal. */
int __lock_page_killable(struct page *page)
{
	struct page *head = compound_head(page);

	return out_of_line_wait_on_bit_lock(&head->flags, PG_locked, bit_wait_io, TASK_KILLABLE);
}
EXPORT_SYMBOL_GPL(__lock_page_killable);

void unlock_page(struct page *page)
{
	struct page *head = compound_head(page);

	clear_bit_unlock(PG_locked, &head->flags);
	smp_mb__after_atomic();
	wake_up_bit(&head->flags, PG_locked);
}
EXPORT_SYMBOL(unlock_page);

void wait_on_page_bit(struct page *page, int bit_nr)
{
	out_of_line_wait_on_bit(&page->flags, bit_nr, bit_wait_io, TASK_UNINTERRUPTIBLE);
}
EXPORT_SYMBOL(wait_on_page_bit);

int wait_on_page_bit_killable(struct page *page, int bit_nr)
{
	return out_of_line_wait_on_bit(&page->flags, bit_nr, bit_wait_io, TASK_KILLABLE);
}

/*
 * For a fault holding mmap_sem for reading: 1 with the page locked, or 0
 * when the fault should be retried (mmap_sem released unless the fault
 * asked not to wait).
 */
int __lock_page_or_retry(struct page *page, struct mm_struct *mm, unsigned int flags)
	__no_thread_safety_analysis /* drops the caller's mmap_sem on some paths only */
{
	if (flags & FAULT_FLAG_ALLOW_RETRY) {
		if (flags & FAULT_FLAG_RETRY_NOWAIT)
			return 0;
		up_read(&mm->mmap_sem);
		if (flags & FAULT_FLAG_KILLABLE)
			wait_on_page_locked_killable(page);
		else
			wait_on_page_locked(page);
		return 0;
	}
	if (flags & FAULT_FLAG_KILLABLE) {
		if (__lock_page_killable(page)) {
			up_read(&mm->mmap_sem);
			return 0;
		}
		return 1;
	}
	__lock_page(page);
	return 1;
}

void end_page_writeback(struct page *page)
{
	/* Reclaim asked for this page: it goes back to the LRU tail on its own. */
	TestClearPageReclaim(page);
	BUG_ON(!test_clear_page_writeback(page));
	smp_mb__after_atomic();
	wake_up_bit(&page->flags, PG_writeback);
}
EXPORT_SYMBOL(end_page_writeback);

void page_endio(struct page *page, bool is_write, int err)
{
	if (!is_write) {
		if (!err) {
			smp_wmb();
			SetPageUptodate(page);
		} else {
			ClearPageUptodate(page);
			SetPageError(page);
		}
		unlock_page(page);
		return;
	}
	if (err) {
		struct address_space *mapping;

		SetPageError(page);
		mapping = page_mapping(page);
		if (mapping)
			mapping_set_error(mapping, err);
	}
	end_page_writeback(page);
}
EXPORT_SYMBOL_GPL(page_endio);

} /* extern "C" */
