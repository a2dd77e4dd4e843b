// SPDX-License-Identifier: GPL-2.0
/*
 * The machine under the address-space tests, built with the kernel's
 * headers: 1024 page frames in a host buffer reached through the host
 * build's linear map, a simple page allocator over them, software
 * long-descriptor tables (the processor's entry write is a plain store),
 * counted TLB flushes, and one user task whose address space the test
 * switches between the ones it creates. The tests reach the kernel through
 * the small C interface below (vma_host.h).
 */
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/mmu_gather.h>
#include <norva/slab.h>
#include <norva/pagewalk.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/string.h>
#include <norva/userfaultfd_k.h>
#include <norva/vmstat.h>
#include <norva/wait_bit.h>
#include <norva/file.h>
#include <norva/hugetlb.h>
#include <norva/highmem.h>
#include <norva/ratelimit.h>
#include <norva/mutex.h>
#include <norva/open.h>
#include <asm/pgtable_kernel.h>
#include <norva/cred.h>
#include <norva/pagemap.h>
#include <asm/cp15.h>
#include <asm/pgtable.h>
#include <asm/proc-fns.h>
#include <asm/thread_info.h>
#include <asm/tlbflush.h>
#include <uapi/norva/mman.h>

#include "../../../mm/vma.h"
#include "vma_host.h"

static_assert(FX_PROT_READ == PROT_READ && FX_PROT_WRITE == PROT_WRITE &&
	      FX_PROT_EXEC == PROT_EXEC && FX_PROT_GROWSDOWN == PROT_GROWSDOWN &&
	      FX_PROT_GROWSUP == PROT_GROWSUP);
static_assert(FX_MREMAP_MAYMOVE == MREMAP_MAYMOVE && FX_MREMAP_FIXED == MREMAP_FIXED &&
	      FX_VM_ACCOUNT == VM_ACCOUNT && FX_VM_MAYWRITE == VM_MAYWRITE &&
	      FX_VM_IO == VM_IO && FX_VM_MIXEDMAP == VM_MIXEDMAP);
static_assert(FX_MAP_PRIVATE == MAP_PRIVATE && FX_MAP_FIXED == MAP_FIXED &&
	      FX_MAP_FIXED_NOREPLACE == MAP_FIXED_NOREPLACE);
static_assert(FX_VM_READ == VM_READ && FX_VM_WRITE == VM_WRITE &&
	      FX_VM_GROWSDOWN == VM_GROWSDOWN && FX_VM_PFNMAP == VM_PFNMAP &&
	      FX_VM_DATA == VM_DATA_DEFAULT_FLAGS);
static_assert(FX_FOLL_WRITE == FOLL_WRITE && FX_FOLL_FORCE == FOLL_FORCE &&
	      FX_VM_FAULT_WRITE == VM_FAULT_WRITE && FX_RLIMIT_STACK == RLIMIT_STACK);
static_assert(FX_BADMAP > VM_FAULT_DONE_COW && FX_WALK_PTE_NONE > FX_WALK_HOLE);

#define RAM_PAGES 1024u
#define RAM_PHYS 0x40000000ULL

static struct page ram_map[RAM_PAGES];
static unsigned char used[RAM_PAGES];
static long pages_used;
static char *ram;
static unsigned long tlb_flushes;

static struct task_struct fx_task;
static struct signal_struct fx_signal;
static union thread_union fx_stack __aligned(THREAD_SIZE);
static struct mm_struct *fx_mms[FX_MAX_MMS];
static int fx_cur = -1;
static long fx_commit_fail_above = -1;
static long fx_node_state[NR_VM_NODE_STAT_ITEMS];

