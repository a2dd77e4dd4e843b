// SPDX-License-Identifier: GPL-2.0
/*
 * The vmalloc space: an address-ordered tree and list of busy ranges
 * (vmap_area), placed first-fit from a cached position; vm_struct records
 * for mapped areas; page-table mapping and unmapping of kernel ranges; and
 * lazy release, which unmaps at once but flushes the TLB and reuses the
 * addresses only in batches (the purge).
 */
#define pr_fmt(fmt) fmt

#include <norva/atomic.h>
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/llist.h>
#include <norva/log2.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/notifier.h>
#include <norva/percpu.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/rbtree.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/spinlock.h>
#include <norva/string.h>
#include <norva/vmalloc.h>
#include <norva/workqueue.h>

#include <asm/memory.h>
#include <asm/page.h>
#include <asm/pgtable.h>
#include <asm/pgtable_kernel.h>

#include "vmalloc-internal.h"

/* The bits of a request's gfp that describe how hard to try, for the records. */
/* User-mappable areas are aligned so that user aliases share cache colours. */
#define VMALLOC_USER_ALIGN (4 * PAGE_SIZE)

#define GFP_RECLAIM_MASK                                                                 \
	(__GFP_RECLAIM | __GFP_HIGH | __GFP_IO | __GFP_FS | __GFP_NOWARN | __GFP_RETRY_MAYFAIL | \
	 __GFP_NOFAIL | __GFP_NORETRY | __GFP_MEMALLOC | __GFP_NOMEMALLOC | __GFP_ATOMIC)

extern "C" {

DEFINE_SPINLOCK(vmap_area_lock);
LIST_HEAD(vmap_area_list);
DEFINE_MUTEX(vmap_purge_lock);
unsigned long vmap_area_pcpu_hole;
bool vmap_initialized;
struct vm_struct *vmlist __initdata;

} /* extern "C" */

static LLIST_HEAD(vmap_purge_list);
struct rb_root vmap_area_root = RB_ROOT;
static atomic_t vmap_lazy_nr = ATOMIC_INIT(0);

/* The free-area cache of the placement search. */
static struct rb_node *free_vmap_cache;
static unsigned long cached_hole_size;
static unsigned long cached_vstart;
static unsigned long cached_align;

/* The purge notifier chain: members release memory that pins vmap space. */
static DEFINE_MUTEX(vmap_notify_lock);
static struct notifier_block *vmap_notify_list;

struct vfree_deferred {
	struct llist_head list;
	struct work_struct wq;
};
static DEFINE_PER_CPU(struct vfree_deferred, vfree_deferred);

/* ---- Page tables ---- */

static void vunmap_pte_range(pmd_t *pmd, unsigned long addr, unsigned long end)
{
	pte_t *pte = pte_offset_kernel(pmd, addr);

	do {
		pte_t ptent = *pte;

		WARN_ON(!pte_none(ptent) && !pte_present(ptent));
		set_pte_kernel(pte, __pte(0));
	} while (pte++, addr += PAGE_SIZE, addr != end);
}

static unsigned long vm_pmd_addr_end(unsigned long addr, unsigned long end)
{
	unsigned long boundary = (addr + PMD_SIZE) & PMD_MASK;

	return (boundary - 1 < end - 1) ? boundary : end;
}

static unsigned long vm_pgd_addr_end(unsigned long addr, unsigned long end)
{
	unsigned long boundary = (unsigned long)(((u64)addr + PGDIR_SIZE) & PGDIR_MASK);

	return (boundary - 1 < end - 1) ? boundary : end;
}

/* Whether a top-level entry of the kernel directory points at a middle-level table. */
static bool vm_pud_table(pud_t pud)
{
	return (pud & PMD_TYPE_MASK) == PMD_TYPE_TABLE;
}

extern "C" void vunmap_page_range(unsigned long addr, unsigned long end)
{
	BUG_ON(addr >= end);
	do {
		pgd_t *pgd = pgd_offset_k(addr);
		unsigned long pgd_next = vm_pgd_addr_end(addr, end);

		if (pgd_none(*pgd) || !vm_pud_table(*pgd)) {
			if (!pgd_none(*pgd)) {
				pr_err("bad pgd %08llx\n", (unsigned long long)*pgd);
				*pgd = 0;
			}
			addr = pgd_next;
			continue;
		}
		do {
			pmd_t *pmd = pmd_offset(pud_offset(pgd, addr), addr);
			unsigned long next = vm_pmd_addr_end(addr, pgd_next);

			if (pmd_none(*pmd)) {
				addr = next;
				continue;
			}
			if (!pmd_table(*pmd)) {
				pmd_clear_bad(pmd);
				addr = next;
				continue;
			}
			vunmap_pte_range(pmd, addr, next);
			addr = next;
		} while (addr != pgd_next);
	} while (addr != end);
}

