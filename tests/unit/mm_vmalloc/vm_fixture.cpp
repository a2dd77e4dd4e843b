// SPDX-License-Identifier: GPL-2.0
/*
 * The machine under the vmalloc and per-CPU host tests, built with the
 * kernel's headers: 32 MiB of page frames at the start of the linear map
 * (the first 8 MiB for memblock, the rest for a simple page allocator), the
 * kernel directory with its four middle-level tables, and an MMU model: each
 * last-level entry the kernel writes maps (or unmaps) the frame at its
 * virtual address in the test process (host_mmu.cpp), so vmalloc memory and
 * run-time per-CPU chunks are real memory. TLB flushes are counted.
 */
#include <norva/bitops.h>
#include <norva/cpumask.h>
#include <norva/gfp.h>
#include <norva/memblock.h>
#include <norva/mm.h>
#include <norva/percpu.h>
#include <norva/radix-tree.h>
#include <norva/sched.h>
#include <norva/string.h>
#include <norva/vmalloc.h>

#include <asm/pgtable.h>
#include <asm/proc-fns.h>
#include <asm/tlbflush.h>

#include "../../../arch/arm/mm/mm.h"
#include "../../../mm/percpu-internal.h"
#include "../../../mm/vmalloc-internal.h"

#define RAM_PAGES 8192u
#define RAM_PHYS 0x40000000ULL
#define BOOT_PAGES 2048u /* memblock's share */

/* The image's static per-CPU section: 41036 bytes with a pattern. */
__asm__(".data\n"
	".balign 4096\n"
	".globl __per_cpu_start\n"
	".globl __per_cpu_load\n"
	"__per_cpu_start:\n"
	"__per_cpu_load:\n"
	".rept 41036 / 4\n"
	".long 0x5a5a0000\n"
	".endr\n"
	".globl __per_cpu_end\n"
	"__per_cpu_end:\n"
	".balign 4096\n"
	".text\n");

static struct page ram_map[RAM_PAGES];
static unsigned char used[RAM_PAGES];
static unsigned long pages_used;
static int fail_after = -1;
static char *ram;
static unsigned long tlb_flushes, tlb_flush_start, tlb_flush_end;

