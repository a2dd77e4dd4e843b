// SPDX-License-Identifier: GPL-2.0
// Kernel-side glue of the diagnostics tests: the register dump, idle-code
// test, soft-lockup watchdog and busy-wait that the backtrace code calls,
// each recording that it ran; CPUs as host threads; the one node's zones.
#include <norva/mm.h>
#include <norva/mmzone.h>
#include <norva/nmi.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <asm/delay.h>
#include <asm/ptrace.h>

extern "C" {

struct pglist_data contig_page_data;
unsigned long totalcma_pages;
/* Unused here; the zone walks link beside the memory-map check that reads them. */
struct page *mem_map;
unsigned long __pv_phys_pfn_offset;

/* The test's idle code: [test_idle_start, test_idle_end). */
unsigned long test_idle_start, test_idle_end;
unsigned long test_udelay_us, test_watchdog_touches;

bool cpu_in_idle(unsigned long pc)
{
	return pc >= test_idle_start && pc < test_idle_end;
}

void show_regs(struct pt_regs *regs)
{
	printk("regs pc %08lx\n", regs->ARM_pc);
}

void dump_stack(void)
{
	printk("stack of cpu %d\n", smp_processor_id());
}

void touch_softlockup_watchdog(void)
{
	test_watchdog_touches++;
}

static void count_udelay(unsigned long us)
{
	test_udelay_us += us;
}

static void count_const_udelay(unsigned long xloops)
{
	test_udelay_us += (xloops + UDELAY_MULT - 1) / UDELAY_MULT;
}

struct arm_delay_ops arm_delay_ops = {
	.delay = nullptr, .const_udelay = count_const_udelay, .udelay = count_udelay,
};

/* Answers a backtrace request as the given CPU would from its interrupt. */
bool test_backtrace_as_cpu(int cpu, unsigned long pc, bool with_regs)
{
	struct thread_info ti = {};
	struct pt_regs regs = {};
	struct thread_info *saved = host_current_thread_info;
	bool ret;

	ti.cpu = cpu;
	regs.ARM_pc = pc;
	host_current_thread_info = &ti;
	ret = nmi_cpu_backtrace(with_regs ? &regs : NULL);
	host_current_thread_info = saved;
	return ret;
}

void test_trigger(const unsigned long *mask, bool exclude_self, void (*raise)(unsigned long *mask))
{
	cpumask_t m = {};

	m.bits[0] = mask[0];
	nmi_trigger_cpumask_backtrace(&m, exclude_self, (void (*)(cpumask_t *))raise);
}

/* Zone idx of the node: present and managed pages, free blocks per order. */
void test_zone(int idx, unsigned long present, unsigned long managed, const unsigned long *nr_free)
{
	struct zone *z = &contig_page_data.node_zones[idx];

	z->zone_pgdat = &contig_page_data;
	static const char *const names[MAX_NR_ZONES] = {"DMA", "Normal", "HighMem", "Movable"};

	z->name = names[idx];
	z->present_pages = present;
	z->managed_pages = managed;
	for (int o = 0; o < MAX_ORDER; o++)
		z->free_area[o].nr_free = nr_free ? nr_free[o] : 0;
}

int test_max_order(void)
{
	return MAX_ORDER;
}

} /* extern "C" */

/*
 * The module loader as text search meets it: each request is recorded,
 * and a request for "ts_modalgo" loads a module that registers "modalgo".
 */
#include <norva/err.h>
#include <norva/limits.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/textsearch.h>

extern "C" {

char test_requested[128];
int test_requests;

static struct ts_config *modalgo_init(const void *pattern, unsigned int len, gfp_t gfp, int flags)
{
	return alloc_ts_config(0, gfp);
}

static unsigned int modalgo_find(struct ts_config *conf, struct ts_state *state)
{
	return UINT_MAX;
}

static void *modalgo_pattern(struct ts_config *conf)
{
	return NULL;
}

static unsigned int modalgo_pattern_len(struct ts_config *conf)
{
	return 0;
}

static struct ts_ops modalgo_ops = {
	.name = "modalgo",
	.init = modalgo_init,
	.find = modalgo_find,
	.get_pattern = modalgo_pattern,
	.get_pattern_len = modalgo_pattern_len,
};

int __request_module(bool wait, const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	vsnprintf(test_requested, sizeof(test_requested), fmt, args);
	va_end(args);
	test_requests++;
	if (!strcmp(test_requested, "ts_modalgo"))
		return textsearch_register(&modalgo_ops);
	return -ENOENT;
}

/* 0 when algo was prepared (and released again), else the error. */
int test_ts_prepare(const char *algo, int flags)
{
	struct ts_config *conf = textsearch_prepare(algo, "x", 1, GFP_KERNEL, flags);

	if (IS_ERR(conf))
		return (int)PTR_ERR(conf);
	textsearch_destroy(conf);
	return 0;
}

void test_ts_unload(void)
{
	textsearch_unregister(&modalgo_ops);
}

} /* extern "C" */
