// SPDX-License-Identifier: GPL-2.0
/*
 * The address-space calls fork and exit make, kept out of this test
 * program: it forks kernel threads only, which have no address space, so a
 * copy is refused and a teardown has nothing to do.
 */
#include <norva/errno.h>
#include <norva/mm.h>
#include <asm/pgtable.h>

extern "C" {
int dup_mmap(struct mm_struct *mm, struct mm_struct *oldmm) { return -ENOMEM; }
void exit_mmap(struct mm_struct *mm) {}
pgd_t *pgd_alloc(struct mm_struct *mm) { return nullptr; }
void pgd_free(struct mm_struct *mm, pgd_t *pgd) {}
} /* extern "C" */
