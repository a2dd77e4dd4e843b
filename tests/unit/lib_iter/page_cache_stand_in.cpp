// SPDX-License-Identifier: GPL-2.0
/*
 * The page-cache services the page-cache pipe buffers' confirm and steal
 * operations call (fs/splice.cpp). The pipe-iterator tests put arena pages
 * into pipes but never confirm or steal them: reaching one is a fault.
 */
#include <norva/bug.h>
#include <norva/mm.h>
#include <norva/pagemap.h>

extern "C" {

void __lock_page(struct page *page) { BUG(); }
void unlock_page(struct page *page) { BUG(); }
void wait_on_page_bit(struct page *page, int bit_nr) { BUG(); }
void delete_from_page_cache(struct page *page) { BUG(); }
bool page_mapped(struct page *page)
{
	BUG();
	return false;
}

} /* extern "C" */