static int vmap_pte_range(pmd_t *pmd, unsigned long addr, unsigned long end, pgprot_t prot,
			  struct page **pages, int *nr)
{
	pte_t *pte = pte_alloc_kernel(pmd, addr);

	if (!pte)
		return -ENOMEM;
	do {
		struct page *page = pages[*nr];

		if (WARN_ON(!pte_none(*pte)))
			return -EBUSY;
		if (WARN_ON(!page))
			return -ENOMEM;
		set_pte_kernel(pte, pfn_pte(page_to_pfn(page), prot));
		(*nr)++;
	} while (pte++, addr += PAGE_SIZE, addr != end);
	return 0;
}

extern "C" int vmap_page_range_noflush(unsigned long start, unsigned long end, pgprot_t prot,
				       struct page **pages)
{
	unsigned long addr = start;
	int nr = 0;

	BUG_ON(addr >= end);
	do {
		pgd_t *pgd = pgd_offset_k(addr);
		unsigned long pgd_next = vm_pgd_addr_end(addr, end);

		/* The kernel directory always has its middle-level tables. */
		if (!vm_pud_table(*pgd))
			return -ENOMEM;
		do {
			pmd_t *pmd = pmd_offset(pud_offset(pgd, addr), addr);
			unsigned long next = vm_pmd_addr_end(addr, pgd_next);

			if (vmap_pte_range(pmd, addr, next, prot, pages, &nr))
				return -ENOMEM;
			addr = next;
		} while (addr != pgd_next);
	} while (addr != end);

	return nr;
}

static int vmap_page_range(unsigned long start, unsigned long end, pgprot_t prot,
			   struct page **pages)
{
	int ret = vmap_page_range_noflush(start, end, prot, pages);

	flush_cache_vmap(start, end);
	return ret;
}

extern "C" {

int map_kernel_range_noflush(unsigned long addr, unsigned long size, pgprot_t prot,
			     struct page **pages)
{
	return vmap_page_range_noflush(addr, addr + size, prot, pages);
}

void unmap_kernel_range_noflush(unsigned long addr, unsigned long size)
{
	vunmap_page_range(addr, addr + size);
}
EXPORT_SYMBOL_GPL(unmap_kernel_range_noflush);

void unmap_kernel_range(unsigned long addr, unsigned long size)
{
	unsigned long end = addr + size;

	flush_cache_vunmap(addr, end);
	vunmap_page_range(addr, end);
	flush_tlb_kernel_range(addr, end);
}
EXPORT_SYMBOL_GPL(unmap_kernel_range);

int map_vm_area(struct vm_struct *area, pgprot_t prot, struct page **pages)
{
	unsigned long addr = (unsigned long)area->addr;
	unsigned long end = addr + get_vm_area_size(area);
	int err = vmap_page_range(addr, end, prot, pages);

	return err > 0 ? 0 : err;
}
EXPORT_SYMBOL_GPL(map_vm_area);

bool is_vmalloc_or_module_addr(const void *x)
{
	unsigned long addr = (unsigned long)x;

	if (addr >= MODULES_VADDR && addr < MODULES_END)
		return true;
	return is_vmalloc_addr(x);
}

struct page *vmalloc_to_page(const void *vmalloc_addr)
{
	unsigned long addr = (unsigned long)vmalloc_addr;
	static bool warned_pgd, warned_pmd;
	pgd_t *pgd = pgd_offset_k(addr);
	pmd_t *pmd;
	pte_t pte;

	/* Kernel page tables are in low memory: reachable through the linear map. */
	if (!vm_pud_table(*pgd)) {
		if (!warned_pgd) {
			warned_pgd = true;
			WARN_ON(1);
		}
		return NULL;
	}
	pmd = pmd_offset(pud_offset(pgd, addr), addr);
	if (!pmd_table(*pmd)) {
		if (!warned_pmd) {
			warned_pmd = true;
			WARN_ON(1);
		}
		return NULL;
	}
	pte = *pte_offset_kernel(pmd, addr);
	if (pte_present(pte))
		return pfn_to_page(pte_pfn(pte));
	return NULL;
}
EXPORT_SYMBOL(vmalloc_to_page);

unsigned long vmalloc_to_pfn(const void *vmalloc_addr)
{
	return page_to_pfn(vmalloc_to_page(vmalloc_addr));
}
EXPORT_SYMBOL(vmalloc_to_pfn);

void vmalloc_sync_mappings(void) {}
void vmalloc_sync_unmappings(void) {}

} /* extern "C" */

/* ---- The area tree ---- */

