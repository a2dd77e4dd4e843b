// SPDX-License-Identifier: GPL-2.0
/*
 * The node behind working-set detection: its clock, a settable size of
 * the active file list, and the refault and activation counters.
 */
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/vmstat.h>
#include <norva/workingset.h>

struct pglist_data contig_page_data;
unsigned long totalram_pages;

static unsigned long active_file;
static long refaults, activations;

extern "C" {

unsigned long node_page_state(struct pglist_data *pgdat, enum node_stat_item item)
{
	return item == NR_ACTIVE_FILE ? active_file : 0;
}

void __mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta)
{
	if (item == WORKINGSET_REFAULT)
		refaults += delta;
	else if (item == WORKINGSET_ACTIVATE)
		activations += delta;
}

/* Memory of ram_pages pages, a clock at clock and an active list of active pages. */
void workingset_test_node(unsigned long ram_pages, unsigned long clock, unsigned long active)
{
	totalram_pages = ram_pages;
	workingset_init();
	atomic_long_set(&contig_page_data.lruvec.inactive_age, (long)clock);
	active_file = active;
	refaults = activations = 0;
}

unsigned int workingset_test_bucket_order(void) { return workingset_bucket_order; }

unsigned long workingset_test_evict(void)
{
	static struct page page;

	return (unsigned long)workingset_eviction(nullptr, &page);
}

/* The clock ticks n times (activations of file pages). */
void workingset_test_tick(unsigned long n)
{
	static struct page page;

	while (n--)
		workingset_activation(&page);
}

bool workingset_test_refault(unsigned long shadow) { return workingset_refault((void *)shadow); }

unsigned long workingset_test_clock(void)
{
	return (unsigned long)atomic_long_read(&contig_page_data.lruvec.inactive_age);
}

void workingset_test_counts(long *refault, long *activate)
{
	*refault = refaults;
	*activate = activations;
}

} /* extern "C" */
