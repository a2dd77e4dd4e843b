// SPDX-License-Identifier: GPL-2.0
/* /proc/meminfo: the memory counters in kibibytes, one labelled line each. */
#include <norva/hugetlb.h>
#include <norva/init.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/percpu.h>
#include <norva/percpu_counter.h>
#include <norva/proc_fs.h>
#include <norva/seq_file.h>
#include <norva/vmstat.h>
#include <uapi/norva/sysinfo.h>

#include <asm/pgtable.h>

static void show_val_kb(struct seq_file *m, const char *s, unsigned long num)
{
	seq_printf(m, "%s%8lu kB\n", s, num << (PAGE_SHIFT - 10));
}

static int meminfo_proc_show(struct seq_file *m, void *v)
{
	struct sysinfo i;
	unsigned long committed;
	long cached, available;
	unsigned long pages[NR_LRU_LISTS];
	int lru;

	si_meminfo(&i);
	/* No swap device exists: no swap space and no swap cache. */
	i.totalswap = 0;
	i.freeswap = 0;
	committed = percpu_counter_read_positive(&vm_committed_as);
	cached = (long)global_node_page_state(NR_FILE_PAGES) - (long)i.bufferram;
	if (cached < 0)
		cached = 0;
	for (lru = 0; lru < NR_LRU_LISTS; lru++)
		pages[lru] = global_node_page_state((enum node_stat_item)(NR_LRU_BASE + lru));
	available = si_mem_available();

	show_val_kb(m, "MemTotal:       ", i.totalram);
	show_val_kb(m, "MemFree:        ", i.freeram);
	show_val_kb(m, "MemAvailable:   ", available);
	show_val_kb(m, "Buffers:        ", i.bufferram);
	show_val_kb(m, "Cached:         ", cached);
	show_val_kb(m, "SwapCached:     ", 0);
	show_val_kb(m, "Active:         ", pages[LRU_ACTIVE_ANON] + pages[LRU_ACTIVE_FILE]);
	show_val_kb(m, "Inactive:       ", pages[LRU_INACTIVE_ANON] + pages[LRU_INACTIVE_FILE]);
	show_val_kb(m, "Active(anon):   ", pages[LRU_ACTIVE_ANON]);
	show_val_kb(m, "Inactive(anon): ", pages[LRU_INACTIVE_ANON]);
	show_val_kb(m, "Active(file):   ", pages[LRU_ACTIVE_FILE]);
	show_val_kb(m, "Inactive(file): ", pages[LRU_INACTIVE_FILE]);
	show_val_kb(m, "Unevictable:    ", pages[LRU_UNEVICTABLE]);
	show_val_kb(m, "Mlocked:        ", global_zone_page_state(NR_MLOCK));
	show_val_kb(m, "HighTotal:      ", i.totalhigh);
	show_val_kb(m, "HighFree:       ", i.freehigh);
	show_val_kb(m, "LowTotal:       ", i.totalram - i.totalhigh);
	show_val_kb(m, "LowFree:        ", i.freeram - i.freehigh);
	show_val_kb(m, "SwapTotal:      ", i.totalswap);
	show_val_kb(m, "SwapFree:       ", i.freeswap);
	show_val_kb(m, "Dirty:          ", global_node_page_state(NR_FILE_DIRTY));
	show_val_kb(m, "Writeback:      ", global_node_page_state(NR_WRITEBACK));
	show_val_kb(m, "AnonPages:      ", global_node_page_state(NR_ANON_MAPPED));
	show_val_kb(m, "Mapped:         ", global_node_page_state(NR_FILE_MAPPED));
	show_val_kb(m, "Shmem:          ", i.sharedram);
	show_val_kb(m, "Slab:           ", global_node_page_state(NR_SLAB_RECLAIMABLE) +
					      global_node_page_state(NR_SLAB_UNRECLAIMABLE));
	show_val_kb(m, "SReclaimable:   ", global_node_page_state(NR_SLAB_RECLAIMABLE));
	show_val_kb(m, "SUnreclaim:     ", global_node_page_state(NR_SLAB_UNRECLAIMABLE));
	seq_printf(m, "KernelStack:    %8lu kB\n", global_zone_page_state(NR_KERNEL_STACK_KB));
	show_val_kb(m, "PageTables:     ", global_zone_page_state(NR_PAGETABLE));
	show_val_kb(m, "NFS_Unstable:   ", global_node_page_state(NR_UNSTABLE_NFS));
	show_val_kb(m, "Bounce:         ", global_zone_page_state(NR_BOUNCE));
	show_val_kb(m, "WritebackTmp:   ", global_node_page_state(NR_WRITEBACK_TEMP));
	show_val_kb(m, "CommitLimit:    ", vm_commit_limit());
	show_val_kb(m, "Committed_AS:   ", committed);
	seq_printf(m, "VmallocTotal:   %8lu kB\n", (unsigned long)(VMALLOC_END - VMALLOC_START) >> 10);
	show_val_kb(m, "VmallocUsed:    ", 0ul);
	show_val_kb(m, "VmallocChunk:   ", 0ul);
	show_val_kb(m, "Percpu:         ", pcpu_nr_pages());
	show_val_kb(m, "AnonHugePages:  ", global_node_page_state(NR_ANON_THPS) * 512);
	show_val_kb(m, "ShmemHugePages: ", global_node_page_state(NR_SHMEM_THPS) * 512);
	show_val_kb(m, "ShmemPmdMapped: ", global_node_page_state(NR_SHMEM_PMDMAPPED) * 512);
	show_val_kb(m, "CmaTotal:       ", totalcma_pages);
	show_val_kb(m, "CmaFree:        ", global_zone_page_state(NR_FREE_CMA_PAGES));
	hugetlb_report_meminfo(m);
	return 0;
}

static int __init proc_meminfo_init(void)
{
	proc_create_single("meminfo", 0, nullptr, meminfo_proc_show);
	return 0;
}
fs_initcall(proc_meminfo_init);
