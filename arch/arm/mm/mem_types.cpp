// SPDX-License-Identifier: GPL-2.0
/*
 * The memory types every kernel mapping is made from, and the cache policy
 * that completes them. The table starts with the bits common to all
 * processors; build_mem_type_table adapts it to this processor's control
 * register and architecture, and derives the default page protections.
 */
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/string.h>

#include <asm/cp15.h>
#include <asm/mach/map.h>
#include <asm/pgtable.h>
#include <asm/setup.h>
#include <asm/smp_plat.h>
#include <asm/system_info.h>

#include "mm.h"

#define PTE_V L_PTE_PRESENT
#define PTE_SH L_PTE_SHARED
#define PTE_AF L_PTE_YOUNG
#define PTE_IDX(n) ((pteval_t)(n) << 2)
#define BASE_DEV (PTE_V | PTE_AF | L_PTE_XN | L_PTE_DIRTY)
#define BASE_MEM (PTE_V | PTE_AF | L_PTE_DIRTY)

unsigned int cachepolicy __initdata = CPOLICY_WRITEBACK;
pmdval_t initial_pmd_value __initdata;
unsigned int ecc_mask __initdata;

pgprot_t pgprot_user;
pgprot_t pgprot_kernel;
pgprot_t pgprot_s2;
pgprot_t pgprot_s2_device;
pgprot_t pgprot_hyp_device;

const struct cachepolicy cache_policies[5] __initconst = {
	{"uncached", CR_W | CR_C, PMD_SECT_UNCACHED, L_PTE_MT_UNCACHED, L_PTE_S2_MT_UNCACHED},
	{"buffered", CR_C, PMD_SECT_BUFFERED, L_PTE_MT_BUFFERABLE, L_PTE_S2_MT_UNCACHED},
	{"writethrough", 0, PMD_SECT_WT, L_PTE_MT_WRITETHROUGH, L_PTE_S2_MT_WRITETHROUGH},
	{"writeback", 0, PMD_SECT_WB, L_PTE_MT_WRITEBACK, L_PTE_S2_MT_WRITEBACK},
	{"writealloc", 0, PMD_SECT_WBWA, L_PTE_MT_WRITEALLOC, L_PTE_S2_MT_WRITEBACK},
};

static struct mem_type mem_types[] __ro_after_init = {
	[MT_DEV_SHARED] = {
		.prot_pte = BASE_DEV | PTE_IDX(4) | PTE_SH,
		.prot_pte_s2 = BASE_DEV | PTE_IDX(1) | PTE_SH,
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT | PMD_SECT_S,
		.domain = 2,
	},
	[MT_DEV_NONSHARED] = {
		.prot_pte = BASE_DEV | PTE_IDX(4),
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT,
		.domain = 2,
	},
	[MT_DEV_CACHED] = {
		.prot_pte = BASE_DEV | PTE_IDX(3),
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT | PMD_SECT_WB,
		.domain = 2,
	},
	[MT_DEV_WC] = {
		.prot_pte = BASE_DEV | PTE_IDX(1),
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT,
		.domain = 2,
	},
	[MT_UNCACHED] = {
		.prot_pte = BASE_DEV,
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT | PMD_SECT_XN,
		.domain = 2,
	},
	[MT_CACHECLEAN] = {
		.prot_sect = PMD_TYPE_SECT | PMD_SECT_XN,
	},
	[MT_MINICLEAN] = {},
	[MT_LOW_VECTORS] = {
		.prot_pte = BASE_MEM | L_PTE_RDONLY,
		.prot_l1 = PMD_TYPE_TABLE,
		.domain = 3,
	},
	[MT_HIGH_VECTORS] = {
		.prot_pte = BASE_MEM | L_PTE_USER | L_PTE_RDONLY,
		.prot_l1 = PMD_TYPE_TABLE,
		.domain = 3,
	},
	[MT_MEMORY_RWX] = {
		.prot_pte = BASE_MEM,
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT,
	},
	[MT_MEMORY_RW] = {
		.prot_pte = BASE_MEM | L_PTE_XN,
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT,
	},
	[MT_ROM] = {
		.prot_sect = PMD_TYPE_SECT,
	},
	[MT_MEMORY_RWX_NONCACHED] = {
		.prot_pte = BASE_MEM | PTE_IDX(1),
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT,
	},
	[MT_MEMORY_RW_DTCM] = {
		.prot_pte = BASE_MEM | L_PTE_XN,
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT | PMD_SECT_XN,
	},
	[MT_MEMORY_RWX_ITCM] = {
		.prot_pte = BASE_MEM,
		.prot_l1 = PMD_TYPE_TABLE,
	},
	[MT_MEMORY_RW_SO] = {
		.prot_pte = BASE_MEM | L_PTE_XN,
		.prot_l1 = PMD_TYPE_TABLE,
		.prot_sect = PMD_TYPE_SECT | PMD_SECT_S | PMD_SECT_XN,
	},
	[MT_MEMORY_DMA_READY] = {
		.prot_pte = BASE_MEM | L_PTE_XN,
		.prot_l1 = PMD_TYPE_TABLE,
	},
};

