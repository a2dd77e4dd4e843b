// SPDX-License-Identifier: GPL-2.0
/*
 * The life of a whole address space: the copy of its mappings at fork,
 * the teardown of every mapping when its last user is gone, and the
 * special mappings the kernel places into processes itself.
 */
#include <norva/errno.h>
#include <norva/err.h>
#include <norva/export.h>
#include <norva/hugetlb.h>
#include <norva/mm.h>
#include <norva/oom.h>
#include <norva/mman.h>
#include <norva/mmu_gather.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/security.h>
#include <norva/userfaultfd_k.h>
#include <asm/cacheflush.h>
#include <asm/tlbflush.h>
#include "vma.h"

extern "C" {

int dup_mmap(struct mm_struct *mm, struct mm_struct *oldmm)
	__no_thread_safety_analysis /* both mmap_sems, released at the common exit */
{
	struct vm_area_struct *mpnt, *tmp, *prev = NULL, **pprev;
	struct rb_node **rb_link, *rb_parent = NULL;
	unsigned long charge = 0;
	int retval = 0;
	LIST_HEAD(uf);

	if (down_write_killable(&oldmm->mmap_sem))
		return -EINTR;
	down_write(&mm->mmap_sem);
	/* The child runs the parent's program until it executes another. */
	mm->exe_file = get_mm_exe_file(oldmm);

	mm->total_vm = oldmm->total_vm;
	mm->data_vm = oldmm->data_vm;
	mm->exec_vm = oldmm->exec_vm;
	mm->stack_vm = oldmm->stack_vm;
	rb_link = &mm->mm_rb.rb_node;
	pprev = &mm->mmap;

	for (mpnt = oldmm->mmap; mpnt; mpnt = mpnt->vm_next) {
		if (mpnt->vm_flags & VM_DONTCOPY) {
			vm_stat_account(mm, mpnt->vm_flags, -(long)vma_pages(mpnt));
			continue;
		}
		charge = 0;
		if (mpnt->vm_flags & VM_ACCOUNT) {
			unsigned long len = vma_pages(mpnt);

			if (security_vm_enough_memory_mm(oldmm, (long)len))
				goto fail_nomem;
			charge = len;
		}
		tmp = vm_area_dup(mpnt);
		if (!tmp)
			goto fail_nomem;
		tmp->vm_mm = mm;
		retval = dup_userfaultfd(tmp, &uf);
		if (retval)
			goto fail_nomem_anon_vma_fork;
		if (tmp->vm_flags & VM_WIPEONFORK) {
			/* The child starts from zeroes. */
			tmp->anon_vma = NULL;
			if (anon_vma_prepare(tmp))
				goto fail_nomem_anon_vma_fork;
		} else if (anon_vma_fork(tmp, mpnt)) {
			goto fail_nomem_anon_vma_fork;
		}
		tmp->vm_flags &= ~(VM_LOCKED | VM_LOCKONFAULT);
		tmp->vm_next = tmp->vm_prev = NULL;
		if (tmp->vm_file)
			vma_file_dup(tmp, mpnt);
		/* The child starts without the parent's private reservations. */
		if (is_vm_hugetlb_page(tmp))
			reset_vma_resv_huge_pages(tmp);

		/* The child's list and tree are built in address order, always to the right. */
		*pprev = tmp;
		pprev = &tmp->vm_next;
		tmp->vm_prev = prev;
		prev = tmp;
		__vma_link_rb(mm, tmp, rb_link, rb_parent);
		rb_link = &tmp->vm_rb.rb_right;
		rb_parent = &tmp->vm_rb;
		mm->map_count++;

		if (!(tmp->vm_flags & VM_WIPEONFORK))
			retval = copy_page_range(mm, oldmm, mpnt);
		if (tmp->vm_ops && tmp->vm_ops->open)
			tmp->vm_ops->open(tmp);
		if (retval)
			goto out;
	}
out:
	up_write(&mm->mmap_sem);
	/* The parent's entries lost write access. */
	flush_tlb_mm(oldmm);
	up_write(&oldmm->mmap_sem);
	dup_userfaultfd_complete(&uf);
	return retval;

fail_nomem_anon_vma_fork:
	vm_area_free(tmp);
fail_nomem:
	retval = -ENOMEM;
	vm_unacct_memory((long)charge);
	goto out;
}

void exit_mmap(struct mm_struct *mm)
{
	struct mmu_gather tlb;
	struct vm_area_struct *vma;
	unsigned long nr_accounted = 0;

	if (mm->locked_vm) {
		for (vma = mm->mmap; vma; vma = vma->vm_next) {
			if (vma->vm_flags & VM_LOCKED) {
				mm->locked_vm -= vma_pages(vma);
				munlock_vma_pages_range(vma, vma->vm_start, vma->vm_end);
			}
		}
	}
	vma = mm->mmap;
	/* A fork that failed early. */
	if (!vma)
		return;
	/* An OOM victim's space: reaped here, and the reaper kept out from now on. */
	exit_oom_mm(mm);

	flush_cache_mm(mm);
	tlb_gather_mmu(&tlb, mm, 0, ~0UL);
	unmap_vmas(&tlb, vma, 0, ~0UL);
	free_pgtables(&tlb, vma, FIRST_USER_ADDRESS, USER_PGTABLES_CEILING);
	tlb_finish_mmu(&tlb, 0, ~0UL);

	while (vma) {
		if (vma->vm_flags & VM_ACCOUNT)
			nr_accounted += vma_pages(vma);
		vma = remove_vma(vma);
		cond_resched();
	}
	mm->mmap = NULL;
	mm->mm_rb = RB_ROOT;
	mm->map_count = 0;
	vm_unacct_memory((long)nr_accounted);
}

} /* extern "C" */

