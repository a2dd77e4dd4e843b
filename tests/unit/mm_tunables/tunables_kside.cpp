// Kernel-side glue of the tunables tests: the pageset and counter
// read-outs, and the kernel variables the tests reach by name.
#include <norva/bug.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/percpu.h>
#include <norva/string.h>
#include <norva/vmstat.h>

#include "../../../mm/internal.h"

extern "C" {
struct zone *fx_zone(int z);

int tx_pcp_high(int z)
{
	return this_cpu_ptr(fx_zone(z)->pageset)->pcp.high;
}

int tx_pcp_batch(int z)
{
	return this_cpu_ptr(fx_zone(z)->pageset)->pcp.batch;
}

void tx_set_free_pages(long n)
{
	atomic_long_set(&vm_zone_stat[NR_FREE_PAGES], n);
}

void tx_committed_reset(void)
{
	percpu_counter_set(&vm_committed_as, 0);
}

long long tx_committed(void)
{
	return percpu_counter_sum(&vm_committed_as);
}

int *tx_overcommit_memory(void) { return &sysctl_overcommit_memory; }
int *tx_overcommit_ratio(void) { return &sysctl_overcommit_ratio; }
unsigned long *tx_overcommit_kbytes(void) { return &sysctl_overcommit_kbytes; }
unsigned long *tx_user_reserve(void) { return &sysctl_user_reserve_kbytes; }
unsigned long *tx_admin_reserve(void) { return &sysctl_admin_reserve_kbytes; }
int *tx_stat_interval(void) { return &sysctl_stat_interval; }
int *tx_user_min_free_kbytes(void) { return &user_min_free_kbytes; }
int *tx_watermark_scale_factor(void) { return &watermark_scale_factor; }
int *tx_percpu_pagelist_fraction(void) { return &percpu_pagelist_fraction; }
}

/* The tests run on one thread: a mutex is never contended, nobody is woken. */
extern "C" int wake_up_process(struct task_struct *p)
{
	BUG();
}