static_assert(ARRAY_SIZE(mem_types) == 17, "17 memory types");

extern "C" const struct mem_type *get_mem_type(unsigned int type)
{
	return type < ARRAY_SIZE(mem_types) ? &mem_types[type] : NULL;
}

/* Selects the policy whose block bits the boot page tables were made with. */
extern "C" void __init init_default_cache_policy(unsigned long pmd)
{
	initial_pmd_value = pmd;
	pmd &= PMD_SECT_CACHE_MASK;
	for (unsigned int i = 0; i < ARRAY_SIZE(cache_policies); i++) {
		if (cache_policies[i].pmd == pmd) {
			cachepolicy = i;
			return;
		}
	}
	pr_err("ERROR: could not find cache policy\n");
}

/*
 * "cachepolicy=": a value that begins with a policy name selects it. From
 * ARMv6 on the policy is fixed by the boot page tables, so a different
 * choice is only reported.
 */
extern "C" int __init early_cachepolicy(char *p)
{
	int selected = -1;

	for (unsigned int i = 0; i < ARRAY_SIZE(cache_policies); i++) {
		size_t len = strlen(cache_policies[i].policy);

		if (memcmp(p, cache_policies[i].policy, len) == 0) {
			selected = i;
			break;
		}
	}
	if (selected == -1)
		pr_err("ERROR: unknown or unsupported cache policy\n");

	if (cpu_architecture() >= CPU_ARCH_ARMv6 && selected != (int)cachepolicy) {
		pr_warn("Only cachepolicy=%s supported on ARMv6 and later\n",
			cache_policies[cachepolicy].policy);
		return 0;
	}
	if (selected >= 0)
		cachepolicy = selected;
	return 0;
}
early_param("cachepolicy", early_cachepolicy);

extern "C" int __init early_nocache(char *p)
{
	char policy[] = "buffered";

	pr_warn("nocache is deprecated; use cachepolicy=%s\n", policy);
	early_cachepolicy(policy);
	return 0;
}
early_param("nocache", early_nocache);

extern "C" int __init early_nowrite(char *p)
{
	char policy[] = "uncached";

	pr_warn("nowb is deprecated; use cachepolicy=%s\n", policy);
	early_cachepolicy(policy);
	return 0;
}
early_param("nowb", early_nowrite);

