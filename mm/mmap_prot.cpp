// SPDX-License-Identifier: GPL-2.0
/*
 * Hardware protections of user mappings: the table indexed by the read,
 * write, exec and shared flags (the architecture adds its memory-type,
 * shareability and privileged-execute-never bits at boot), and the
 * protection a VMA's new entries get.
 */
#include <norva/export.h>
#include <norva/mm.h>
#include "vma.h"

/* Private writable entries start read-only: their first write copies. */
#define PROT_NONE_ENTRY (L_PTE_PRESENT | L_PTE_YOUNG | L_PTE_RDONLY | L_PTE_XN | L_PTE_NONE)
#define PROT_RO (L_PTE_PRESENT | L_PTE_USER | L_PTE_YOUNG | L_PTE_RDONLY | L_PTE_XN)
#define PROT_RO_X (L_PTE_PRESENT | L_PTE_USER | L_PTE_YOUNG | L_PTE_RDONLY)
#define PROT_RW (L_PTE_PRESENT | L_PTE_USER | L_PTE_YOUNG | L_PTE_XN)
#define PROT_RW_X (L_PTE_PRESENT | L_PTE_USER | L_PTE_YOUNG)

pgprot_t protection_map[16] = {
	/* private: none, r, w, rw, x, rx, wx, rwx */
	PROT_NONE_ENTRY, PROT_RO, PROT_RO, PROT_RO, PROT_RO_X, PROT_RO_X, PROT_RO_X, PROT_RO_X,
	/* shared: none, r, w, rw, x, rx, wx, rwx */
	PROT_NONE_ENTRY, PROT_RO, PROT_RW, PROT_RW, PROT_RO_X, PROT_RO_X, PROT_RW_X, PROT_RW_X,
};

static_assert(PROT_NONE_ENTRY == 0x0640000000000403ULL);
static_assert(PROT_RO == 0x0440000000000443ULL);
static_assert(PROT_RO_X == 0x0400000000000443ULL);
static_assert(PROT_RW == 0x0040000000000443ULL);
static_assert(PROT_RW_X == 0x0000000000000443ULL);

/* The table's protection for flags, keeping an uncached or buffered memory type of old. */
static pgprot_t vm_pgprot_modify(pgprot_t oldprot, unsigned long vm_flags)
{
	pgprot_t prot = vm_get_page_prot(vm_flags);
	pteval_t type = pgprot_val(oldprot) & L_PTE_MT_MASK;

	if (type == L_PTE_MT_UNCACHED || type == L_PTE_MT_BUFFERABLE)
		prot = (prot & ~L_PTE_MT_MASK) | type;
	return prot;
}

extern "C" {

pgprot_t vm_get_page_prot(unsigned long vm_flags)
{
	return protection_map[vm_flags & (VM_READ | VM_WRITE | VM_EXEC | VM_SHARED)];
}
EXPORT_SYMBOL(vm_get_page_prot);

/*
 * Whether the first write to each page of a shared writable mapping must
 * be reported (to the file's page_mkwrite, or to dirty accounting).
 */
int vma_wants_writenotify(struct vm_area_struct *vma, pgprot_t vm_page_prot)
{
	unsigned long vm_flags = vma->vm_flags;
	const struct vm_operations_struct *vm_ops = vma->vm_ops;

	if ((vm_flags & (VM_WRITE | VM_SHARED)) != (VM_WRITE | VM_SHARED))
		return 0;
	if (vm_ops && (vm_ops->page_mkwrite || vm_ops->pfn_mkwrite))
		return 1;
	/* A driver chose a protection of its own. */
	if (pgprot_val(vm_page_prot) != pgprot_val(vm_pgprot_modify(vm_page_prot, vm_flags)))
		return 0;
	if (vm_flags & VM_PFNMAP)
		return 0;
	return vma->vm_file && vma_file_accounts_dirty(vma);
}

void vma_set_page_prot(struct vm_area_struct *vma)
{
	unsigned long vm_flags = vma->vm_flags;
	pgprot_t vm_page_prot = vm_pgprot_modify(vma->vm_page_prot, vm_flags);

	if (vma_wants_writenotify(vma, vm_page_prot))
		vm_page_prot = vm_pgprot_modify(vm_page_prot, vm_flags & ~VM_SHARED);
	WRITE_ONCE(vma->vm_page_prot, vm_page_prot);
}

} /* extern "C" */