extern "C" {

u64 __pv_offset;
unsigned long __pv_phys_pfn_offset;
struct page *mem_map;
unsigned long highest_memmap_pfn;
void *high_memory;
pgd_t swapper_pg_dir[PTRS_PER_PGD] __aligned(32);
struct page *empty_zero_page;
struct processor processor;
struct cpu_tlb_fns cpu_tlb;
unsigned long mmap_min_addr = 4096;
int sysctl_overcommit_memory;
struct percpu_counter vm_committed_as;
int vm_committed_as_batch = 32;
struct vm_event_state vm_event_states[NR_CPUS];
struct pglist_data contig_page_data;
union thread_union init_thread_union;
volatile unsigned long jiffies;
unsigned long host_cr = CR_V; /* high vectors */

/* ---- The machine ---- */

static void host_set_pte_ext(pte_t *ptep, pte_t pte, unsigned int ext)
{
	*ptep = pte;
}

static void host_dcache_clean_area(void *addr, int size)
{
}

static void host_flush_user_range(unsigned long start, unsigned long end,
				  struct vm_area_struct *vma)
{
	tlb_flushes++;
}

static struct page *take_page(void)
{
	for (unsigned int i = 0; i < RAM_PAGES; i++) {
		if (!used[i]) {
			used[i] = 1;
			memset(&ram_map[i], 0, sizeof(ram_map[i]));
			atomic_set(&ram_map[i]._refcount, 1);
			atomic_set(&ram_map[i]._mapcount, -1);
			pages_used++;
			return &ram_map[i];
		}
	}
	return NULL;
}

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
	page = take_page();
	if (page && (gfp_mask & __GFP_ZERO))
		memset(page_address(page), 0, PAGE_SIZE);
	return page;
}

void __free_pages(struct page *page, unsigned int order)
{
	unsigned int i = (unsigned int)(page - ram_map);

	BUG_ON(order || i >= RAM_PAGES || !used[i]);
	/* A freed page must have dropped every mapping. */
	BUG_ON(atomic_read(&page->_mapcount) != -1 && !PageTable(page));
	used[i] = 0;
	pages_used--;
}

void __put_page(struct page *page)
{
	__free_pages(page, 0);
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

/* Every frame is low memory: an atomic mapping is its linear address. */
void *kmap_atomic(struct page *page) { return page_address(page); }
void __kunmap_atomic(void *kvaddr) {}
/* The caches of this machine are the host's: nothing to clean. */
void v7_flush_icache_all(void) {}
void v7_flush_kern_dcache_area(void *addr, size_t size) {}
/* The cache type: none of the instruction cache's properties is set. */
unsigned int cacheid;

/* No file is mapped in these tests, and no page lock is ever contended. */
struct file *fget(unsigned int fd) { BUG(); }
void fput(struct file *file) { BUG(); }
/* The test task runs no program file, so a forked copy has none to share. */
struct file *get_mm_exe_file(struct mm_struct *mm) { return mm->exe_file; }
int file_update_time(struct file *file) { BUG(); }
int out_of_line_wait_on_bit_lock(void *word, int bit, wait_bit_action_f *action, unsigned int mode)
{
	BUG();
}
int out_of_line_wait_on_bit(void *word, int bit, wait_bit_action_f *action, unsigned int mode)
{
	BUG();
}
int bit_wait_io(struct wait_bit_key *key, int mode) { BUG(); }
void wake_up_bit(void *word, int bit) {}
void pmd_clear_bad(pmd_t *pmd)
{
	BUG();
}
/* One task: a mutex is never contended, and records only whether it is held. */
void mutex_lock(struct mutex *lock) { atomic_long_set(&lock->owner, 1); }
void mutex_unlock(struct mutex *lock) { atomic_long_set(&lock->owner, 0); }
bool mutex_is_locked(struct mutex *lock) { return atomic_long_read(&lock->owner) != 0; }
/* Only user address spaces are walked here. */
struct mm_struct init_mm;
int __pte_alloc_kernel(pmd_t *pmd, unsigned long address) { BUG(); }
char *file_path(struct file *file, char *buf, int buflen) { BUG(); }

/* No userfault descriptor exists here: no area has a context, so the hooks have nothing to do. */
vm_fault_t handle_userfault(struct vm_fault *vmf, unsigned long reason) { BUG(); }
int dup_userfaultfd(struct vm_area_struct *vma, struct list_head *fcs)
{
	BUG_ON(vma->vm_userfaultfd_ctx.ctx);
	return 0;
}
void dup_userfaultfd_complete(struct list_head *fcs) { BUG_ON(!list_empty(fcs)); }
void mremap_userfaultfd_prep(struct vm_area_struct *vma, struct vm_userfaultfd_ctx *vm_ctx)
{
	BUG_ON(vma->vm_userfaultfd_ctx.ctx);
}
void mremap_userfaultfd_complete(struct vm_userfaultfd_ctx *vm_ctx, unsigned long from, unsigned long to,
				 unsigned long len)
{
	BUG_ON(vm_ctx->ctx);
}
int userfaultfd_unmap_prep(struct vm_area_struct *vma, unsigned long start, unsigned long end,
			   struct list_head *unmaps)
{
	for (; vma && vma->vm_start < end; vma = vma->vm_next)
		BUG_ON(vma->vm_userfaultfd_ctx.ctx);
	return 0;
}
void userfaultfd_unmap_complete(struct mm_struct *mm, struct list_head *uf) { BUG_ON(!list_empty(uf)); }

/* Grace periods end at once: no walker runs concurrently here. */
void call_rcu_sched(struct rcu_head *head, rcu_callback_t func)
{
	func(head);
}

/* ---- Counters the mapping code updates ---- */

void __mod_node_page_state(struct pglist_data *pgdat, enum node_stat_item item, long delta)
{
	fx_node_state[item] += delta;
}
void __inc_node_page_state(struct page *page, enum node_stat_item item) { fx_node_state[item]++; }
void __dec_node_page_state(struct page *page, enum node_stat_item item) { fx_node_state[item]--; }
void inc_zone_page_state(struct page *page, enum zone_stat_item item) {}
void __mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta) {}
void mod_zone_page_state(struct zone *zone, enum zone_stat_item item, long delta) {}
/* Anonymous pages are on no LRU list: isolation always fails, so nothing is put back. */
int isolate_lru_page(struct page *page) { return -EBUSY; }
void putback_lru_page(struct page *page) { BUG(); }
bool page_evictable(struct page *page) { return !PageMlocked(page); }
/* No shared memory segment is locked in these tests. */
void refcount_inc_checked(refcount_t *r) { BUG(); }
void free_uid(struct user_struct *up) { BUG(); }
void dec_zone_page_state(struct page *page, enum zone_stat_item item) {}
void dump_page(struct page *page, const char *reason) {}
void add_taint(unsigned flag, int lockdep_ok) {}
/*
 * No huge-page file system and no pool of 2 MiB frames: every huge-page
 * mapping is refused where it would be made, so the huge-page fault,
 * page-cache and compound-page paths are never reached.
 */