static struct vmap_area *__find_vmap_area(unsigned long addr)
{
	struct rb_node *n = vmap_area_root.rb_node;

	while (n) {
		struct vmap_area *va = rb_entry(n, struct vmap_area, rb_node);

		if (addr < va->va_start)
			n = n->rb_left;
		else if (addr >= va->va_end)
			n = n->rb_right;
		else
			return va;
	}
	return NULL;
}

extern "C" struct vmap_area *find_vmap_area(unsigned long addr)
{
	struct vmap_area *va;

	spin_lock(&vmap_area_lock);
	va = __find_vmap_area(addr);
	spin_unlock(&vmap_area_lock);
	return va;
}

extern "C" void __insert_vmap_area(struct vmap_area *va)
{
	struct rb_node **p = &vmap_area_root.rb_node;
	struct rb_node *parent = NULL;
	struct rb_node *tmp;

	while (*p) {
		struct vmap_area *tmp_va;

		parent = *p;
		tmp_va = rb_entry(parent, struct vmap_area, rb_node);
		if (va->va_start < tmp_va->va_end)
			p = &(*p)->rb_left;
		else if (va->va_end > tmp_va->va_start)
			p = &(*p)->rb_right;
		else
			BUG();
	}

	rb_link_node(&va->rb_node, parent, p);
	rb_insert_color(&va->rb_node, &vmap_area_root);

	/* The list stays in address order: after the in-order predecessor. */
	tmp = rb_prev(&va->rb_node);
	smp_wmb();
	if (tmp) {
		struct vmap_area *prev = rb_entry(tmp, struct vmap_area, rb_node);
		list_add(&va->list, &prev->list);
	} else {
		list_add(&va->list, &vmap_area_list);
	}
}

static void vmap_area_free_rcu(struct rcu_head *head)
{
	kfree(container_of(head, struct vmap_area, callback_head));
}

extern "C" void __free_vmap_area(struct vmap_area *va)
{
	BUG_ON(RB_EMPTY_NODE(&va->rb_node));

	if (free_vmap_cache) {
		if (va->va_end < cached_vstart) {
			free_vmap_cache = NULL;
		} else {
			struct vmap_area *cache = rb_entry(free_vmap_cache, struct vmap_area, rb_node);

			if (va->va_start <= cache->va_start) {
				free_vmap_cache = rb_prev(&va->rb_node);
				/* cached_hole_size and cached_align stay: the next search rechecks them. */
			}
		}
	}
	rb_erase(&va->rb_node, &vmap_area_root);
	RB_CLEAR_NODE(&va->rb_node);
	list_del(&va->list);

	/* Frees inside the vmalloc space let the per-CPU group search start higher. */
	if (va->va_end > VMALLOC_START && va->va_end <= VMALLOC_END)
		vmap_area_pcpu_hole = max_t(unsigned long, vmap_area_pcpu_hole, va->va_end);

	call_rcu(&va->callback_head, vmap_area_free_rcu);
}

/* ---- Lazy release ---- */

extern "C" unsigned long lazy_max_pages(void)
{
	unsigned int log = fls(num_online_cpus());

	return log * (32UL * 1024 * 1024 / PAGE_SIZE);
}

static unsigned long va_pages(const struct vmap_area *va)
{
	return (va->va_end - va->va_start) >> PAGE_SHIFT;
}

/* Flushes and frees every lazily released area; widens [start, end) over them. */
extern "C" bool __purge_vmap_area_lazy(unsigned long start, unsigned long end)
{
	struct llist_node *valist, *node, *next;
	struct vmap_area *va;

	valist = llist_del_all(&vmap_purge_list);
	if (!valist)
		return false;

	/* Node walks: the entry walks would form an entry from the final NULL. */
	for (node = valist; node; node = node->next) {
		va = llist_entry(node, struct vmap_area, purge_list);
		if (va->va_start < start)
			start = va->va_start;
		if (va->va_end > end)
			end = va->va_end;
	}

	flush_tlb_kernel_range(start, end);

	spin_lock(&vmap_area_lock);
	for (node = valist; node; node = next) {
		unsigned long nr;

		next = node->next;
		va = llist_entry(node, struct vmap_area, purge_list);
		nr = va_pages(va);

		__free_vmap_area(va);
		atomic_sub((int)nr, &vmap_lazy_nr);
		__cond_resched_lock(&vmap_area_lock);
	}
	spin_unlock(&vmap_area_lock);
	return true;
}

static void try_purge_vmap_area_lazy(void)
{
	if (mutex_trylock(&vmap_purge_lock)) {
		__purge_vmap_area_lazy(ULONG_MAX, 0);
		mutex_unlock(&vmap_purge_lock);
	}
}