extern "C" {

void *host_mmu_ram(unsigned long size);
void host_mmu_map(unsigned long vaddr, unsigned long long offset);
void host_mmu_unmap(unsigned long vaddr);

u64 __pv_offset;
unsigned long __pv_phys_pfn_offset;
struct page *mem_map;
void *high_memory;
unsigned long totalram_pages;
pgd_t swapper_pg_dir[PTRS_PER_PGD] __aligned(32);
pgprot_t pgprot_kernel;
struct processor processor;
struct cpu_tlb_fns cpu_tlb;
/* One static mapping of the start-up: 1 MiB at the start of the vmalloc space. */
LIST_HEAD(static_vmlist);
static struct static_vm boot_static_vm;

static void host_flush_kern_range(unsigned long start, unsigned long end)
{
	tlb_flushes++;
	tlb_flush_start = start;
	tlb_flush_end = end;
}

/* The virtual address a last-level entry translates: found through the directory. */
static unsigned long pte_vaddr(pte_t *ptep)
{
	phys_addr_t table = __pa((unsigned long)ptep & PAGE_MASK);
	unsigned long idx = ((unsigned long)ptep & ~PAGE_MASK) / sizeof(pte_t);

	for (unsigned long g = 0; g < PTRS_PER_PGD; g++) {
		pmd_t *pmd = pud_page_vaddr(swapper_pg_dir[g]);

		for (unsigned long m = 0; m < PTRS_PER_PMD; m++)
			if (pmd_table(pmd[m]) && pmd_page_paddr(pmd[m]) == table)
				return (g << PGDIR_SHIFT) | (m << PMD_SHIFT) | (idx << PAGE_SHIFT);
	}
	BUG();
	return 0;
}

static void host_set_pte_ext(pte_t *ptep, pte_t pte, unsigned int ext)
{
	unsigned long vaddr = pte_vaddr(ptep);

	*ptep = pte;
	if (pte_present(pte))
		host_mmu_map(vaddr, (pte & PHYS_MASK & PAGE_MASK) - RAM_PHYS);
	else
		host_mmu_unmap(vaddr);
}

static struct page *take_page(void)
{
	for (unsigned int i = BOOT_PAGES; i < RAM_PAGES; i++) {
		if (!used[i]) {
			used[i] = 1;
			memset(&ram_map[i], 0, sizeof(ram_map[i]));
			atomic_set(&ram_map[i]._refcount, 1);
			pages_used++;
			return &ram_map[i];
		}
	}
	return NULL;
}

/* Sets the machine and the vmalloc space up once; sets the CPU count. */
void host_vm_init(unsigned int nr_cpus)
{
	static bool vmalloc_up;

	if (!ram) {
		ram = (char *)host_mmu_ram(RAM_PAGES * PAGE_SIZE);
		__pv_offset = (u64)((s64)RAM_PHYS - (s64)PAGE_OFFSET);
		__pv_phys_pfn_offset = (unsigned long)(RAM_PHYS >> PAGE_SHIFT);
		mem_map = ram_map;
		high_memory = ram + RAM_PAGES * PAGE_SIZE;
		totalram_pages = RAM_PAGES;
		pgprot_kernel = __pgprot(L_PTE_PRESENT | L_PTE_YOUNG | L_PTE_MT_WRITEALLOC);
		processor.set_pte_ext = host_set_pte_ext;
		cpu_tlb.flush_kern_range = host_flush_kern_range;
		radix_tree_init();

		boot_static_vm.addr = VMALLOC_START;
		boot_static_vm.size = 1 << 20;
		boot_static_vm.flags = VM_IOREMAP | VM_ARM_STATIC_MAPPING;
		boot_static_vm.phys_addr = 0x09000000;
		list_add(&boot_static_vm.list, &static_vmlist);

		/* The directory's middle-level tables, never freed. */
		for (unsigned long g = 0; g < PTRS_PER_PGD; g++) {
			struct page *page = take_page();

			memset(page_address(page), 0, PAGE_SIZE);
			swapper_pg_dir[g] = page_to_phys(page) | PMD_TYPE_TABLE;
		}
	}

	/* Once, with every CPU possible: each CPU's queues are set up. */
	if (!vmalloc_up) {
		for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++)
			set_cpu_possible(cpu, true);
		vmalloc_init();
		vmalloc_up = true;
	}

	for (unsigned int cpu = 0; cpu < NR_CPUS; cpu++) {
		set_cpu_possible(cpu, cpu < nr_cpus);
		set_cpu_online(cpu, cpu < nr_cpus);
	}
	nr_cpu_ids = nr_cpus;
	fail_after = -1;
}

/* memblock over the first 8 MiB, nothing reserved. */
void host_memblock_reset(void)
{
	static struct memblock_region *memory_init, *reserved_init;

	if (!memory_init) {
		memory_init = memblock.memory.regions;
		reserved_init = memblock.reserved.regions;
	}
	memset(memory_init, 0, sizeof(struct memblock_region) * INIT_MEMBLOCK_REGIONS);
	memset(reserved_init, 0, sizeof(struct memblock_region) * INIT_MEMBLOCK_REGIONS);
	memblock.memory.cnt = memblock.reserved.cnt = 1;
	memblock.memory.total_size = memblock.reserved.total_size = 0;
	memblock.memory.regions = memory_init;
	memblock.reserved.regions = reserved_init;
	memblock.current_limit = PHYS_ADDR_MAX;
	memblock_add(RAM_PHYS, (phys_addr_t)BOOT_PAGES * PAGE_SIZE);
}

phys_addr_t host_memblock_reserved(void)
{
	return memblock.reserved.total_size;
}

unsigned long host_pages_used(void) { return pages_used; }

/* After n more successful page allocations, every one fails (n < 0: none fail). */
void host_pages_fail_after(int n) { fail_after = n; }