struct file *hugetlb_file_setup(const char *name, size_t size, unsigned long acctflag,
				struct user_struct **user, int creat_flags, int page_size_log)
{
	return (struct file *)ERR_PTR(-ENODEV);
}
const struct file_operations hugetlbfs_file_operations = {};
compound_page_dtor *const compound_page_dtors[NR_COMPOUND_DTORS] = {};
int ___ratelimit(struct ratelimit_state *rs, const char *func) { return 1; }
int __cond_resched_lock(spinlock_t *lock) { return 0; }
int add_to_page_cache_locked(struct page *page, struct address_space *mapping, pgoff_t offset,
			     gfp_t gfp) { BUG(); }
struct page *pagecache_get_page(struct address_space *mapping, pgoff_t offset, int fgp_flags,
				gfp_t gfp_mask) { BUG(); }
int set_page_dirty(struct page *page) { BUG(); }
int test_clear_page_writeback(struct page *page) { BUG(); }
void *kmap(struct page *page) { BUG(); }
void kunmap(struct page *page) { BUG(); }
bool refcount_dec_and_test_checked(refcount_t *r) { BUG(); }

/* ---- The task ---- */

struct task_struct *get_current(void) { return &fx_task; }
int _cond_resched(void) { return 0; }
void schedule(void) { BUG(); }
int wake_up_process(struct task_struct *p) { BUG(); }

/* The commit check: refuses a charge above the limit the test set. */
int security_vm_enough_memory_mm(struct mm_struct *mm, long pages)
{
	return fx_commit_fail_above >= 0 && pages > fx_commit_fail_above ? -ENOMEM : 0;
}
int security_mmap_addr(unsigned long addr) { return 0; }
int security_mmap_file(struct file *file, unsigned long prot, unsigned long flags) { return 0; }
int security_file_mprotect(struct vm_area_struct *vma, unsigned long reqprot, unsigned long prot)
{
	return 0;
}
void percpu_counter_add_batch(struct percpu_counter *fbc, s64 amount, s32 batch) {}

/* ---- The fixture's interface ---- */