extern "C" void purge_vmap_area_lazy(void)
{
	mutex_lock(&vmap_purge_lock);
	purge_fragmented_blocks_allcpus();
	__purge_vmap_area_lazy(ULONG_MAX, 0);
	mutex_unlock(&vmap_purge_lock);
}

extern "C" void free_vmap_area_noflush(struct vmap_area *va)
{
	int nr_lazy = atomic_add_return((int)va_pages(va), &vmap_lazy_nr);

	llist_add(&va->purge_list, &vmap_purge_list);

	if (unlikely((unsigned long)nr_lazy > lazy_max_pages()))
		try_purge_vmap_area_lazy();
}

extern "C" void free_unmap_vmap_area(struct vmap_area *va)
{
	if (cache_is_vipt_aliasing())
		flush_cache_vunmap(va->va_start, va->va_end);
	unmap_kernel_range_noflush(va->va_start, va->va_end - va->va_start);
	free_vmap_area_noflush(va);
}

extern "C" void set_iounmap_nonlazy(void)
{
	atomic_set(&vmap_lazy_nr, (int)(lazy_max_pages() + 1));
}

/* ---- Purge notifiers ---- */

extern "C" int register_vmap_purge_notifier(struct notifier_block *nb)
{
	struct notifier_block **p;

	mutex_lock(&vmap_notify_lock);
	for (p = &vmap_notify_list; *p && (*p)->priority >= nb->priority; p = &(*p)->next)
		;
	nb->next = *p;
	*p = nb;
	mutex_unlock(&vmap_notify_lock);
	return 0;
}
EXPORT_SYMBOL_GPL(register_vmap_purge_notifier);

extern "C" int unregister_vmap_purge_notifier(struct notifier_block *nb)
{
	struct notifier_block **p;
	int ret = -ENOENT;

	mutex_lock(&vmap_notify_lock);
	for (p = &vmap_notify_list; *p; p = &(*p)->next) {
		if (*p == nb) {
			*p = nb->next;
			ret = 0;
			break;
		}
	}
	mutex_unlock(&vmap_notify_lock);
	return ret;
}
EXPORT_SYMBOL_GPL(unregister_vmap_purge_notifier);

static unsigned long vmap_call_purge_notifiers(void)
{
	unsigned long freed = 0;

	mutex_lock(&vmap_notify_lock);
	for (struct notifier_block *nb = vmap_notify_list; nb; nb = nb->next)
		if (nb->notifier_call(nb, 0, &freed) & NOTIFY_STOP_MASK)
			break;
	mutex_unlock(&vmap_notify_lock);
	return freed;
}

/* ---- Placing areas ---- */

extern "C" struct vmap_area *alloc_vmap_area(unsigned long size, unsigned long align,
					     unsigned long vstart, unsigned long vend, int node,
					     gfp_t gfp_mask)
{
	struct vmap_area *va;
	struct rb_node *n;
	unsigned long addr;
	bool purged = false;
	struct vmap_area *first;

	BUG_ON(!size);
	BUG_ON(offset_in_page(size));
	BUG_ON(!is_power_of_2(align));

	va = (struct vmap_area *)kmalloc(sizeof(*va), gfp_mask & GFP_RECLAIM_MASK);
	if (unlikely(!va))
		return (struct vmap_area *)ERR_PTR(-ENOMEM);

retry:
	spin_lock(&vmap_area_lock);
	/*
	 * The cache continues the last search; a request that may fit a hole
	 * below it, or with a lower start or smaller alignment, starts over.
	 */
	if (!free_vmap_cache || size < cached_hole_size || vstart < cached_vstart ||
	    align < cached_align) {
	nocache:
		cached_hole_size = 0;
		free_vmap_cache = NULL;
	}
	cached_vstart = vstart;
	cached_align = align;

	if (free_vmap_cache) {
		first = rb_entry(free_vmap_cache, struct vmap_area, rb_node);
		addr = ALIGN(first->va_end, align);
		if (addr < vstart)
			goto nocache;
		if (addr + size < addr)
			goto overflow;
	} else {
		addr = ALIGN(vstart, align);
		if (addr + size < addr)
			goto overflow;

		n = vmap_area_root.rb_node;
		first = NULL;
		while (n) {
			struct vmap_area *tmp = rb_entry(n, struct vmap_area, rb_node);

			if (tmp->va_end >= addr) {
				first = tmp;
				if (tmp->va_start <= addr)
					break;
				n = n->rb_left;
			} else {
				n = n->rb_right;
			}
		}
		if (!first)
			goto found;
	}

	/* From there, the first gap that holds the request. */
	while (addr + size > first->va_start && addr + size <= vend) {
		if (addr + cached_hole_size < first->va_start)
			cached_hole_size = first->va_start - addr;
		addr = ALIGN(first->va_end, align);
		if (addr + size < addr)
			goto overflow;

		if (list_is_last(&first->list, &vmap_area_list))
			goto found;
		first = list_next_entry(first, list);
	}

found:
	/* A large alignment can move the address below vstart by wrapping. */
	if (addr + size > vend || addr < vstart)
		goto overflow;

	va->va_start = addr;
	va->va_end = addr + size;
	va->flags = 0;
	va->vm = NULL;
	__insert_vmap_area(va);
	free_vmap_cache = &va->rb_node;
	spin_unlock(&vmap_area_lock);

	BUG_ON(!IS_ALIGNED(va->va_start, align));
	BUG_ON(va->va_start < vstart);
	BUG_ON(va->va_end > vend);
	return va;

overflow:
	spin_unlock(&vmap_area_lock);
	if (!purged) {
		purge_vmap_area_lazy();
		purged = true;
		goto retry;
	}

	if (gfpflags_allow_blocking(gfp_mask)) {
		if (vmap_call_purge_notifiers()) {
			purged = false;
			goto retry;
		}
	}

	if (!(gfp_mask & __GFP_NOWARN))
		pr_warn("vmap allocation for size %lu failed: use vmalloc=<size> to increase size\n",
			size);
	kfree(va);
	return (struct vmap_area *)ERR_PTR(-EBUSY);
}