/* Special mappings: their pages come from the descriptor in vm_private_data. */
static void special_mapping_close(struct vm_area_struct *vma)
{
}

static const char *special_mapping_name(struct vm_area_struct *vma)
{
	return ((struct vm_special_mapping *)vma->vm_private_data)->name;
}

static int special_mapping_mremap(struct vm_area_struct *new_vma)
{
	const struct vm_special_mapping *sm =
		(const struct vm_special_mapping *)new_vma->vm_private_data;

	if (WARN_ON_ONCE(current->mm != new_vma->vm_mm))
		return -EFAULT;
	return sm->mremap ? sm->mremap(sm, new_vma) : 0;
}

static vm_fault_t special_mapping_fault(struct vm_fault *vmf)
{
	struct vm_area_struct *vma = vmf->vma;
	const struct vm_special_mapping *sm =
		(const struct vm_special_mapping *)vma->vm_private_data;
	struct page **pages;
	pgoff_t pgoff;

	if (sm->fault)
		return sm->fault(sm, vmf->vma, vmf);
	pages = sm->pages;
	for (pgoff = vmf->pgoff; pgoff && *pages; ++pages)
		pgoff--;
	if (*pages) {
		struct page *page = *pages;

		get_page(page);
		vmf->page = page;
		return 0;
	}
	return VM_FAULT_SIGBUS;
}

static const struct vm_operations_struct special_mapping_vmops = {
	.close = special_mapping_close,
	.mremap = special_mapping_mremap,
	.fault = special_mapping_fault,
	.name = special_mapping_name,
};

extern "C" {

struct vm_area_struct *__install_special_mapping(struct mm_struct *mm, unsigned long addr,
						 unsigned long len, unsigned long vm_flags,
						 void *priv,
						 const struct vm_operations_struct *ops)
{
	struct vm_area_struct *vma = vm_area_alloc(mm);
	int ret;

	if (unlikely(!vma))
		return (struct vm_area_struct *)ERR_PTR(-ENOMEM);
	vma->vm_start = addr;
	vma->vm_end = addr + len;
	vma->vm_flags = vm_flags | mm->def_flags | VM_DONTEXPAND;
	vma->vm_page_prot = vm_get_page_prot(vma->vm_flags);
	vma->vm_ops = ops;
	vma->vm_private_data = priv;
	ret = insert_vm_struct(mm, vma);
	if (ret) {
		vm_area_free(vma);
		return (struct vm_area_struct *)ERR_PTR(ret);
	}
	vm_stat_account(mm, vma->vm_flags, (long)(len >> PAGE_SHIFT));
	return vma;
}

struct vm_area_struct *_install_special_mapping(struct mm_struct *mm, unsigned long addr,
						unsigned long len, unsigned long vm_flags,
						const struct vm_special_mapping *spec)
{
	return __install_special_mapping(mm, addr, len, vm_flags, (void *)spec,
					 &special_mapping_vmops);
}

} /* extern "C" */