void fx_init(void)
{
	if (!ram) {
		ram = (char *)__kmalloc(RAM_PAGES * PAGE_SIZE + PAGE_SIZE, GFP_KERNEL);
		ram = (char *)(((unsigned long)ram + PAGE_SIZE - 1) & PAGE_MASK);
		__pv_offset = (u64)((s64)RAM_PHYS - (s64)(unsigned long)ram);
		__pv_phys_pfn_offset = (unsigned long)(RAM_PHYS >> PAGE_SHIFT);
		mem_map = ram_map;
		highest_memmap_pfn = __pv_phys_pfn_offset + RAM_PAGES - 1;
		high_memory = ram + RAM_PAGES * PAGE_SIZE;
		processor.set_pte_ext = host_set_pte_ext;
		processor.dcache_clean_area = host_dcache_clean_area;
		cpu_tlb.flush_user_range = host_flush_user_range;
		cpu_tlb.tlb_flags = 0;
		empty_zero_page = take_page();
		memset(page_address(empty_zero_page), 0, PAGE_SIZE);
		zero_pfn = page_to_pfn(empty_zero_page);
		anon_vma_init();
		vm_area_cache_init();
		fx_task.stack = &fx_stack;
		fx_task.signal = &fx_signal;
	}
	for (unsigned int i = 0; i < RLIM_NLIMITS; i++)
		fx_signal.rlim[i].rlim_cur = fx_signal.rlim[i].rlim_max = RLIM_INFINITY;
	fx_commit_fail_above = -1;
	stack_guard_gap = 256UL << PAGE_SHIFT;
	sysctl_max_map_count = 65530;
}

int fx_mm_new(void)
{
	for (int i = 0; i < FX_MAX_MMS; i++) {
		if (fx_mms[i])
			continue;
		struct mm_struct *mm = (struct mm_struct *)kzalloc(sizeof(*mm), GFP_KERNEL);

		init_rwsem(&mm->mmap_sem);
		spin_lock_init(&mm->page_table_lock);
		INIT_LIST_HEAD(&mm->mmlist);
		atomic_set(&mm->mm_users, 1);
		mm->task_size = TASK_SIZE;
		mm->mmap_base = 0x40000000;
		mm->get_unmapped_area = arch_get_unmapped_area;
		mm->pgd = pgd_alloc(mm);
		BUG_ON(!mm->pgd);
		fx_mms[i] = mm;
		fx_use(i);
		return i;
	}
	BUG();
}

void fx_use(int id)
{
	fx_cur = id;
	fx_task.mm = fx_mms[id];
	/* A task that changes address space starts with an empty lookup cache. */
	memset(&fx_task.vmacache, 0, sizeof(fx_task.vmacache));
	fx_task.vmacache.seqnum = ~0ULL;
}

int fx_fork(void)
{
	struct mm_struct *old = fx_mms[fx_cur];
	int id = fx_mm_new();

	BUG_ON(dup_mmap(fx_mms[id], old));
	fx_use(id);
	return id;
}

void fx_exit(int id)
{
	struct mm_struct *mm = fx_mms[id];

	exit_mmap(mm);
	pgd_free(mm, mm->pgd);
	kfree(mm);
	fx_mms[id] = NULL;
}

long fx_pages_used(void) { return pages_used; }
unsigned long fx_tlb_flushes(void) { return tlb_flushes; }
long fx_node_anon_mapped(void) { return fx_node_state[NR_ANON_MAPPED]; }
void fx_set_guard_pages(unsigned long pages) { stack_guard_gap = pages << PAGE_SHIFT; }
void fx_set_max_map_count(int n) { sysctl_max_map_count = n; }
void fx_set_commit_limit(long pages) { fx_commit_fail_above = pages; }
void fx_set_rlimit(unsigned int res, unsigned long cur) { fx_signal.rlim[res].rlim_cur = cur; }

unsigned long fx_mmap(unsigned long addr, unsigned long len, unsigned long prot,
		      unsigned long flags)
{
	return vm_mmap(NULL, addr, len, prot, flags | MAP_ANONYMOUS, 0);
}

int fx_munmap(unsigned long addr, unsigned long len) { return vm_munmap(addr, len); }
long fx_mprotect(unsigned long addr, unsigned long len, unsigned long prot)
{
	return sys_mprotect(addr, len, prot);
}
unsigned long fx_mremap(unsigned long addr, unsigned long old_len, unsigned long new_len,
			unsigned long flags, unsigned long new_addr)
{
	return (unsigned long)sys_mremap(addr, old_len, new_len, flags, new_addr);
}
unsigned long fx_total_vm(void) { return fx_task.mm->total_vm; }
unsigned long fx_locked_vm(void) { return fx_task.mm->locked_vm; }

