// SPDX-License-Identifier: GPL-2.0
/* The page lock's sleeping side, on the wait queue of the PG_locked bit. */
#include <norva/export.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/sched.h>
#include <norva/wait_bit.h>

extern "C" {

void __lock_page(struct page *page)
{
	struct page *head = compound_head(page);

	out_of_line_wait_on_bit_lock(&head->flags, PG_locked, bit_wait_io, TASK_UNINTERRUPTIBLE);
}
EXPORT_SYMBOL(__lock_page);

void unlock_page(struct page *page)
{
	struct page *head = compound_head(page);

	clear_bit_unlock(PG_locked, &head->flags);
	smp_mb__after_atomic();
	wake_up_bit(&head->flags, PG_locked);
}
EXPORT_SYMBOL(unlock_page);

} /* extern "C" */
