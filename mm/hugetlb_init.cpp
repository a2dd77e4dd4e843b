// SPDX-License-Identifier: GPL-2.0
/*
 * Start-up and administration of the huge-page pool: the boot options
 * "hugepages=" and "default_hugepagesz=", the one 2 MiB size state and its
 * boot-time pages, the fault-mutex table, the vm sysctls that resize the
 * pool and set its overcommit limit, and the pool's report lines.
 */
#include <norva/cmdline.h>
#include <norva/compiler.h>
#include <norva/cpumask.h>
#include <norva/guard.h>
#include <norva/hugetlb.h>
#include <norva/init.h>
#include <norva/log2.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string_helpers.h>
#include <norva/sysctl.h>

extern "C" {

int sysctl_hugetlb_shm_group;

} /* extern "C" */

static unsigned long default_hstate_max_huge_pages;
static unsigned long default_hstate_size;
static bool parsed_valid_hugepagesz = true;
static struct hstate *parsed_hstate;
static unsigned long *last_mhp;

#define DEFAULT_HUGE_PAGE_ORDER 9

static int __init hugetlb_nrpages_setup(char *s)
{
	unsigned long *mhp;

	if (!parsed_valid_hugepagesz) {
		pr_warn("hugepages = %s preceded by an unsupported hugepagesz, ignoring\n", s);
		parsed_valid_hugepagesz = true;
		return 1;
	}
	if (!hugetlb_max_hstate)
		mhp = &default_hstate_max_huge_pages;
	else
		mhp = &parsed_hstate->max_huge_pages;
	if (mhp == last_mhp) {
		pr_warn("hugepages= specified twice without interleaving hugepagesz=, ignoring\n");
		return 1;
	}
	if (sscanf(s, "%lu", mhp) <= 0)
		*mhp = 0;
	last_mhp = mhp;
	return 1;
}
__setup("hugepages=", hugetlb_nrpages_setup);

static int __init hugetlb_default_setup(char *s)
{
	default_hstate_size = (unsigned long)memparse(s, &s);
	return 1;
}
__setup("default_hugepagesz=", hugetlb_default_setup);

static void __init hugetlb_add_hstate(unsigned int order)
{
	struct hstate *h;

	if (size_to_hstate(PAGE_SIZE << order)) {
		pr_warn("hugepagesz= specified twice, ignoring\n");
		return;
	}
	BUG_ON(hugetlb_max_hstate >= HUGE_MAX_HSTATE);
	BUG_ON(order == 0);
	h = &hstates[hugetlb_max_hstate++];
	h->order = order;
	h->mask = ~((1UL << (order + PAGE_SHIFT)) - 1);
	h->nr_huge_pages = 0;
	h->free_huge_pages = 0;
	for (int i = 0; i < MAX_NUMNODES; ++i)
		INIT_LIST_HEAD(&h->hugepage_freelists[i]);
	INIT_LIST_HEAD(&h->hugepage_activelist);
	h->next_nid_to_alloc = 0;
	h->next_nid_to_free = 0;
	snprintf(h->name, HSTATE_NAME_LEN, "hugepages-%lukB", huge_page_size(h) / 1024);
	parsed_hstate = h;
}

static void __init hugetlb_hstate_alloc_pages(struct hstate *h)
{
	unsigned long i;

	for (i = 0; i < h->max_huge_pages; ++i) {
		if (!alloc_pool_huge_page(h, NULL))
			break;
		cond_resched();
	}
	if (i < h->max_huge_pages) {
		char buf[32];

		string_get_size(huge_page_size(h), 1, STRING_UNITS_2, buf, 32);
		pr_warn("HugeTLB: allocating %lu of page size %s failed.  Only allocated %lu hugepages.\n",
			h->max_huge_pages, buf, i);
		h->max_huge_pages = i;
	}
}