int fx_remap_pfn(unsigned long addr, unsigned long pfn, unsigned long size)
{
	struct mm_struct *mm = fx_task.mm;
	int ret;

	down_write(&mm->mmap_sem);
	ret = remap_pfn_range(find_vma(mm, addr), addr, pfn, size, vm_get_page_prot(VM_READ));
	up_write(&mm->mmap_sem);
	return ret;
}

/* A driver's page (not anonymous) inserted at addr; the caller drops *page. */
int fx_insert_new_page(unsigned long addr, struct page **page)
{
	struct mm_struct *mm = fx_task.mm;
	int ret;

	if (!*page)
		*page = alloc_page(GFP_KERNEL);
	down_write(&mm->mmap_sem);
	ret = vm_insert_page(find_vma(mm, addr), addr, *page);
	up_write(&mm->mmap_sem);
	return ret;
}

int fx_follow_pfn(unsigned long addr, unsigned long *pfn)
{
	struct mm_struct *mm = fx_task.mm;
	int ret;

	down_read(&mm->mmap_sem);
	ret = follow_pfn(find_vma(mm, addr), addr, pfn);
	up_read(&mm->mmap_sem);
	return ret;
}

static int count_pte(pte_t *pte, pgtable_t token, unsigned long addr, void *data)
{
	/* Each entry's table is the one its PMD names. */
	if (pte_offset_kernel(pmd_offset(pgd_offset(fx_task.mm, addr), addr), addr) != pte)
		return -EIO;
	(*(long *)data)++;
	return 0;
}

long fx_apply_count(unsigned long addr, unsigned long size)
{
	long n = 0;
	int err = apply_to_page_range(fx_task.mm, addr, size, count_pte, &n);

	return err ? err : n;
}

int fx_page_count(struct page *page) { return page_count(page); }

int fx_take_all_locks(unsigned long addr, int *anon_locked)
{
	struct mm_struct *mm = fx_task.mm;
	struct anon_vma *anon_vma;
	int ret;

	down_write(&mm->mmap_sem);
	anon_vma = find_vma(mm, addr)->anon_vma->root;
	ret = mm_take_all_locks(mm);
	if (!ret) {
		*anon_locked = !down_read_trylock(&anon_vma->rwsem);
		mm_drop_all_locks(mm);
	}
	/* Released again: free for a reader. */
	if (down_read_trylock(&anon_vma->rwsem))
		up_read(&anon_vma->rwsem);
	else
		ret = -EBUSY;
	up_write(&mm->mmap_sem);
	return ret;
}
long fx_brk(unsigned long brk) { return sys_brk(brk); }

void fx_set_brk_start(unsigned long start)
{
	struct mm_struct *mm = fx_task.mm;

	mm->start_brk = mm->brk = start;
}

/* A VMA linked directly, as the program loader does for the stack. */
int fx_insert(unsigned long start, unsigned long end, unsigned long vm_flags)
{
	struct mm_struct *mm = fx_task.mm;
	struct vm_area_struct *vma = vm_area_alloc(mm);
	int err;

	vma_set_anonymous(vma);
	vma->vm_start = start;
	vma->vm_end = end;
	vma->vm_flags = vm_flags;
	vma->vm_page_prot = vm_get_page_prot(vm_flags);
	down_write(&mm->mmap_sem);
	err = insert_vm_struct(mm, vma);
	up_write(&mm->mmap_sem);
	if (err)
		vm_area_free(vma);
	return err;
}

static unsigned long chain_length(struct vm_area_struct *vma)
{
	unsigned long n = 0;
	struct anon_vma_chain *avc;

	list_for_each_entry(avc, &vma->anon_vma_chain, same_vma)
		n++;
	return n;
}

int fx_vmas(struct fx_vma *out, int max)
{
	int n = 0;

	for (struct vm_area_struct *vma = fx_task.mm->mmap; vma && n < max; vma = vma->vm_next, n++) {
		out[n].start = vma->vm_start;
		out[n].end = vma->vm_end;
		out[n].flags = vma->vm_flags;
		out[n].pgoff = vma->vm_pgoff;
		out[n].anon_vma = vma->anon_vma;
		out[n].chain = chain_length(vma);
		out[n].degree = vma->anon_vma ? vma->anon_vma->degree : 0;
	}
	return n;
}