/* ---- Reserving areas ---- */

extern "C" void setup_vmalloc_vm(struct vm_struct *vm, struct vmap_area *va, unsigned long flags,
			     const void *caller)
{
	spin_lock(&vmap_area_lock);
	vm->flags = flags;
	vm->addr = (void *)va->va_start;
	vm->size = va->va_end - va->va_start;
	vm->caller = caller;
	va->vm = vm;
	va->flags |= VMAP_AREA_VM;
	spin_unlock(&vmap_area_lock);
}

static void clear_vm_uninitialized_flag(struct vm_struct *vm)
{
	/* The area's contents are complete before the flag says so. */
	smp_wmb();
	vm->flags &= ~VM_AREA_UNINITIALIZED;
}

/* The alignment of a device mapping of size bytes: its power-of-two size, 4 KiB to 512 KiB. */
extern "C" unsigned long ioremap_area_align(unsigned long size)
{
	int shift = size > 1 ? fls(size - 1) : 0;

	return 1UL << clamp(shift, PAGE_SHIFT, 19);
}

static struct vm_struct *__get_vm_area_node(unsigned long size, unsigned long align,
					    unsigned long flags, unsigned long start,
					    unsigned long end, int node, gfp_t gfp_mask,
					    const void *caller)
{
	struct vmap_area *va;
	struct vm_struct *area;

	BUG_ON(in_interrupt());
	size = PAGE_ALIGN(size);
	if (unlikely(!size))
		return NULL;

	if (flags & VM_AREA_IOREMAP)
		align = ioremap_area_align(size);

	area = (struct vm_struct *)kzalloc(sizeof(*area), (gfp_mask & GFP_RECLAIM_MASK) | __GFP_ZERO);
	if (unlikely(!area))
		return NULL;

	if (!(flags & VM_AREA_NO_GUARD))
		size += PAGE_SIZE;

	va = alloc_vmap_area(size, align, start, end, node, gfp_mask);
	if (IS_ERR(va)) {
		kfree(area);
		return NULL;
	}

	setup_vmalloc_vm(area, va, flags, caller);
	return area;
}

