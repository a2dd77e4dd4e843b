/* SPDX-License-Identifier: GPL-2.0 */
/* Internal interfaces of the architecture's memory-management code. */
#ifndef _ARCH_ARM_MM_MM_H
#define _ARCH_ARM_MM_MM_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/types.h>
#include <asm/page.h>

/* The page and block bits of one memory type. */
struct mem_type {
	pteval_t prot_pte;    /* last-level entry */
	pteval_t prot_pte_s2; /* stage 2, device memory only */
	pmdval_t prot_l1;     /* second-level entry pointing at a page table; 0: no pages */
	pmdval_t prot_sect;   /* 2 MiB block; 0: no blocks */
	unsigned int domain;  /* kept; these tables have no domains */
};

/* One cache policy that "cachepolicy=" can name. */
struct cachepolicy {
	const char policy[16];
	unsigned int cr_mask;
	pmdval_t pmd;
	pteval_t pte;
	pteval_t pte_s2;
};

#define CPOLICY_UNCACHED 0
#define CPOLICY_BUFFERED 1
#define CPOLICY_WRITETHROUGH 2
#define CPOLICY_WRITEBACK 3
#define CPOLICY_WRITEALLOC 4

/* Flags of a static mapping area. */
#define VM_ARM_STATIC_MAPPING 0x40000000
#define VM_ARM_EMPTY_MAPPING 0x20000000
#define VM_ARM_MTYPE(mt) ((mt) << 20)
#define VM_ARM_MTYPE_MASK (0x1f << 20)
#define VM_IOREMAP 0x00000001

/* A static mapping area: what iotable_init mapped or a reservation. */
struct static_vm {
	unsigned long addr;
	unsigned long size;
	unsigned long flags;
	phys_addr_t phys_addr;
	const void *caller;
	struct list_head list;
};

__BEGIN_DECLS
/* The mem_type record of a type number, or NULL. */
const struct mem_type *get_mem_type(unsigned int type);

extern struct list_head static_vmlist;
/* Inserts svm before the first area that starts higher. */
void add_static_vm_early(struct static_vm *svm);

/* The cache-policy state (init data). */
extern unsigned int cachepolicy;
extern pmdval_t initial_pmd_value;
extern unsigned int ecc_mask;
extern const struct cachepolicy cache_policies[5];

/* The user page protections indexed by read/write/exec/shared. */
extern pgprot_t protection_map[16];

/* Completes the memory types for this processor; prints the policy. */
void build_mem_type_table(void);
int early_cachepolicy(char *p);
int early_nocache(char *p);
int early_nowrite(char *p);

/* Zeroed boot memory at its linear address; panics when none is left. */
void *early_alloc_aligned(unsigned long sz, unsigned long align);
void *early_alloc(unsigned long sz);
/* The last-level table behind *pmd, allocated with alloc when empty. */
pte_t *arm_pte_alloc(pmd_t *pmd, unsigned long addr, pmdval_t prot,
		     void *(*alloc)(unsigned long sz));
/* Maps one descriptor into swapper_pg_dir (start-up only). */
struct map_desc;
void create_mapping(const struct map_desc *md);

/* End of directly mapped low memory. */
extern phys_addr_t arm_lowmem_limit;
int early_vmalloc(char *arg);
extern void *vmalloc_min;
__END_DECLS

#endif