static struct ctl_table hugetlb_table[] = {
	{
		/* The handler reads and resizes the default pool itself. */
		.procname = "nr_hugepages",
		.maxlen = sizeof(unsigned long),
		.mode = 0644,
		.proc_handler = hugetlb_sysctl_handler,
	},
	{
		.procname = "nr_overcommit_hugepages",
		.maxlen = sizeof(unsigned long),
		.mode = 0644,
		.proc_handler = hugetlb_overcommit_handler,
	},
	{
		.procname = "hugetlb_shm_group",
		.data = &sysctl_hugetlb_shm_group,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{}
};

static struct ctl_table_header *hugetlb_sysctl_header;

static int __init hugetlb_init(void)
{
	if (!size_to_hstate(default_hstate_size)) {
		if (default_hstate_size != 0)
			pr_err("HugeTLB: unsupported default_hugepagesz %lu. Reverting to %lu\n",
			       default_hstate_size, PAGE_SIZE << DEFAULT_HUGE_PAGE_ORDER);
		default_hstate_size = PAGE_SIZE << DEFAULT_HUGE_PAGE_ORDER;
		if (!size_to_hstate(default_hstate_size))
			hugetlb_add_hstate(DEFAULT_HUGE_PAGE_ORDER);
	}
	default_hstate_idx = (unsigned int)hstate_index(size_to_hstate(default_hstate_size));
	if (default_hstate_max_huge_pages && !default_hstate()->max_huge_pages)
		default_hstate()->max_huge_pages = default_hstate_max_huge_pages;

	for (int i = 0; i < hugetlb_max_hstate; i++) {
		struct hstate *h = &hstates[i];

		if (minimum_order > huge_page_order(h))
			minimum_order = huge_page_order(h);
		if (!hstate_is_gigantic(h))
			hugetlb_hstate_alloc_pages(h);
	}
	for (int i = 0; i < hugetlb_max_hstate; i++) {
		struct hstate *h = &hstates[i];
		char buf[32];

		string_get_size(huge_page_size(h), 1, STRING_UNITS_2, buf, 32);
		pr_info("HugeTLB registered %s page size, pre-allocated %ld pages\n", buf,
			(long)h->free_huge_pages);
	}
	/* /sys/kernel/mm/hugepages waits for the kernel's sysfs directory, not built yet. */
	hugetlb_sysctl_header = register_sysctl("vm", hugetlb_table);

	num_fault_mutexes = (int)roundup_pow_of_two(8 * num_possible_cpus());
	hugetlb_fault_mutex_table =
		(struct mutex *)kmalloc_array((size_t)num_fault_mutexes, sizeof(struct mutex),
					      GFP_KERNEL);
	BUG_ON(!hugetlb_fault_mutex_table);
	for (int i = 0; i < num_fault_mutexes; i++)
		mutex_init(&hugetlb_fault_mutex_table[i]);
	return hugetlb_sysctl_header ? 0 : -ENOMEM;
}
subsys_initcall(hugetlb_init);

/* ---- The vm sysctls ------------------------------------------------ */

/* Reads or writes one unsigned long of the default pool through a copy of the table entry. */
static int hugetlb_ulong_sysctl(struct ctl_table *table, int write, void __user *buffer,
				size_t *length, loff_t *ppos, unsigned long *val)
{
	struct ctl_table t = *table;

	t.data = val;
	t.maxlen = sizeof(unsigned long);
	return proc_doulongvec_minmax(&t, write, buffer, length, ppos);
}

extern "C" {

int hugetlb_sysctl_handler(struct ctl_table *table, int write, void __user *buffer,
			   size_t *length, loff_t *ppos)
{
	struct hstate *h = default_hstate();
	unsigned long tmp = h->max_huge_pages;
	int ret;

	if (!hugetlb_max_hstate)
		return -EOPNOTSUPP;
	ret = hugetlb_ulong_sysctl(table, write, buffer, length, ppos, &tmp);
	if (ret || !write)
		return ret;
	if (hstate_is_gigantic(h))
		return -EINVAL;
	h->max_huge_pages = set_max_huge_pages(h, tmp, NULL);
	return 0;
}

int hugetlb_overcommit_handler(struct ctl_table *table, int write, void __user *buffer,
			       size_t *length, loff_t *ppos)
{
	struct hstate *h = default_hstate();
	unsigned long tmp;
	int ret;

	if (!hugetlb_max_hstate)
		return -EOPNOTSUPP;
	tmp = h->nr_overcommit_huge_pages;
	if (write && hstate_is_gigantic(h))
		return -EINVAL;
	ret = hugetlb_ulong_sysctl(table, write, buffer, length, ppos, &tmp);
	if (ret || !write)
		return ret;
	nv::guard<spinlock_t> g(&hugetlb_lock);
	h->nr_overcommit_huge_pages = tmp;
	return 0;
}

/* ---- Reports ------------------------------------------------------- */

void hugetlb_report_meminfo(struct seq_file *m)
{
	unsigned long total = 0;

	if (!hugetlb_max_hstate)
		return;
	for (int i = 0; i < hugetlb_max_hstate; i++) {
		struct hstate *h = &hstates[i];
		unsigned long count = h->nr_huge_pages;

		total += (PAGE_SIZE << huge_page_order(h)) * count;
		if (h == default_hstate())
			seq_printf(m,
				   "HugePages_Total:   %5lu\n"
				   "HugePages_Free:    %5lu\n"
				   "HugePages_Rsvd:    %5lu\n"
				   "HugePages_Surp:    %5lu\n"
				   "Hugepagesize:   %8lu kB\n",
				   count, h->free_huge_pages, h->resv_huge_pages,
				   h->surplus_huge_pages, (PAGE_SIZE << huge_page_order(h)) / 1024);
	}
	seq_printf(m, "Hugetlb:        %8lu kB\n", total / 1024);
}

int hugetlb_report_node_meminfo(int nid, char *buf)
{
	struct hstate *h = default_hstate();

	if (!hugetlb_max_hstate)
		return 0;
	return sprintf(buf,
		       "Node %d HugePages_Total: %5u\n"
		       "Node %d HugePages_Free:  %5u\n"
		       "Node %d HugePages_Surp:  %5u\n",
		       nid, h->nr_huge_pages_node[nid], nid, h->free_huge_pages_node[nid], nid,
		       h->surplus_huge_pages_node[nid]);
}

void hugetlb_show_meminfo(void)
{
	for (int nid = 0; nid < MAX_NUMNODES; nid++)
		for (int i = 0; i < hugetlb_max_hstate; i++) {
			struct hstate *h = &hstates[i];

			pr_info("Node %d hugepages_total=%u hugepages_free=%u hugepages_surp=%u hugepages_size=%lukB\n",
				nid, h->nr_huge_pages_node[nid], h->free_huge_pages_node[nid],
				h->surplus_huge_pages_node[nid],
				1UL << (huge_page_order(h) + PAGE_SHIFT - 10));
		}
}

void hugetlb_report_usage(struct seq_file *m, struct mm_struct *mm)
{
	seq_printf(m, "HugetlbPages:\t%8lu kB\n",
		   (unsigned long)atomic_long_read(&mm->hugetlb_usage) << (PAGE_SHIFT - 10));
}

} /* extern "C" */