extern "C" void __init build_mem_type_table(void)
{
	const struct cachepolicy *cp;
	unsigned int cr = get_cr();
	pteval_t user_pgprot, kern_pgprot, vecs_pgprot;
	pteval_t hyp_device_pgprot, s2_pgprot, s2_device_pgprot;
	int cpu_arch = cpu_architecture();
	bool xp = cpu_arch >= CPU_ARCH_ARMv6 && (cr & CR_XP);
	bool tre = cpu_arch >= CPU_ARCH_ARMv7 && (cr & CR_TRE);
	unsigned int i;

	if (cpu_arch < CPU_ARCH_ARMv5) {
		if (cachepolicy > CPOLICY_WRITEBACK)
			cachepolicy = CPOLICY_WRITEBACK;
		ecc_mask = 0;
	}

	if (is_smp()) {
		if (cachepolicy != CPOLICY_WRITEALLOC) {
			pr_warn("Forcing write-allocate cache policy for SMP\n");
			cachepolicy = CPOLICY_WRITEALLOC;
		}
		if (!(initial_pmd_value & PMD_SECT_S)) {
			pr_warn("Forcing shared mappings for SMP\n");
			initial_pmd_value |= PMD_SECT_S;
		}
	}

	/* Shareable blocks need the extended page-table format. */
	if (!xp)
		for (i = 0; i < ARRAY_SIZE(mem_types); i++)
			mem_types[i].prot_sect &= ~PMD_SECT_S;

	if (xp) {
		/* Device and data mappings are never executable. */
		mem_types[MT_DEV_SHARED].prot_sect |= PMD_SECT_XN;
		mem_types[MT_DEV_NONSHARED].prot_sect |= PMD_SECT_XN;
		mem_types[MT_DEV_CACHED].prot_sect |= PMD_SECT_XN;
		mem_types[MT_DEV_WC].prot_sect |= PMD_SECT_XN;
		mem_types[MT_MEMORY_RW].prot_sect |= PMD_SECT_XN;
		if (tre)
			mem_types[MT_DEV_WC].prot_sect |= PMD_SECT_BUFFERED;
		else
			mem_types[MT_DEV_SHARED].prot_sect |= PMD_SECT_BUFFERED;
	} else {
		mem_types[MT_DEV_WC].prot_sect |= PMD_SECT_BUFFERABLE;
	}

	cp = &cache_policies[cachepolicy];
	vecs_pgprot = kern_pgprot = user_pgprot = cp->pte;
	s2_pgprot = cp->pte_s2;
	hyp_device_pgprot = mem_types[MT_DEV_SHARED].prot_pte;
	s2_device_pgprot = mem_types[MT_DEV_SHARED].prot_pte_s2;

	if (xp && (initial_pmd_value & PMD_SECT_S)) {
		user_pgprot |= L_PTE_SHARED;
		kern_pgprot |= L_PTE_SHARED;
		vecs_pgprot |= L_PTE_SHARED;
		s2_pgprot |= L_PTE_SHARED;
		static const unsigned int shared_types[] = {MT_DEV_CACHED, MT_DEV_WC, MT_MEMORY_RWX,
							    MT_MEMORY_RW, MT_MEMORY_RWX_NONCACHED};
		for (unsigned int t : shared_types) {
			mem_types[t].prot_sect |= PMD_SECT_S;
			mem_types[t].prot_pte |= L_PTE_SHARED;
		}
		mem_types[MT_MEMORY_DMA_READY].prot_pte |= L_PTE_SHARED;
	}

	/* Non-cacheable normal memory: attribute index 1 under TEX remap. */
	if (tre)
		mem_types[MT_MEMORY_RWX_NONCACHED].prot_sect |= PMD_SECT_BUFFERED;
	else if (cpu_arch < CPU_ARCH_ARMv6)
		mem_types[MT_MEMORY_RWX_NONCACHED].prot_sect |= PMD_SECT_BUFFERABLE;

	for (i = 0; i < ARRAY_SIZE(mem_types); i++) {
		mem_types[i].prot_pte |= PTE_EXT_AF;
		if (mem_types[i].prot_sect)
			mem_types[i].prot_sect |= PMD_SECT_AF;
	}
	kern_pgprot |= PTE_EXT_AF;
	vecs_pgprot |= PTE_EXT_AF;
	user_pgprot |= PTE_EXT_PXN;

	for (i = 0; i < 16; i++)
		protection_map[i] |= user_pgprot;

	mem_types[MT_LOW_VECTORS].prot_pte |= vecs_pgprot;
	mem_types[MT_HIGH_VECTORS].prot_pte |= vecs_pgprot;

	pgprot_user = L_PTE_PRESENT | L_PTE_YOUNG | user_pgprot;
	pgprot_kernel = L_PTE_PRESENT | L_PTE_YOUNG | L_PTE_DIRTY | kern_pgprot;
	pgprot_s2 = L_PTE_PRESENT | L_PTE_YOUNG | s2_pgprot;
	pgprot_s2_device = s2_device_pgprot;
	pgprot_hyp_device = hyp_device_pgprot;

	mem_types[MT_LOW_VECTORS].prot_l1 |= ecc_mask;
	mem_types[MT_HIGH_VECTORS].prot_l1 |= ecc_mask;
	mem_types[MT_MEMORY_RWX].prot_sect |= ecc_mask | cp->pmd;
	mem_types[MT_MEMORY_RWX].prot_pte |= kern_pgprot;
	mem_types[MT_MEMORY_RW].prot_sect |= ecc_mask | cp->pmd;
	mem_types[MT_MEMORY_RW].prot_pte |= kern_pgprot;
	mem_types[MT_MEMORY_DMA_READY].prot_pte |= kern_pgprot;
	mem_types[MT_MEMORY_RWX_NONCACHED].prot_sect |= ecc_mask;
	mem_types[MT_ROM].prot_sect |= cp->pmd;

	switch (cachepolicy) {
	case CPOLICY_WRITETHROUGH:
		mem_types[MT_CACHECLEAN].prot_sect |= PMD_SECT_WT;
		break;
	case CPOLICY_WRITEBACK:
	case CPOLICY_WRITEALLOC:
		mem_types[MT_CACHECLEAN].prot_sect |= PMD_SECT_WB;
		break;
	}
	pr_info("Memory policy: %sData cache %s\n", ecc_mask ? "ECC enabled, " : "", cp->policy);
}