unsigned long host_tlb_flushes(void) { return tlb_flushes; }
unsigned long host_tlb_flush_start(void) { return tlb_flush_start; }
unsigned long host_tlb_flush_end(void) { return tlb_flush_end; }

void *page_address(const struct page *page)
{
	return ram + (unsigned long)(page - ram_map) * PAGE_SIZE;
}

int pfn_valid(unsigned long pfn)
{
	return pfn >= __pv_phys_pfn_offset && pfn < __pv_phys_pfn_offset + RAM_PAGES;
}

struct page *__alloc_pages_nodemask(gfp_t gfp_mask, unsigned int order, int preferred_nid,
				    nodemask_t *nodemask)
{
	struct page *page;

	BUG_ON(order);
	if (fail_after == 0)
		return NULL;
	if (fail_after > 0)
		fail_after--;
	page = take_page();
	if (page && (gfp_mask & __GFP_ZERO))
		memset(page_address(page), 0, PAGE_SIZE);
	return page;
}

void __free_pages(struct page *page, unsigned int order)
{
	unsigned int i = (unsigned int)(page - ram_map);

	BUG_ON(order || i < BOOT_PAGES || i >= RAM_PAGES || !used[i]);
	used[i] = 0;
	pages_used--;
}

unsigned long __get_free_pages(gfp_t gfp_mask, unsigned int order)
{
	struct page *page = __alloc_pages_nodemask(gfp_mask, order, 0, NULL);

	return page ? (unsigned long)page_address(page) : 0;
}

unsigned long get_zeroed_page(gfp_t gfp_mask)
{
	return __get_free_pages(gfp_mask | __GFP_ZERO, 0);
}

void free_pages(unsigned long addr, unsigned int order)
{
	if (addr)
		__free_pages(virt_to_page((void *)addr), order);
}

phys_addr_t arm_dma_zone_size;

/* One task: the kernel's mutexes are never contended in these tests. */
struct task_struct *get_current(void) { return current_thread_info()->task; }
void schedule(void) { BUG(); }
int wake_up_process(struct task_struct *p) { BUG(); }

static bool slab_up = true;

/* memblock serves boot allocations only while the slab allocator is down. */
void host_set_slab_available(bool up) { slab_up = up; }
bool slab_is_available(void) { return slab_up; }

/* Every frame of this machine is low memory: an atomic mapping is its linear address. */
void *kmap_atomic(struct page *page) { return page_address(page); }
void __kunmap_atomic(void *kvaddr) {}
int _cond_resched(void) { return 0; }
int __cond_resched_lock(spinlock_t *lock) { return 0; }

/* ---- Read-outs of the records ---- */

unsigned long host_vm_size(const void *addr)
{
	struct vm_struct *vm = find_vm_area(addr);
	return vm ? vm->size : 0;
}

unsigned long host_vm_flags(const void *addr)
{
	return find_vm_area(addr)->flags;
}

unsigned int host_vm_nr_pages(const void *addr)
{
	return find_vm_area(addr)->nr_pages;
}

const void *host_vm_pages_array(const void *addr)
{
	return find_vm_area(addr)->pages;
}

const void *host_vm_page(const void *addr, unsigned int i)
{
	return find_vm_area(addr)->pages[i];
}

/* The busy range containing addr: [start, end) and its flags; false when none. */
bool host_vmap_area(unsigned long addr, unsigned long *start, unsigned long *end,
		    unsigned long *flags)
{
	struct vmap_area *va = find_vmap_area(addr);

	if (!va)
		return false;
	*start = va->va_start;
	*end = va->va_end;
	*flags = va->flags;
	return true;
}

unsigned long host_vmalloc_start(void) { return VMALLOC_START; }
unsigned long host_vmalloc_end(void) { return VMALLOC_END; }
unsigned long host_pcpu_hole(void) { return vmap_area_pcpu_hole; }

void *host_vm_struct_addr(const struct vm_struct *vm) { return vm->addr; }
unsigned long host_vm_struct_size(const struct vm_struct *vm) { return vm->size; }