/* The stored gap of a node must be its subtree's largest gap. */
static unsigned long check_subtree(struct rb_node *rb, const char **why)
{
	struct vm_area_struct *vma;
	unsigned long gap, sub;

	if (!rb)
		return 0;
	vma = rb_entry(rb, struct vm_area_struct, vm_rb);
	gap = vm_start_gap(vma);
	if (vma->vm_prev)
		gap = gap > vm_end_gap(vma->vm_prev) ? gap - vm_end_gap(vma->vm_prev) : 0;
	sub = check_subtree(rb->rb_left, why);
	if (sub > gap)
		gap = sub;
	sub = check_subtree(rb->rb_right, why);
	if (sub > gap)
		gap = sub;
	if (gap != vma->rb_subtree_gap)
		*why = "rb_subtree_gap differs from the subtree's largest gap";
	return gap;
}

const char *fx_check(void)
{
	struct mm_struct *mm = fx_task.mm;
	const char *why = NULL;
	struct vm_area_struct *vma, *prev = NULL;
	struct rb_node *rb = rb_first(&mm->mm_rb);
	int count = 0;

	for (vma = mm->mmap; vma; prev = vma, vma = vma->vm_next, count++) {
		if (vma->vm_prev != prev)
			return "vm_prev does not match the list";
		if (vma->vm_start >= vma->vm_end)
			return "empty VMA";
		if (prev && prev->vm_end > vma->vm_start)
			return "VMAs overlap or are out of order";
		if (!rb || rb_entry(rb, struct vm_area_struct, vm_rb) != vma)
			return "tree order differs from the list";
		rb = rb_next(rb);
	}
	if (rb)
		return "tree has more VMAs than the list";
	if (count != mm->map_count)
		return "map_count differs from the VMA count";
	if (mm->highest_vm_end != (prev ? vm_end_gap(prev) : 0))
		return "highest_vm_end differs from the last VMA's end";
	check_subtree(mm->mm_rb.rb_node, &why);
	return why;
}

unsigned long fx_unmapped_area(int topdown, unsigned long length, unsigned long low,
			       unsigned long high, unsigned long align_mask,
			       unsigned long align_offset)
{
	struct vm_unmapped_area_info info = {};

	info.flags = topdown ? VM_UNMAPPED_AREA_TOPDOWN : 0;
	info.length = length;
	info.low_limit = low;
	info.high_limit = high;
	info.align_mask = align_mask;
	info.align_offset = align_offset;
	return topdown ? unmapped_area_topdown(&info) : unmapped_area(&info);
}

/* A user access as the architecture's fault path makes it: lookup, stack growth, access check. */
unsigned int fx_fault(unsigned long addr, int write)
{
	struct mm_struct *mm = fx_task.mm;
	struct vm_area_struct *vma;
	unsigned int ret;

	down_read(&mm->mmap_sem);
	vma = find_vma(mm, addr);
	if (vma && vma->vm_start > addr &&
	    (!(vma->vm_flags & VM_GROWSDOWN) || expand_stack(vma, addr)))
		vma = NULL;
	if (!vma)
		ret = FX_BADMAP;
	else if (!(vma->vm_flags & (write ? VM_WRITE : VM_READ | VM_WRITE | VM_EXEC)))
		ret = FX_BADACCESS;
	else
		ret = handle_mm_fault(vma, addr & PAGE_MASK,
				      FAULT_FLAG_USER | (write ? FAULT_FLAG_WRITE : 0));
	up_read(&mm->mmap_sem);
	return ret;
}

static pte_t *fx_pte_slot(unsigned long addr)
{
	pgd_t *pgd = pgd_offset(fx_task.mm, addr);
	pmd_t *pmd;

	if (pgd_none(*pgd))
		return NULL;
	pmd = pmd_offset(pgd, addr);
	if (pmd_none(*pmd))
		return NULL;
	return pte_offset_kernel(pmd, addr);
}

unsigned long long fx_pte(unsigned long addr)
{
	pte_t *pte = fx_pte_slot(addr);

	return pte ? pte_val(*pte) : 0;
}

unsigned long fx_pte_pfn(unsigned long addr) { return pte_pfn(__pte(fx_pte(addr))); }
int fx_pte_writable(unsigned long addr) { return pte_write(__pte(fx_pte(addr))) != 0; }
unsigned long fx_zero_pfn(void) { return zero_pfn; }

