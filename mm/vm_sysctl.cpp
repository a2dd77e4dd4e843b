// SPDX-License-Identifier: GPL-2.0
/*
 * The vm tunables (/proc/sys/vm) of the allocators: watermarks, lowmem
 * reserves and per-CPU list sizes with their handlers, the statistics
 * refresh interval, and the overcommit policy and reserves.
 */
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/mutex.h>
#include <norva/percpu.h>
#include <norva/sysctl.h>
#include <norva/vmstat.h>

#include "internal.h"

extern "C" {

int overcommit_ratio_handler(struct ctl_table *table, int write, void __user *buffer,
			     size_t *lenp, loff_t *ppos);
int overcommit_kbytes_handler(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos);

static int zero;
static int one = 1;
static int two = 2;
static int one_thousand = 1000;

int min_free_kbytes_sysctl_handler(struct ctl_table *table, int write, void __user *buffer,
				   size_t *lenp, loff_t *ppos)
{
	int rc = proc_dointvec_minmax(table, write, buffer, lenp, ppos);

	if (rc)
		return rc;
	if (write) {
		user_min_free_kbytes = min_free_kbytes;
		setup_per_zone_wmarks();
	}
	return 0;
}

int watermark_scale_factor_sysctl_handler(struct ctl_table *table, int write,
					  void __user *buffer, size_t *lenp, loff_t *ppos)
{
	int rc = proc_dointvec_minmax(table, write, buffer, lenp, ppos);

	if (rc)
		return rc;
	if (write)
		setup_per_zone_wmarks();
	return 0;
}

/*
 * The reserves are recomputed after every access, read or write (a ratio
 * below 1 is stored as 0 there); a refused write reports its error.
 */
int lowmem_reserve_ratio_sysctl_handler(struct ctl_table *table, int write,
					void __user *buffer, size_t *lenp, loff_t *ppos)
{
	int rc = proc_dointvec_minmax(table, write, buffer, lenp, ppos);

	setup_per_zone_lowmem_reserve();
	return rc;
}

/* New high and batch for every possible CPU of the zone; pcp_batch_high_lock held. */
static void zone_set_pageset_high_and_batch(struct zone *zone)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		pageset_set_high_and_batch(zone, per_cpu_ptr(zone->pageset, cpu));
}

/* 0 (off) or a fraction of 8 or more; 1 to 7 would make the lists too long. */
int percpu_pagelist_fraction_sysctl_handler(struct ctl_table *table, int write,
					    void __user *buffer, size_t *lenp, loff_t *ppos)
{
	struct zone *zone;
	int old_percpu_pagelist_fraction;
	int ret;

	mutex_lock(&pcp_batch_high_lock);
	old_percpu_pagelist_fraction = percpu_pagelist_fraction;

	ret = proc_dointvec_minmax(table, write, buffer, lenp, ppos);
	if (!write || ret < 0)
		goto out;

	if (percpu_pagelist_fraction && percpu_pagelist_fraction < 8) {
		percpu_pagelist_fraction = old_percpu_pagelist_fraction;
		ret = -EINVAL;
		goto out;
	}

	if (percpu_pagelist_fraction == old_percpu_pagelist_fraction)
		goto out;

	for_each_populated_zone(zone)
		zone_set_pageset_high_and_batch(zone);
out:
	mutex_unlock(&pcp_batch_high_lock);
	return ret;
}

static struct ctl_table vm_table[] = {
	{
		.procname = "overcommit_memory",
		.data = &sysctl_overcommit_memory,
		.maxlen = sizeof(sysctl_overcommit_memory),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
		.extra2 = &two,
	},
	{
		.procname = "overcommit_ratio",
		.data = &sysctl_overcommit_ratio,
		.maxlen = sizeof(sysctl_overcommit_ratio),
		.mode = 0644,
		.proc_handler = overcommit_ratio_handler,
	},
	{
		.procname = "overcommit_kbytes",
		.data = &sysctl_overcommit_kbytes,
		.maxlen = sizeof(sysctl_overcommit_kbytes),
		.mode = 0644,
		.proc_handler = overcommit_kbytes_handler,
	},
	{
		.procname = "stat_interval",
		.data = &sysctl_stat_interval,
		.maxlen = sizeof(sysctl_stat_interval),
		.mode = 0644,
		.proc_handler = proc_dointvec_jiffies,
	},
	{
		.procname = "min_free_kbytes",
		.data = &min_free_kbytes,
		.maxlen = sizeof(min_free_kbytes),
		.mode = 0644,
		.proc_handler = min_free_kbytes_sysctl_handler,
		.extra1 = &zero,
	},
	{
		.procname = "watermark_scale_factor",
		.data = &watermark_scale_factor,
		.maxlen = sizeof(watermark_scale_factor),
		.mode = 0644,
		.proc_handler = watermark_scale_factor_sysctl_handler,
		.extra1 = &one,
		.extra2 = &one_thousand,
	},
	{
		.procname = "lowmem_reserve_ratio",
		.data = &sysctl_lowmem_reserve_ratio,
		.maxlen = sizeof(sysctl_lowmem_reserve_ratio),
		.mode = 0644,
		.proc_handler = lowmem_reserve_ratio_sysctl_handler,
	},
	{
		.procname = "percpu_pagelist_fraction",
		.data = &percpu_pagelist_fraction,
		.maxlen = sizeof(percpu_pagelist_fraction),
		.mode = 0644,
		.proc_handler = percpu_pagelist_fraction_sysctl_handler,
		.extra1 = &zero,
	},
	{
		.procname = "user_reserve_kbytes",
		.data = &sysctl_user_reserve_kbytes,
		.maxlen = sizeof(sysctl_user_reserve_kbytes),
		.mode = 0644,
		.proc_handler = proc_doulongvec_minmax,
	},
	{
		.procname = "admin_reserve_kbytes",
		.data = &sysctl_admin_reserve_kbytes,
		.maxlen = sizeof(sysctl_admin_reserve_kbytes),
		.mode = 0644,
		.proc_handler = proc_doulongvec_minmax,
	},
	{}
};

static struct ctl_table_header *vm_sysctl_header;

int __init vm_sysctl_init(void)
{
	vm_sysctl_header = register_sysctl("vm", vm_table);
	return vm_sysctl_header ? 0 : -ENOMEM;
}
core_initcall(vm_sysctl_init);

} /* extern "C" */