/*
 * Per-CPU allocator state. The run-time chunks of the last set-up (the one
 * wholly free chunk the balance work keeps, and any still in use) are
 * depopulated and destroyed: nothing else would return them.
 */
void host_pcpu_reset(void)
{
	for (int slot = 0; pcpu_slot && slot < pcpu_nr_slots; slot++) {
		struct pcpu_chunk *chunk, *next;

		list_for_each_entry_safe(chunk, next, &pcpu_slot[slot], list) {
			if (chunk->immutable)
				continue;
			for (int p = 0; p < chunk->nr_pages; p++) {
				if (!test_bit(p, chunk->populated))
					continue;
				pcpu_depopulate_chunk(chunk, p, p + 1);
				spin_lock_irq(&pcpu_lock);
				pcpu_chunk_depopulated(chunk, p, p + 1);
				spin_unlock_irq(&pcpu_lock);
			}
			list_del_init(&chunk->list);
			pcpu_destroy_chunk(chunk);
		}
	}
	pcpu_slot = NULL;
	pcpu_first_chunk = NULL;
	pcpu_reserved_chunk = NULL;
	pcpu_nr_populated = 0;
	pcpu_nr_empty_pop_pages = 0;
	pcpu_atomic_alloc_failed = false;
	pcpu_async_enabled = false;
}

struct pcpu_chunk *host_pcpu_first_chunk(void) { return pcpu_first_chunk; }
struct pcpu_chunk *host_pcpu_reserved_chunk(void) { return pcpu_reserved_chunk; }
int host_pcpu_free_bytes(const struct pcpu_chunk *c) { return c->free_bytes; }
int host_pcpu_contig_bits(const struct pcpu_chunk *c) { return c->contig_bits; }
int host_pcpu_nr_pages(const struct pcpu_chunk *c) { return c->nr_pages; }
int host_pcpu_nr_populated(const struct pcpu_chunk *c) { return c->nr_populated; }
int host_pcpu_chunk_empty_pop(const struct pcpu_chunk *c) { return c->nr_empty_pop_pages; }
int host_pcpu_start_offset(const struct pcpu_chunk *c) { return c->start_offset; }
int host_pcpu_end_offset(const struct pcpu_chunk *c) { return c->end_offset; }
void *host_pcpu_base(const struct pcpu_chunk *c) { return c->base_addr; }
bool host_pcpu_in_slot(const struct pcpu_chunk *c, int slot)
{
	struct pcpu_chunk *pos;

	list_for_each_entry(pos, &pcpu_slot[slot], list)
		if (pos == c)
			return true;
	return false;
}
int host_pcpu_nr_slots(void) { return pcpu_nr_slots; }
int host_pcpu_empty_pop_pages(void) { return pcpu_nr_empty_pop_pages; }
bool host_pcpu_atomic_failed(void) { return pcpu_atomic_alloc_failed; }
void host_pcpu_set_async(bool on) { pcpu_async_enabled = on; }
unsigned long host_pcpu_unit_offset(unsigned int cpu) { return pcpu_unit_offsets[cpu]; }
int host_pcpu_unit_size(void) { return pcpu_unit_size; }
bool host_pcpu_test_alloc_bit(const struct pcpu_chunk *c, int bit)
{
	return test_bit(bit, c->alloc_map);
}

} /* extern "C" */