extern "C" {

struct vm_struct *__get_vm_area(unsigned long size, unsigned long flags, unsigned long start,
				unsigned long end)
{
	return __get_vm_area_node(size, 1, flags, start, end, NUMA_NO_NODE, GFP_KERNEL,
				  __builtin_return_address(0));
}
EXPORT_SYMBOL_GPL(__get_vm_area);

struct vm_struct *__get_vm_area_caller(unsigned long size, unsigned long flags,
				       unsigned long start, unsigned long end, const void *caller)
{
	return __get_vm_area_node(size, 1, flags, start, end, NUMA_NO_NODE, GFP_KERNEL, caller);
}

struct vm_struct *get_vm_area(unsigned long size, unsigned long flags)
{
	return __get_vm_area_node(size, 1, flags, VMALLOC_START, VMALLOC_END, NUMA_NO_NODE,
				  GFP_KERNEL, __builtin_return_address(0));
}

struct vm_struct *get_vm_area_caller(unsigned long size, unsigned long flags, const void *caller)
{
	return __get_vm_area_node(size, 1, flags, VMALLOC_START, VMALLOC_END, NUMA_NO_NODE,
				  GFP_KERNEL, caller);
}

struct vm_struct *find_vm_area(const void *addr)
{
	struct vmap_area *va = find_vmap_area((unsigned long)addr);

	if (va && (va->flags & VMAP_AREA_VM))
		return va->vm;
	return NULL;
}

struct vm_struct *remove_vm_area(const void *addr)
{
	struct vmap_area *va;


	va = find_vmap_area((unsigned long)addr);
	if (va && (va->flags & VMAP_AREA_VM)) {
		struct vm_struct *vm = va->vm;

		spin_lock(&vmap_area_lock);
		va->vm = NULL;
		va->flags &= ~VMAP_AREA_VM;
		va->flags |= VMAP_AREA_LAZY_FREE;
		spin_unlock(&vmap_area_lock);

		free_unmap_vmap_area(va);
		return vm;
	}
	return NULL;
}

void free_vm_area(struct vm_struct *area)
{
	struct vm_struct *ret = remove_vm_area(area->addr);

	BUG_ON(ret != area);
	kfree(area);
}
EXPORT_SYMBOL_GPL(free_vm_area);

} /* extern "C" */

/* ---- Freeing ---- */

static void __vunmap(const void *addr, int deallocate_pages)
{
	struct vm_struct *area;

	if (!addr)
		return;

	if (WARN(!PAGE_ALIGNED((unsigned long)addr), "Trying to vfree() bad address (%p)\n", addr))
		return;

	area = find_vm_area(addr);
	if (unlikely(!area)) {
		WARN(1, KERN_ERR "Trying to vfree() nonexistent vm area (%p)\n", addr);
		return;
	}

	remove_vm_area(addr);

	if (deallocate_pages) {
		for (unsigned int i = 0; i < area->nr_pages; i++) {
			struct page *page = area->pages[i];

			BUG_ON(!page);
			__free_pages(page, 0);
		}
		if (is_vmalloc_addr(area->pages))
			vfree(area->pages);
		else
			kfree(area->pages);
	}

	kfree(area);
}

static void free_work(struct work_struct *w)
{
	struct vfree_deferred *p = container_of(w, struct vfree_deferred, wq);
	struct llist_node *t, *llnode;

	llist_for_each_safe(llnode, t, llist_del_all(&p->list))
		__vunmap((void *)llnode, 1);
}

/* Pushes the area on this CPU's deferred list, its first word as the link. */
static void __vfree_deferred(const void *addr)
{
	struct vfree_deferred *p = raw_cpu_ptr(&vfree_deferred);

	if (llist_add((struct llist_node *)addr, &p->list))
		schedule_work(&p->wq);
}

extern "C" {

void vfree_atomic(const void *addr)
{
	BUG_ON(in_nmi());
	if (!addr)
		return;
	__vfree_deferred(addr);
}

void vfree(const void *addr)
{
	BUG_ON(in_nmi());
	if (!addr)
		return;
	if (unlikely(in_interrupt()))
		__vfree_deferred(addr);
	else
		__vunmap(addr, 1);
}
EXPORT_SYMBOL(vfree);

void vunmap(const void *addr)
{
	BUG_ON(in_interrupt());
	if (addr)
		__vunmap(addr, 0);
}
EXPORT_SYMBOL(vunmap);

void *vmap(struct page **pages, unsigned int count, unsigned long flags, pgprot_t prot)
{
	struct vm_struct *area;
	unsigned long size;


	if (count > totalram_pages || !vmap_count_fits(count))
		return NULL;

	size = (unsigned long)count << PAGE_SHIFT;
	area = get_vm_area_caller(size, flags, __builtin_return_address(0));
	if (!area)
		return NULL;

	if (map_vm_area(area, prot, pages)) {
		vunmap(area->addr);
		return NULL;
	}
	return area->addr;
}
EXPORT_SYMBOL(vmap);

} /* extern "C" */

/* ---- Backed areas ---- */

static void vmalloc_warn_alloc(gfp_t gfp_mask, const char *what, unsigned long a,
			       unsigned long b, bool two)
{
	if (gfp_mask & __GFP_NOWARN)
		return;
	if (two)
		pr_warn("vmalloc: allocation failure, allocated %ld of %ld bytes, mode:%#x\n",
			(long)a, (long)b, gfp_mask);
	else
		pr_warn("vmalloc: allocation failure: %lu bytes, mode:%#x\n", a, gfp_mask);
	(void)what;
}

