// SPDX-License-Identifier: GPL-2.0
/*
 * The permanent-kmap pool and the addresses of high pages.
 *
 * pkmap_count[n] of slot n: 0 free (unmapped, TLB clean); 1 mapped but
 * unused (entry and TLB may be stale until the next flush; the same page
 * can take it back); n >= 2 mapped and held n - 1 times. Unused slots are
 * cleared in batches, when the search for a free slot wraps round or on
 * request, with one TLB flush of the whole range.
 *
 * Mapped high pages are found through a 128-bucket hash of their
 * descriptor address; record n of page_address_maps describes slot n.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/highmem.h>
#include <norva/init.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/vmstat.h>
#include <norva/wait.h>
#include <asm/pgtable_kernel.h>

extern "C" {

static int pkmap_count[LAST_PKMAP];
static unsigned int last_pkmap_nr;
static DEFINE_SPINLOCK(kmap_lock);
static DECLARE_WAIT_QUEUE_HEAD(pkmap_map_wait);

/* One mapped high page: which page and where. */
struct page_address_map {
	struct page *page;
	void *virtual_;
	struct list_head list;
};

static struct page_address_map page_address_maps[LAST_PKMAP];

#define PA_HASH_ORDER 7

/* A bucket of mapped pages, on its own cache line. */
static struct page_address_slot {
	struct list_head lh;
	spinlock_t lock;
} __aligned(64) page_address_htable[1 << PA_HASH_ORDER];

/* The top 7 bits of the descriptor address times the 32-bit golden ratio. */
static struct page_address_slot *page_slot(const struct page *page)
{
	u32 hash = (u32)(unsigned long)page * 0x61C88647u;

	return &page_address_htable[hash >> (32 - PA_HASH_ORDER)];
}

void *page_address(const struct page *page)
{
	if (!PageHighMem(page))
		return lowmem_page_address(page);

	struct page_address_slot *pas = page_slot(page);
	void *ret = NULL;
	unsigned long flags;

	spin_lock_irqsave(&pas->lock, flags);
	struct page_address_map *pam;
	list_for_each_entry(pam, &pas->lh, list) {
		if (pam->page == page) {
			ret = pam->virtual_;
			break;
		}
	}
	spin_unlock_irqrestore(&pas->lock, flags);
	return ret;
}
EXPORT_SYMBOL(page_address);

void set_page_address(struct page *page, void *virtual_)
{
	BUG_ON(!PageHighMem(page));

	struct page_address_slot *pas = page_slot(page);
	unsigned long flags;

	if (virtual_) {
		struct page_address_map *pam = &page_address_maps[PKMAP_NR(virtual_)];

		pam->page = page;
		pam->virtual_ = virtual_;
		spin_lock_irqsave(&pas->lock, flags);
		list_add_tail(&pam->list, &pas->lh);
		spin_unlock_irqrestore(&pas->lock, flags);
	} else {
		struct page_address_map *pam;

		spin_lock_irqsave(&pas->lock, flags);
		list_for_each_entry(pam, &pas->lh, list) {
			if (pam->page == page) {
				list_del(&pam->list);
				break;
			}
		}
		spin_unlock_irqrestore(&pas->lock, flags);
	}
}

void __init page_address_init(void)
{
	for (unsigned int i = 0; i < ARRAY_SIZE(page_address_htable); i++) {
		INIT_LIST_HEAD(&page_address_htable[i].lh);
		spin_lock_init(&page_address_htable[i].lock);
	}
}

/* Clears every unused slot; one TLB flush of the range when any was. */
static void flush_all_zero_pkmaps(void) __requires(kmap_lock)
{
	bool need_flush = false;

	flush_cache_kmaps();
	for (int i = 0; i < LAST_PKMAP; i++) {
		if (pkmap_count[i] != 1)
			continue;
		pkmap_count[i] = 0;

		pte_t *ptep = &pkmap_page_table[i];
		BUG_ON(pte_none(*ptep));
		struct page *page = pfn_to_page(pte_pfn(*ptep));
		pte_clear(NULL, PKMAP_ADDR(i), ptep);
		set_page_address(page, NULL);
		need_flush = true;
	}
	if (need_flush)
		flush_tlb_kernel_range(PKMAP_ADDR(0), PKMAP_ADDR(LAST_PKMAP));
}