/* Map count of the page behind addr (-2: nothing mapped there). */
int fx_mapcount(unsigned long addr)
{
	unsigned long long pte = fx_pte(addr);

	if (!pte_present(__pte(pte)) || pte_special(__pte(pte)))
		return -2;
	return page_mapcount(pfn_to_page(pte_pfn(__pte(pte))));
}

/* Reads or writes the byte at a user address through the tables (no fault). */
int fx_peek(unsigned long addr)
{
	unsigned long long pte = fx_pte(addr);

	if (!pte_present(__pte(pte)))
		return -1;
	return ((unsigned char *)page_address(pfn_to_page(pte_pfn(__pte(pte)))))[addr & ~PAGE_MASK];
}

/* A user store: faults until the entry is writable, then writes. */
int fx_poke(unsigned long addr, unsigned char val)
{
	for (int tries = 0; !fx_pte_writable(addr) || !pte_present(__pte(fx_pte(addr))); tries++) {
		unsigned int ret = fx_fault(addr, 1);

		if (ret & (VM_FAULT_ERROR | FX_BADMAP | FX_BADACCESS) || tries > 2)
			return (int)ret | FX_FAILED;
	}
	((unsigned char *)page_address(pfn_to_page(fx_pte_pfn(addr))))[addr & ~PAGE_MASK] = val;
	return 0;
}

long fx_gup(unsigned long addr, unsigned int gup_flags, struct page **page)
{
	struct mm_struct *mm = fx_task.mm;
	long ret;

	down_read(&mm->mmap_sem);
	ret = get_user_pages_remote(&fx_task, mm, addr, 1, gup_flags, page, NULL, NULL);
	up_read(&mm->mmap_sem);
	return ret;
}

void fx_put_page(struct page *page) { put_page(page); }
unsigned long fx_page_pfn(struct page *page) { return page_to_pfn(page); }

/* ---- The walker, recording its callbacks ---- */

static struct fx_walk_event *walk_events;
static int walk_max, walk_n;

static void walk_record(int kind, unsigned long addr, unsigned long next)
{
	if (walk_n < walk_max) {
		walk_events[walk_n].kind = kind;
		walk_events[walk_n].addr = addr;
		walk_events[walk_n].next = next;
	}
	walk_n++;
}

static int walk_pte(pte_t *pte, unsigned long addr, unsigned long next, struct mm_walk *walk)
{
	walk_record(pte_none(*pte) ? FX_WALK_PTE_NONE : FX_WALK_PTE, addr, next);
	return 0;
}

static int walk_pmd(pmd_t *pmd, unsigned long addr, unsigned long next, struct mm_walk *walk)
{
	walk_record(FX_WALK_PMD, addr, next);
	return 0;
}

static int walk_hole(unsigned long addr, unsigned long next, struct mm_walk *walk)
{
	walk_record(FX_WALK_HOLE, addr, next);
	return 0;
}

int fx_walk(unsigned long start, unsigned long end, unsigned int callbacks,
	    struct fx_walk_event *events, int max, int *nr)
{
	struct mm_walk walk = {};
	int ret;

	walk.mm = fx_task.mm;
	if (callbacks & FX_WALK_PTE)
		walk.pte_entry = walk_pte;
	if (callbacks & FX_WALK_PMD)
		walk.pmd_entry = walk_pmd;
	if (callbacks & FX_WALK_HOLE)
		walk.pte_hole = walk_hole;
	walk_events = events;
	walk_max = max;
	walk_n = 0;
	down_read(&walk.mm->mmap_sem);
	ret = walk_page_range(start, end, &walk);
	up_read(&walk.mm->mmap_sem);
	*nr = walk_n;
	return ret;
}

struct anon_vma *fx_page_anon_vma(unsigned long addr)
{
	unsigned long long pte = fx_pte(addr);

	if (!pte_present(__pte(pte)) || pte_special(__pte(pte)))
		return NULL;
	return page_anon_vma(pfn_to_page(pte_pfn(__pte(pte))));
}

/* How many mappings used the page at addr since the last look (clearing the marks). */
int fx_page_referenced(unsigned long addr)
{
	unsigned long vm_flags;

	return page_referenced(pfn_to_page(fx_pte_pfn(addr)), 0, NULL, &vm_flags);
}

/* Marks the VMA at addr as a raw-frame mapping. */
void fx_set_vma_flags(unsigned long addr, unsigned long set)
{
	find_vma(fx_task.mm, addr)->vm_flags |= set;
}

} /* extern "C" */
