/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Virtually contiguous kernel memory: areas of the vmalloc space backed by
 * separately allocated pages (vmalloc), caller pages mapped together (vmap,
 * vm_map_ram), and reservations for device mappings (get_vm_area).
 */
#ifndef _NORVA_VMALLOC_H
#define _NORVA_VMALLOC_H

#include <norva/compiler.h>
#include <norva/gfp.h>
#include <norva/list.h>
#include <norva/llist.h>
#include <norva/rbtree.h>
#include <norva/types.h>
#include <asm/page.h>
#include <asm/pgtable.h>

struct notifier_block;
struct page;

/* Kinds of vm_struct (bits from 0x80000 up are the architecture's own). */
#define VM_AREA_IOREMAP 0x00000001       /* device mapping, aligned to its size */
#define VM_AREA_ALLOC 0x00000002         /* pages allocated by vmalloc */
#define VM_AREA_MAP 0x00000004           /* caller pages mapped by vmap */
#define VM_AREA_USERMAP 0x00000008       /* may be mapped into user space */
#define VM_AREA_UNINITIALIZED 0x00000020 /* still being filled */
#define VM_AREA_NO_GUARD 0x00000040      /* no guard page at the end */

/* vmap_area flags. */
#define VMAP_AREA_LAZY_FREE 0x02 /* released, waits for the lazy purge */
#define VMAP_AREA_VM 0x04        /* carries a vm_struct */

/* One mapped area of the vmalloc space, owned by whoever allocated it. */
struct vm_struct {
	struct vm_struct *next; /* only on the start-up list */
	void *addr;
	unsigned long size;     /* with the guard page unless VM_AREA_NO_GUARD */
	unsigned long flags;
	struct page **pages;
	unsigned int nr_pages;
	phys_addr_t phys_addr;  /* device mappings */
	const void *caller;
};

/* One busy range of kernel virtual addresses. */
struct vmap_area {
	unsigned long va_start;
	unsigned long va_end;
	unsigned long flags;
	struct rb_node rb_node;      /* in vmap_area_root, by address */
	struct list_head list;       /* in vmap_area_list, by address */
	struct llist_node purge_list; /* waiting for the lazy purge */
	struct vm_struct *vm;
	struct callback_head callback_head;
};

struct seq_operations;

__BEGIN_DECLS
extern struct list_head vmap_area_list;
extern bool vmap_initialized;
/* The body of /proc/vmallocinfo. */
extern const struct seq_operations vmalloc_op;

void vm_unmap_ram(const void *mem, unsigned int count);
void *vm_map_ram(struct page **pages, unsigned int count, int node, pgprot_t prot);
void vm_unmap_aliases(void);
void purge_fragmented_blocks_allcpus(void);

void vmalloc_init(void);

void *vmalloc(unsigned long size);
void *vzalloc(unsigned long size);
void *vmalloc_user(unsigned long size);
void *vmalloc_node(unsigned long size, int node);
void *vzalloc_node(unsigned long size, int node);
void *vmalloc_exec(unsigned long size);
void *vmalloc_32(unsigned long size);
void *vmalloc_32_user(unsigned long size);
void *__vmalloc(unsigned long size, gfp_t gfp_mask, pgprot_t prot);
void *__vmalloc_node_range(unsigned long size, unsigned long align, unsigned long start,
			   unsigned long end, gfp_t gfp_mask, pgprot_t prot,
			   unsigned long vm_flags, int node, const void *caller);
void *__vmalloc_node_flags_caller(unsigned long size, int node, gfp_t flags, const void *caller);

void vfree(const void *addr);
void vfree_atomic(const void *addr);
void *vmap(struct page **pages, unsigned int count, unsigned long flags, pgprot_t prot);
void vunmap(const void *addr);

void vmalloc_sync_mappings(void);
void vmalloc_sync_unmappings(void);

struct vm_struct *get_vm_area(unsigned long size, unsigned long flags);
struct vm_struct *get_vm_area_caller(unsigned long size, unsigned long flags, const void *caller);
struct vm_struct *__get_vm_area(unsigned long size, unsigned long flags, unsigned long start,
				unsigned long end);
struct vm_struct *__get_vm_area_caller(unsigned long size, unsigned long flags,
				       unsigned long start, unsigned long end, const void *caller);
void free_vm_area(struct vm_struct *area);
struct vm_struct *remove_vm_area(const void *addr);
struct vm_struct *find_vm_area(const void *addr);
struct vm_struct *alloc_vm_area(size_t size, pte_t **ptes);

int map_vm_area(struct vm_struct *area, pgprot_t prot, struct page **pages);
int map_kernel_range_noflush(unsigned long start, unsigned long size, pgprot_t prot,
			     struct page **pages);
void unmap_kernel_range_noflush(unsigned long addr, unsigned long size);
void unmap_kernel_range(unsigned long addr, unsigned long size);

struct page *vmalloc_to_page(const void *addr);
unsigned long vmalloc_to_pfn(const void *addr);
bool is_vmalloc_or_module_addr(const void *x);

long vread(char *buf, char *addr, unsigned long count);
long vwrite(char *buf, char *addr, unsigned long count);

int register_vmap_purge_notifier(struct notifier_block *nb);
int unregister_vmap_purge_notifier(struct notifier_block *nb);
void set_iounmap_nonlazy(void);

void vm_area_add_early(struct vm_struct *vm);
void vm_area_register_early(struct vm_struct *vm, size_t align);

struct vm_struct **pcpu_get_vm_areas(const unsigned long *offsets, const size_t *sizes,
				     int nr_vms, size_t align);
void pcpu_free_vm_areas(struct vm_struct **vms, int nr_vms);
__END_DECLS

/* The usable size of an area: without its guard page. */
static inline size_t get_vm_area_size(const struct vm_struct *area)
{
	if (!(area->flags & VM_AREA_NO_GUARD))
		return area->size - PAGE_SIZE;
	return area->size;
}

static inline bool is_vmalloc_addr(const void *x)
{
	unsigned long addr = (unsigned long)x;

	return addr >= VMALLOC_START && addr < VMALLOC_END;
}

#endif /* _NORVA_VMALLOC_H */