static void *__vmalloc_area_node(struct vm_struct *area, gfp_t gfp_mask, pgprot_t prot, int node)
{
	struct page **pages;
	unsigned int nr_pages, array_size;
	const gfp_t nested_gfp = (gfp_mask & GFP_RECLAIM_MASK) | __GFP_ZERO;
	const gfp_t alloc_mask = gfp_mask | __GFP_NOWARN;
	const gfp_t highmem_mask =
		(gfp_mask & (__GFP_DMA | __GFP_DMA32)) ? 0 : (gfp_t)__GFP_HIGHMEM;

	nr_pages = get_vm_area_size(area) >> PAGE_SHIFT;
	array_size = nr_pages * sizeof(struct page *);

	/* A large page array lives in the vmalloc space itself. */
	if (array_size > PAGE_SIZE)
		pages = (struct page **)__vmalloc_node_range(
			array_size, 1, VMALLOC_START, VMALLOC_END, nested_gfp | highmem_mask,
			PAGE_KERNEL, 0, node, area->caller);
	else
		pages = (struct page **)kmalloc(array_size, nested_gfp);

	if (!pages) {
		remove_vm_area(area->addr);
		kfree(area);
		return NULL;
	}

	area->pages = pages;
	area->nr_pages = nr_pages;

	for (unsigned int i = 0; i < area->nr_pages; i++) {
		struct page *page = alloc_pages_node(node, alloc_mask | highmem_mask, 0);

		if (unlikely(!page)) {
			/* Only what was obtained is freed. */
			area->nr_pages = i;
			goto fail;
		}
		area->pages[i] = page;
		if (gfpflags_allow_blocking(gfp_mask))
			cond_resched();
	}

	if (map_vm_area(area, prot, pages))
		goto fail;
	return area->addr;

fail:
	vmalloc_warn_alloc(gfp_mask, "", (unsigned long)area->nr_pages * PAGE_SIZE,
			   area->size, true);
	vfree(area->addr);
	return NULL;
}

extern "C" {

void *__vmalloc_node_range(unsigned long size, unsigned long align, unsigned long start,
			   unsigned long end, gfp_t gfp_mask, pgprot_t prot, unsigned long vm_flags,
			   int node, const void *caller)
{
	struct vm_struct *area;
	void *addr;
	unsigned long real_size = size;

	size = PAGE_ALIGN(size);
	if (!size || (size >> PAGE_SHIFT) > totalram_pages)
		goto fail;

	area = __get_vm_area_node(size, align, VM_AREA_ALLOC | VM_AREA_UNINITIALIZED | vm_flags,
				  start, end, node, gfp_mask, caller);
	if (!area)
		goto fail;

	addr = __vmalloc_area_node(area, gfp_mask, prot, node);
	if (!addr)
		return NULL;

	vmalloc_sync_unmappings();
	clear_vm_uninitialized_flag(area);
	return addr;

fail:
	vmalloc_warn_alloc(gfp_mask, "", real_size, 0, false);
	return NULL;
}

void *__vmalloc(unsigned long size, gfp_t gfp_mask, pgprot_t prot)
{
	return __vmalloc_node_range(size, 1, VMALLOC_START, VMALLOC_END, gfp_mask, prot, 0,
				    NUMA_NO_NODE, __builtin_return_address(0));
}
EXPORT_SYMBOL(__vmalloc);

void *__vmalloc_node_flags_caller(unsigned long size, int node, gfp_t flags, const void *caller)
{
	return __vmalloc_node_range(size, 1, VMALLOC_START, VMALLOC_END, flags, PAGE_KERNEL, 0,
				    node, caller);
}

} /* extern "C" */

static void *__vmalloc_simple(unsigned long size, unsigned long align, gfp_t gfp, pgprot_t prot,
			      int node, const void *caller)
{
	return __vmalloc_node_range(size, align, VMALLOC_START, VMALLOC_END, gfp, prot, 0, node,
				    caller);
}

/* Marks an area that user space may map. */
static void *vmalloc_mark_usermap(void *ret)
{
	if (ret) {
		struct vm_struct *area = find_vm_area(ret);

		area->flags |= VM_AREA_USERMAP;
	}
	return ret;
}

