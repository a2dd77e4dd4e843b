// SPDX-License-Identifier: GPL-2.0
/*
 * Page directories of user address spaces: four first-level entries of
 * one GiB each. The last (kernel space) is shared with the kernel's master
 * table; the one holding the module area gets a second-level table of its
 * own, whose module entries are copied from the master on first use.
 */
#include <norva/bug.h>
#include <norva/mm.h>
#include <norva/rmap.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <asm/cp15.h>
#include <asm/pgalloc.h>
#include <asm/pgtable_kernel.h>
#include <asm/pgtable.h>

#define PGD_BYTES (PTRS_PER_PGD * sizeof(pgd_t))

/* The kernel's entries of address 0 (vector and stub pages) for low vectors. */
static int pgd_map_low_vectors(struct mm_struct *mm, pgd_t *pgd)
{
	pud_t *pud = pud_offset(pgd, 0);
	pmd_t *pmd;
	pgtable_t table;
	pte_t *pte, *init_pte;

	if (__pmd_alloc(mm, pud, 0))
		return -ENOMEM;
	pmd = pmd_offset(pud, 0);
	table = pte_alloc_one(mm, 0);
	if (!table) {
		phys_addr_t pmd_table = pud_table_phys(*pud);

		BUG_ON(pmd_table & ~PAGE_MASK);
		pud_clear(pud);
		pmd_free(mm, (pmd_t *)__va(pmd_table));
		atomic_long_sub(PAGE_SIZE, &mm->pgtables_bytes);
		return -ENOMEM;
	}
	atomic_long_add(PAGE_SIZE, &mm->pgtables_bytes);
	pmd_populate_table(mm, pmd, table);
	init_pte = pte_offset_kernel(pmd_offset(pud_offset(pgd_offset_k(0), 0), 0), 0);
	pte = (pte_t *)kmap_atomic(table);
	set_pte_ext(pte + 0, init_pte[0], 0);
	set_pte_ext(pte + 1, init_pte[1], 0);
	kunmap_atomic(pte);
	return 0;
}

/* Frees the second-level table behind a first-level entry and clears it. */
static void pgd_free_pmd_table(struct mm_struct *mm, pgd_t *pgd)
{
	pmd_t *pmd = pud_page_vaddr(*pgd);

	pud_clear(pgd);
	pmd_free(mm, pmd);
	atomic_long_sub(PAGE_SIZE, &mm->pgtables_bytes);
}

extern "C" {

pgd_t *pgd_alloc(struct mm_struct *mm)
{
	pgd_t *new_pgd = (pgd_t *)kmalloc(PGD_BYTES, GFP_KERNEL);

	if (!new_pgd)
		return NULL;
	memset(new_pgd, 0, PGD_BYTES - sizeof(pgd_t));
	new_pgd[PTRS_PER_PGD - 1] = swapper_pg_dir[PTRS_PER_PGD - 1];
	clean_dcache_area(new_pgd, PGD_BYTES);

	/* The module area shares the user part's GiB: its own second-level table. */
	if (__pmd_alloc(mm, pud_offset(new_pgd + pgd_index(MODULES_VADDR), MODULES_VADDR),
			MODULES_VADDR))
		goto no_pmd;
	if (!vectors_high() && pgd_map_low_vectors(mm, new_pgd))
		goto no_pmd;
	return new_pgd;

no_pmd:
	pgd_free(mm, new_pgd);
	return NULL;
}

void pgd_free(struct mm_struct *mm, pgd_t *pgd_base)
{
	pgd_t *pgd = pgd_base;

	if (!pgd_base)
		return;
	/* The first 2 MiB lie below every mapping's floor: their table is freed here. */
	if (!pgd_none(*pgd)) {
		if (pud_bad(*pgd)) {
			pud_clear_bad(pgd);
		} else {
			pmd_t *pmd = pmd_offset(pgd, 0);

			if (!pmd_none(*pmd)) {
				if (pmd_bad(*pmd)) {
					pmd_clear_bad(pmd);
				} else {
					pgtable_t pte = pmd_page(*pmd);

					pmd_clear(pmd);
					pte_free(mm, pte);
					atomic_long_sub(PAGE_SIZE, &mm->pgtables_bytes);
				}
			}
			pgd_free_pmd_table(mm, pgd);
		}
	}
	for (pgd = pgd_base; pgd < pgd_base + PTRS_PER_PGD; pgd++) {
		if (pgd_none(*pgd) || (pgd_val(*pgd) & L_PGD_SWAPPER))
			continue;
		if (pud_bad(*pgd)) {
			pud_clear_bad(pgd);
			continue;
		}
		pgd_free_pmd_table(mm, pgd);
	}
	kfree(pgd_base);
}

} /* extern "C" */