void kmap_flush_unused(void)
{
	spin_lock(&kmap_lock);
	flush_all_zero_pkmaps();
	spin_unlock(&kmap_lock);
}

/* Finds a free slot and maps the page there; sleeps while all are held. */
static unsigned long map_new_virtual(struct page *page) __requires(kmap_lock)
{
	int count;

start:
	count = LAST_PKMAP;
	for (;;) {
		last_pkmap_nr = (last_pkmap_nr + 1) & LAST_PKMAP_MASK;
		if (!last_pkmap_nr) {
			flush_all_zero_pkmaps();
			count = LAST_PKMAP;
		}
		if (!pkmap_count[last_pkmap_nr])
			break;
		if (--count)
			continue;

		/* Every slot is held: wait until a holder lets one go. */
		struct wait_queue_entry wait;
		init_waitqueue_entry(&wait, current);
		__set_current_state(TASK_UNINTERRUPTIBLE);
		add_wait_queue(&pkmap_map_wait, &wait);
		spin_unlock(&kmap_lock);
		schedule();
		remove_wait_queue(&pkmap_map_wait, &wait);
		spin_lock(&kmap_lock);

		/* Another task may have mapped this page meanwhile. */
		if (page_address(page))
			return (unsigned long)page_address(page);
		goto start;
	}

	unsigned long vaddr = PKMAP_ADDR(last_pkmap_nr);
	set_pte_ext(&pkmap_page_table[last_pkmap_nr], pfn_pte(page_to_pfn(page), kmap_prot), 0);
	pkmap_count[last_pkmap_nr] = 1;
	set_page_address(page, (void *)vaddr);
	return vaddr;
}

void *kmap_high(struct page *page)
{
	spin_lock(&kmap_lock);
	unsigned long vaddr = (unsigned long)page_address(page);
	if (!vaddr)
		vaddr = map_new_virtual(page);
	pkmap_count[PKMAP_NR(vaddr)]++;
	BUG_ON(pkmap_count[PKMAP_NR(vaddr)] < 2);
	spin_unlock(&kmap_lock);
	return (void *)vaddr;
}
EXPORT_SYMBOL(kmap_high);

void kunmap_high(struct page *page)
{
	bool need_wakeup = false;

	spin_lock(&kmap_lock);
	unsigned long vaddr = (unsigned long)page_address(page);
	BUG_ON(!vaddr);
	unsigned long nr = PKMAP_NR(vaddr);

	/* A count reaches 0 only through a flush: 0 here is an unbalanced unmap. */
	switch (--pkmap_count[nr]) {
	case 0:
		BUG();
	case 1:
		need_wakeup = waitqueue_active(&pkmap_map_wait);
		break;
	default:
		break;
	}
	spin_unlock(&kmap_lock);

	if (need_wakeup)
		wake_up(&pkmap_map_wait);
}
EXPORT_SYMBOL(kunmap_high);

struct page *kmap_to_page(void *vaddr)
{
	unsigned long addr = (unsigned long)vaddr;

	if (addr >= PKMAP_ADDR(0) && addr < PKMAP_ADDR(LAST_PKMAP)) {
		pte_t pte = pkmap_page_table[PKMAP_NR(addr)];

		return pfn_to_page(pte_pfn(pte));
	}
	return virt_to_page(vaddr);
}
EXPORT_SYMBOL(kmap_to_page);

unsigned int nr_free_highpages(void)
{
	unsigned int pages = 0;
	struct zone *zone;

	for_each_populated_zone(zone) {
		if (is_highmem(zone))
			pages += (unsigned int)zone_page_state(zone, NR_FREE_PAGES);
	}
	return pages;
}

} /* extern "C" */