extern "C" {

void *vmalloc(unsigned long size)
{
	return __vmalloc_simple(size, 1, GFP_KERNEL, PAGE_KERNEL, NUMA_NO_NODE,
				__builtin_return_address(0));
}
EXPORT_SYMBOL(vmalloc);

void *vzalloc(unsigned long size)
{
	return __vmalloc_simple(size, 1, GFP_KERNEL | __GFP_ZERO, PAGE_KERNEL, NUMA_NO_NODE,
				__builtin_return_address(0));
}
EXPORT_SYMBOL(vzalloc);

void *vmalloc_user(unsigned long size)
{
	return vmalloc_mark_usermap(__vmalloc_simple(size, VMALLOC_USER_ALIGN, GFP_KERNEL | __GFP_ZERO,
						     PAGE_KERNEL, NUMA_NO_NODE,
						     __builtin_return_address(0)));
}
EXPORT_SYMBOL(vmalloc_user);

void *vmalloc_node(unsigned long size, int node)
{
	return __vmalloc_simple(size, 1, GFP_KERNEL, PAGE_KERNEL, node,
				__builtin_return_address(0));
}
EXPORT_SYMBOL(vmalloc_node);

void *vzalloc_node(unsigned long size, int node)
{
	return __vmalloc_simple(size, 1, GFP_KERNEL | __GFP_ZERO, PAGE_KERNEL, node,
				__builtin_return_address(0));
}
EXPORT_SYMBOL(vzalloc_node);

void *vmalloc_exec(unsigned long size)
{
	return __vmalloc_simple(size, 1, GFP_KERNEL, PAGE_KERNEL_EXEC, NUMA_NO_NODE,
				__builtin_return_address(0));
}

void *vmalloc_32(unsigned long size)
{
	return __vmalloc_simple(size, 1, GFP_KERNEL | __GFP_DMA32, PAGE_KERNEL, NUMA_NO_NODE,
				__builtin_return_address(0));
}
EXPORT_SYMBOL(vmalloc_32);

void *vmalloc_32_user(unsigned long size)
{
	return vmalloc_mark_usermap(__vmalloc_simple(size, 1,
						     GFP_KERNEL | __GFP_DMA32 | __GFP_ZERO,
						     PAGE_KERNEL, NUMA_NO_NODE,
						     __builtin_return_address(0)));
}
EXPORT_SYMBOL(vmalloc_32_user);

/* Builds page tables for an unmapped device area; each entry's address goes to ptes. */
struct vm_struct *alloc_vm_area(size_t size, pte_t **ptes)
{
	struct vm_struct *area;
	unsigned long addr, end;

	area = get_vm_area_caller(size, VM_AREA_IOREMAP, __builtin_return_address(0));
	if (!area)
		return NULL;

	addr = (unsigned long)area->addr;
	end = addr + get_vm_area_size(area);
	for (; addr < end; addr += PAGE_SIZE) {
		pgd_t *pgd = pgd_offset_k(addr);
		pte_t *pte;

		if (!vm_pud_table(*pgd))
			goto fail;
		pte = pte_alloc_kernel(pmd_offset(pud_offset(pgd, addr), addr), addr);
		if (!pte)
			goto fail;
		if (ptes)
			*ptes++ = pte;
	}
	return area;

fail:
	free_vm_area(area);
	return NULL;
}
EXPORT_SYMBOL_GPL(alloc_vm_area);

/* ---- Start-up ---- */

void __init vm_area_add_early(struct vm_struct *vm)
{
	struct vm_struct *tmp, **p;

	BUG_ON(vmap_initialized);
	for (p = &vmlist; (tmp = *p) != NULL; p = &tmp->next) {
		if (tmp->addr >= vm->addr) {
			BUG_ON((char *)tmp->addr < (char *)vm->addr + vm->size);
			break;
		}
		BUG_ON((char *)tmp->addr + tmp->size > (char *)vm->addr);
	}
	vm->next = *p;
	*p = vm;
}

void __init vm_area_register_early(struct vm_struct *vm, size_t align)
{
	static size_t vm_init_off __initdata;
	unsigned long addr;

	addr = ALIGN(VMALLOC_START + vm_init_off, align);
	vm_init_off = PAGE_ALIGN(addr + vm->size) - VMALLOC_START;

	vm->addr = (void *)addr;
	vm_area_add_early(vm);
}

void __init vmalloc_init(void)
{
	struct vmap_area *va;
	struct vm_struct *tmp;
	unsigned int cpu;

	arch_register_static_vm_areas();

	for_each_possible_cpu(cpu) {
		struct vfree_deferred *p = &per_cpu(vfree_deferred, cpu);

		vmap_block_queue_init(cpu);
		init_llist_head(&p->list);
		INIT_WORK(&p->wq, free_work);
	}

	/* The areas registered before now become ordinary busy ranges. */
	for (tmp = vmlist; tmp; tmp = tmp->next) {
		va = (struct vmap_area *)kzalloc(sizeof(*va), GFP_NOWAIT);
		BUG_ON(!va);
		va->flags = VMAP_AREA_VM;
		va->va_start = (unsigned long)tmp->addr;
		va->va_end = va->va_start + tmp->size;
		va->vm = tmp;
		__insert_vmap_area(va);
	}

	vmap_area_pcpu_hole = VMALLOC_END;
	vmap_initialized = true;
}

} /* extern "C" */
