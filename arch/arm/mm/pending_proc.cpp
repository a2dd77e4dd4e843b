// SPDX-License-Identifier: GPL-2.0
/* Temporary: replaced by the virtual-memory code's page-directory allocation when it lands. */
#include <asm/pgtable.h>

extern "C" {

pgd_t *pgd_alloc(struct mm_struct *mm)
{
	return nullptr; /* no page directory can be made yet: the address space fails with -ENOMEM */
}

void pgd_free(struct mm_struct *mm, pgd_t *pgd)
{
}

} /* extern "C" */
