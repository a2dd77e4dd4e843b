// SPDX-License-Identifier: GPL-2.0
/*
 * Commit accounting and the overcommit policy (beside mm/util.cpp, whose
 * helpers do not need the VM counters): the committed-pages counter, the
 * check that admits a new charge, the never-overcommit limit, the
 * overcommit sysctl handlers and the boot values of the two reserves.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/hugetlb.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/sysctl.h>
#include <norva/vmstat.h>
#include <norva/swap.h>

extern "C" {

int sysctl_overcommit_memory = OVERCOMMIT_GUESS;
int sysctl_overcommit_ratio = 50;
unsigned long sysctl_overcommit_kbytes;
unsigned long sysctl_user_reserve_kbytes = 1UL << 17; /* 128 MiB */
unsigned long sysctl_admin_reserve_kbytes = 1UL << 13; /* 8 MiB */

/* Pages charged by private writable mappings; set up by mmap_init. */
struct percpu_counter vm_committed_as;

static unsigned long free_swap_pages(void)
{
	return (unsigned long)get_nr_swap_pages();
}

static unsigned long swap_pages_total(void)
{
	return total_swap_pages > 0 ? (unsigned long)total_swap_pages : 0;
}

static unsigned long huge_pool_pages(void)
{
	return hugetlb_total_pages();
}

void __init mmap_init(void)
{
	/* Every mapping charges it: there is no way on without it. */
	if (percpu_counter_init(&vm_committed_as, 0, GFP_KERNEL))
		panic("mmap_init: no memory for the committed-pages counter");
}

unsigned long vm_commit_limit(void)
{
	unsigned long allowed;

	if (sysctl_overcommit_kbytes)
		allowed = sysctl_overcommit_kbytes >> (PAGE_SHIFT - 10);
	else
		allowed = (totalram_pages - huge_pool_pages()) * (unsigned long)sysctl_overcommit_ratio /
			  100;
	return allowed + swap_pages_total();
}

unsigned long vm_memory_committed(void)
{
	return (unsigned long)percpu_counter_read_positive(&vm_committed_as);
}
EXPORT_SYMBOL_GPL(vm_memory_committed);

int __vm_enough_memory(struct mm_struct *mm, long pages, int cap_sys_admin)
{
	long allowed;

	vm_acct_memory(pages);

	if (sysctl_overcommit_memory == OVERCOMMIT_ALWAYS)
		return 0;

	if (sysctl_overcommit_memory == OVERCOMMIT_GUESS) {
		long free = (long)global_zone_page_state(NR_FREE_PAGES);

		/* Shared memory cannot be dropped: it is counted with swap. */
		free += (long)global_node_page_state(NR_FILE_PAGES);
		free -= (long)global_node_page_state(NR_SHMEM);
		free += (long)free_swap_pages();
		free += (long)global_node_page_state(NR_SLAB_RECLAIMABLE);
		free += (long)(global_node_page_state(NR_INDIRECTLY_RECLAIMABLE_BYTES) >> PAGE_SHIFT);

		if (free <= (long)totalreserve_pages)
			goto error;
		free -= (long)totalreserve_pages;
		if (!cap_sys_admin)
			free -= (long)(sysctl_admin_reserve_kbytes >> (PAGE_SHIFT - 10));
		if (free > pages)
			return 0;
		goto error;
	}

	allowed = (long)vm_commit_limit();
	if (!cap_sys_admin)
		allowed -= (long)(sysctl_admin_reserve_kbytes >> (PAGE_SHIFT - 10));
	/*
	 * A process is kept min(total_vm / 32, user reserve) short of the
	 * limit. Address spaces carry no size yet, so the whole user reserve
	 * is held back: never more admitted than the rule allows.
	 */
	if (mm)
		allowed -= (long)(sysctl_user_reserve_kbytes >> (PAGE_SHIFT - 10));
	if (percpu_counter_read_positive(&vm_committed_as) < (s64)allowed)
		return 0;
error:
	vm_unacct_memory(pages);
	return -ENOMEM;
}

int overcommit_ratio_handler(struct ctl_table *table, int write, void __user *buffer,
			     size_t *lenp, loff_t *ppos)
{
	int ret = proc_dointvec(table, write, buffer, lenp, ppos);

	if (ret == 0 && write)
		sysctl_overcommit_kbytes = 0;
	return ret;
}

int overcommit_kbytes_handler(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos)
{
	int ret = proc_doulongvec_minmax(table, write, buffer, lenp, ppos);

	if (ret == 0 && write)
		sysctl_overcommit_ratio = 0;
	return ret;
}

/* 1/32 of free memory in KiB, at most cap. */
static unsigned long reserve_from_free(unsigned long cap)
{
	unsigned long free_kbytes = global_zone_page_state(NR_FREE_PAGES) << (PAGE_SHIFT - 10);

	return min(free_kbytes / 32, cap);
}

int __init init_user_reserve(void)
{
	sysctl_user_reserve_kbytes = reserve_from_free(1UL << 17);
	return 0;
}
subsys_initcall(init_user_reserve);

int __init init_admin_reserve(void)
{
	sysctl_admin_reserve_kbytes = reserve_from_free(1UL << 13);
	return 0;
}
subsys_initcall(init_admin_reserve);

} /* extern "C" */
