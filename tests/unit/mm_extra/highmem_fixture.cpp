// Neighbours of the kmap code in a host test: the permanent range's page
// table, the processor's entry writer, TLB flushes and fixed-map writes
// (recorded), and a one-task scheduler whose schedule() runs a hook that
// stands for the other tasks.
#include <norva/highmem.h>
#include <norva/errno.h>
#include <norva/list.h>
#include <norva/mm.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/wait.h>
#include <asm/fixmap.h>
#include <asm/proc-fns.h>

static struct task_struct fx_task;

extern "C" {
pte_t fx_pkmap_ptes[LAST_PKMAP];
pte_t *pkmap_page_table = fx_pkmap_ptes;
pgprot_t pgprot_kernel = 0xf1f;

static void fx_set_pte_ext(pte_t *ptep, pte_t pte, unsigned int ext)
{
	*ptep = pte;
}
struct processor processor = {.set_pte_ext = fx_set_pte_ext};

/* TLB flushes of kernel ranges, the last one's bounds. */
int fx_tlb_flushes;
unsigned long fx_tlb_start, fx_tlb_end;
void flush_tlb_kernel_range(unsigned long start, unsigned long end)
{
	fx_tlb_flushes++;
	fx_tlb_start = start;
	fx_tlb_end = end;
}

/* Fixed-map writes: the last slot, frame address and protection. */
int fx_fixmap_writes;
unsigned int fx_fixmap_idx;
phys_addr_t fx_fixmap_phys;
pgprot_t fx_fixmap_prot;
void __set_fixmap(enum fixed_addresses idx, phys_addr_t phys, pgprot_t prot)
{
	fx_fixmap_writes++;
	fx_fixmap_idx = idx;
	fx_fixmap_phys = phys;
	fx_fixmap_prot = prot;
}

struct task_struct *get_current(void)
{
	return &fx_task;
}

int _cond_resched(void)
{
	return 0;
}

/* What the other tasks do while this one sleeps. */
void (*fx_schedule_hook)(void);
int fx_schedules, fx_wakeups;
long fx_state_at_schedule;
void schedule(void)
{
	fx_schedules++;
	fx_state_at_schedule = fx_task.state;
	if (fx_schedule_hook)
		fx_schedule_hook();
	fx_task.state = TASK_RUNNING;
}

int default_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int flags, void *key)
{
	return 1;
}

void add_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry)
{
	list_add(&wq_entry->entry, &wq_head->head);
}

void remove_wait_queue(struct wait_queue_head *wq_head, struct wait_queue_entry *wq_entry)
{
	list_del(&wq_entry->entry);
}

/* Wakes one waiter of the only task; counted. */
void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr, void *key)
{
	if (!list_empty(&wq_head->head) && mode == TASK_NORMAL && nr == 1)
		fx_wakeups++;
}

void fx_highmem_reset(void)
{
	fx_task.state = TASK_RUNNING;
	fx_task.pagefault_disabled = 0;
	init_thread_union.thread_info.task = &fx_task;
	init_thread_union.thread_info.preempt_count = 0;
	fx_tlb_flushes = fx_fixmap_writes = fx_schedules = fx_wakeups = 0;
	fx_schedule_hook = NULL;
}

int fx_pagefault_disabled(void)
{
	return fx_task.pagefault_disabled;
}

void fx_set_preempt_count(int pc)
{
	init_thread_union.thread_info.preempt_count = pc;
}

unsigned long fx_pkmap_pte_pfn(unsigned int slot)
{
	return pte_pfn(fx_pkmap_ptes[slot]);
}

unsigned long long fx_pkmap_pte(unsigned int slot)
{
	return fx_pkmap_ptes[slot];
}

unsigned long fx_page_to_pfn(struct page *page)
{
	return page_to_pfn(page);
}

void fx_set_free_pages(int z, long n)
{
	atomic_long_set(&contig_page_data.node_zones[z].vm_stat[NR_FREE_PAGES], n);
}
} /* extern "C" */

/*
 * Kernel page tables for the attribute tests, in pages of the fixture's
 * linear map (which the test maps as host memory): a directory whose
 * entries point at second-level tables, and last-level tables allocated
 * from a small pool on demand.
 */
extern "C" {
pgd_t swapper_pg_dir[PTRS_PER_PGD];
void *high_memory = (void *)0xC1000000UL; /* the fixture's 16 MiB */
bool fx_pte_alloc_fails;
int fx_pte_allocs;
static unsigned int fx_next_table_page = 4000;

static void *fx_table_page(void)
{
	void *p = pfn_to_kaddr(0x40000 + fx_next_table_page++);
	memset(p, 0, PAGE_SIZE);
	return p;
}

int __pte_alloc_kernel(pmd_t *pmd, unsigned long address)
{
	fx_pte_allocs++;
	if (fx_pte_alloc_fails)
		return -ENOMEM;
	*pmd = __pa(fx_table_page()) | PMD_TYPE_TABLE;
	return 0;
}

/* Fresh tables: second-level tables for the 3rd and 4th GiB, a last-level
 * table under the first module-area entry only. */
void fx_page_tables_reset(void)
{
	fx_next_table_page = 4000;
	fx_pte_allocs = 0;
	fx_pte_alloc_fails = false;
	memset(swapper_pg_dir, 0, sizeof(swapper_pg_dir));
	for (int i = 2; i < 4; i++)
		swapper_pg_dir[i] = __pa(fx_table_page()) | PMD_TYPE_TABLE;
	pmd_t *pmd = pmd_off_k(MODULES_VADDR);
	*pmd = __pa(fx_table_page()) | PMD_TYPE_TABLE;
	pmd = pmd_off_k(MODULES_VADDR + PMD_SIZE);
	*pmd = __pa(fx_table_page()) | PMD_TYPE_TABLE;
}

/* The entry of a mapped kernel address (its tables must exist). */
unsigned long long fx_kernel_pte(unsigned long addr)
{
	return *pte_offset_kernel(pmd_off_k(addr), addr);
}

void fx_set_kernel_pte(unsigned long addr, unsigned long long v)
{
	*pte_offset_kernel(pmd_off_k(addr), addr) = v;
}
} /* extern "C" */