extern "C" {
/*
 * Compares the chunk's hints with what its map says: the first block whose
 * hint lengths differ (as 1000 + index for a chunk-hint shortfall), or -1.
 */
int host_pcpu_check_hints(const struct pcpu_chunk *c)
{
	int nr_blocks = c->nr_pages;
	int best = 0;

	for (int b = 0; b < nr_blocks; b++) {
		const struct pcpu_block_md *md = &c->md_blocks[b];
		int run = 0, contig = 0, left = -1, first = 1024;

		for (int i = 0; i < 1024; i++) {
			if (!test_bit(b * 1024 + i, c->alloc_map)) {
				run++;
				if (first == 1024)
					first = i;
				contig = run > contig ? run : contig;
			} else {
				if (left < 0)
					left = run;
				run = 0;
			}
		}
		if (left < 0)
			left = run;
		if (md->contig_hint != contig || md->left_free != left || md->right_free != run ||
		    md->first_free != first) {
			printk("block %d: hint %d/%d l%d r%d f%d, map %d l%d r%d f%d\n", b,
			       md->contig_hint, md->contig_hint_start, md->left_free, md->right_free,
			       md->first_free, contig, left, run, first);
			return b;
		}
	}
	for (int i = 0, run = 0; i < nr_blocks * 1024; i++) {
		run = test_bit(i, c->alloc_map) ? 0 : run + 1;
		best = run > best ? run : best;
	}
	if (c->contig_bits < best) {
		printk("chunk hint %d at %d, map %d\n", c->contig_bits, c->contig_bits_start, best);
		return 1000;
	}
	return -1;
}
}
extern "C" void host_pcpu_dump(const struct pcpu_chunk *c)
{
	printk("chunk first_bit %d contig %d@%d free %d\n", c->first_bit, c->contig_bits,
	       c->contig_bits_start, c->free_bytes);
	for (int b = 0; b < c->nr_pages; b++) {
		const struct pcpu_block_md *md = &c->md_blocks[b];
		printk("block %d: hint %d@%d l%d r%d f%d runs:", b, md->contig_hint,
		       md->contig_hint_start, md->left_free, md->right_free, md->first_free);
		for (int i = 0; i < 1024;) {
			if (test_bit(b * 1024 + i, c->alloc_map)) {
				i++;
				continue;
			}
			int j = i;
			while (j < 1024 && !test_bit(b * 1024 + j, c->alloc_map))
				j++;
			printk(" [%d,%d)", i, j);
			i = j;
		}
		printk("\n");
	}
}

/* ---- Per-CPU variables ---- */

struct host_pcpu_pair {
	int count;
	long word;
};
static DEFINE_PER_CPU(struct host_pcpu_pair, host_pair);
static char host_copies[NR_CPUS][64] __aligned(64);

extern "C" {

/* Gives every CPU a copy of host_pair in host_copies and runs as CPU cpu. */
void host_percpu_var_setup(unsigned int cpu)
{
	for (unsigned int c = 0; c < NR_CPUS; c++) {
		__per_cpu_offset[c] = (unsigned long)host_copies[c] - (unsigned long)&host_pair;
		memset(host_copies[c], 0, sizeof(host_copies[c]));
	}
	set_my_cpu_offset(per_cpu_offset(cpu));
}

/* Runs as CPU cpu: its offset in the offset register. */
void host_percpu_run_as(unsigned int cpu) { set_my_cpu_offset(per_cpu_offset(cpu)); }

void host_percpu_var_teardown(void)
{
	for (unsigned int c = 0; c < NR_CPUS; c++)
		__per_cpu_offset[c] = 0;
	set_my_cpu_offset(0);
}

int host_percpu_count(unsigned int cpu) { return per_cpu(host_pair, cpu).count; }
long host_percpu_word(unsigned int cpu) { return per_cpu_ptr(&host_pair, cpu)->word; }
void host_this_cpu_inc(void) { this_cpu_inc(host_pair.count); }
void host_this_cpu_add(int v) { this_cpu_add(host_pair.count, v); }
int host_this_cpu_read(void) { return this_cpu_read(host_pair.count); }
int host_this_cpu_add_return(int v) { return this_cpu_add_return(host_pair.count, v); }
long host_this_cpu_xchg(long v) { return this_cpu_xchg(host_pair.word, v); }
long host_this_cpu_cmpxchg(long o, long n) { return this_cpu_cmpxchg(host_pair.word, o, n); }
void host_raw_cpu_write(long v) { __this_cpu_write(host_pair.word, v); }
int host_get_put_cpu_var(void)
{
	int v = ++get_cpu_var(host_pair).count;

	put_cpu_var(host_pair);
	return v;
}

} /* extern "C" */
