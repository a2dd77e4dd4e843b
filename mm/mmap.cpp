// SPDX-License-Identifier: GPL-2.0
/*
 * Creating and removing mappings: mmap, munmap and the program break, the
 * address-space limits they check, and the page-class statistics.
 * Every change of the VMA set happens with mmap_sem held for writing;
 * population runs after the lock is released.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/hugetlb.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/mmu_gather.h>
#include <norva/printk.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/shmem_fs.h>
#include <uapi/norva/mman.h>
#include "vma.h"

int sysctl_max_map_count = 65530;
static bool ignore_rlimit_data;

static unsigned long calc_vm_flag_bits(unsigned long flags)
{
	return ((flags & MAP_GROWSDOWN) ? VM_GROWSDOWN : 0) |
	       ((flags & MAP_DENYWRITE) ? VM_DENYWRITE : 0) |
	       ((flags & MAP_LOCKED) ? VM_LOCKED : 0) | ((flags & MAP_SYNC) ? VM_SYNC : 0);
}

/* Whether a lock of len more bytes stays within the locked-memory limit. */
static bool mlock_future_check(struct mm_struct *mm, unsigned long flags, unsigned long len)
{
	if (!(flags & VM_LOCKED))
		return true;
	unsigned long locked = (len >> PAGE_SHIFT) + mm->locked_vm;
	unsigned long lock_limit = rlimit(RLIMIT_MEMLOCK) >> PAGE_SHIFT;

	return locked <= lock_limit || capable(CAP_IPC_LOCK);
}

/* The pages of existing VMAs inside [addr, end), which a fixed mapping replaces. */
static unsigned long count_vma_pages_range(struct mm_struct *mm, unsigned long addr,
					   unsigned long end)
{
	struct vm_area_struct *vma = find_vma_intersection(mm, addr, end);
	unsigned long nr_pages;

	if (!vma)
		return 0;
	nr_pages = ((end < vma->vm_end ? end : vma->vm_end) -
		    (addr > vma->vm_start ? addr : vma->vm_start)) >> PAGE_SHIFT;
	for (vma = vma->vm_next; vma && vma->vm_start < end; vma = vma->vm_next)
		nr_pages += ((end < vma->vm_end ? end : vma->vm_end) - vma->vm_start) >> PAGE_SHIFT;
	return nr_pages;
}

/* A private writable mapping is charged to the commit accounting. */
static bool accountable_mapping(struct file *file, unsigned long vm_flags)
{
	/* Huge-page files account through their reservations instead. */
	if (file && is_file_hugepages(file))
		return false;
	return (vm_flags & (VM_NORESERVE | VM_SHARED | VM_WRITE)) == VM_WRITE;
}

extern "C" {

void vm_stat_account(struct mm_struct *mm, unsigned long flags, long npages)
{
	mm->total_vm += (unsigned long)npages;
	if ((flags & (VM_EXEC | VM_WRITE | VM_GROWSDOWN)) == VM_EXEC)
		mm->exec_vm += (unsigned long)npages;
	else if (flags & VM_GROWSDOWN)
		mm->stack_vm += (unsigned long)npages;
	else if ((flags & (VM_WRITE | VM_SHARED | VM_GROWSDOWN)) == VM_WRITE)
		mm->data_vm += (unsigned long)npages;
}

bool may_expand_vm(struct mm_struct *mm, unsigned long flags, unsigned long npages)
{
	if (mm->total_vm + npages > rlimit(RLIMIT_AS) >> PAGE_SHIFT)
		return false;
	if ((flags & (VM_WRITE | VM_SHARED | VM_GROWSDOWN)) == VM_WRITE &&
	    mm->data_vm + npages > rlimit(RLIMIT_DATA) >> PAGE_SHIFT) {
		/* A current limit of 0 defers to the hard limit. */
		if (rlimit(RLIMIT_DATA) == 0 &&
		    mm->data_vm + npages <= READ_ONCE(current->signal->rlim[RLIMIT_DATA].rlim_max) >> PAGE_SHIFT)
			return true;
		pr_warn_once("mmap: %s (%d): VmData %lu exceed data ulimit %lu. Update limits%s.\n",
			     current->comm, current->pid, (mm->data_vm + npages) << PAGE_SHIFT,
			     rlimit(RLIMIT_DATA),
			     ignore_rlimit_data ? "" : " or use boot option ignore_rlimit_data");
		if (!ignore_rlimit_data)
			return false;
	}
	return true;
}

struct vm_area_struct *remove_vma(struct vm_area_struct *vma)
{
	struct vm_area_struct *next = vma->vm_next;

	if (vma->vm_ops && vma->vm_ops->close)
		vma->vm_ops->close(vma);
	if (vma->vm_file)
		vma_do_fput(vma, "remove_vma", __LINE__);
	vm_area_free(vma);
	return next;
}

} /* extern "C" */

/* Removes the pages and tables of the detached VMAs from vma on, within [start, end). */
static void unmap_region(struct mm_struct *mm, struct vm_area_struct *vma,
			 struct vm_area_struct *prev, unsigned long start, unsigned long end)
{
	struct vm_area_struct *next = prev ? prev->vm_next : mm->mmap;
	struct mmu_gather tlb;
	unsigned long rss = get_mm_rss(mm);

	tlb_gather_mmu(&tlb, mm, start, end);
	if (mm->hiwater_rss < rss)
		mm->hiwater_rss = rss;
	unmap_vmas(&tlb, vma, start, end);
	free_pgtables(&tlb, vma, prev ? prev->vm_end : FIRST_USER_ADDRESS,
		      next ? next->vm_start : USER_PGTABLES_CEILING);
	tlb_finish_mmu(&tlb, start, end);
}

/* Takes [vma, end) out of the list and the tree; they stay linked to each other. */
static void detach_vmas_to_be_unmapped(struct mm_struct *mm, struct vm_area_struct *vma,
				       struct vm_area_struct *prev, unsigned long end)
{
	struct vm_area_struct **insertion_point = prev ? &prev->vm_next : &mm->mmap;
	struct vm_area_struct *tail_vma = NULL;

	vma->vm_prev = NULL;
	do {
		__vma_rb_erase(vma, &mm->mm_rb);
		mm->map_count--;
		tail_vma = vma;
		vma = vma->vm_next;
	} while (vma && vma->vm_start < end);
	*insertion_point = vma;
	if (vma) {
		vma->vm_prev = prev;
		vma_gap_update(vma);
	} else {
		mm->highest_vm_end = prev ? vm_end_gap(prev) : 0;
	}
	tail_vma->vm_next = NULL;
	vmacache_invalidate(mm);
}

/* Removes the detached list: statistics, commit charge and the VMAs themselves. */
static void remove_vma_list(struct mm_struct *mm, struct vm_area_struct *vma)
{
	unsigned long nr_accounted = 0;

	if (mm->hiwater_vm < mm->total_vm)
		mm->hiwater_vm = mm->total_vm;
	do {
		long nrpages = (long)vma_pages(vma);

		if (vma->vm_flags & VM_ACCOUNT)
			nr_accounted += (unsigned long)nrpages;
		vm_stat_account(mm, vma->vm_flags, -nrpages);
		vma = remove_vma(vma);
	} while (vma);
	vm_unacct_memory((long)nr_accounted);
}

extern "C" {

int do_munmap(struct mm_struct *mm, unsigned long start, size_t len, struct list_head *uf)
{
	struct vm_area_struct *vma, *prev, *last;
	unsigned long end;

	if ((offset_in_page(start)) || start > TASK_SIZE || len > TASK_SIZE - start)
		return -EINVAL;
	len = PAGE_ALIGN(len);
	if (len == 0)
		return -EINVAL;

	vma = find_vma(mm, start);
	if (!vma)
		return 0;
	prev = vma->vm_prev;
	end = start + len;
	if (vma->vm_start >= end)
		return 0;

	if (start > vma->vm_start) {
		int error;

		/* A cut in the middle leaves one more VMA. */
		if (end < vma->vm_end && mm->map_count >= sysctl_max_map_count)
			return -ENOMEM;
		error = __split_vma(mm, vma, start, 0);
		if (error)
			return error;
		prev = vma;
	}
	last = find_vma(mm, end);
	if (last && end > last->vm_start) {
		int error = __split_vma(mm, last, end, 1);

		if (error)
			return error;
	}
	vma = prev ? prev->vm_next : mm->mmap;

	if (mm->locked_vm) {
		for (struct vm_area_struct *tmp = vma; tmp && tmp->vm_start < end;
		     tmp = tmp->vm_next) {
			if (tmp->vm_flags & VM_LOCKED) {
				mm->locked_vm -= vma_pages(tmp);
				munlock_vma_pages_range(tmp, tmp->vm_start, tmp->vm_end);
			}
		}
	}

	detach_vmas_to_be_unmapped(mm, vma, prev, end);
	unmap_region(mm, vma, prev, start, end);
	remove_vma_list(mm, vma);
	return 0;
}

int vm_munmap(unsigned long start, size_t len)
{
	struct mm_struct *mm = current->mm;
	int ret;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	ret = do_munmap(mm, start, len, NULL);
	up_write(&mm->mmap_sem);
	return ret;
}
EXPORT_SYMBOL(vm_munmap);

long sys_munmap(unsigned long addr, size_t len)
{
	return vm_munmap(addr, len);
}

unsigned long mmap_region(struct file *file, unsigned long addr, unsigned long len,
			  unsigned long vm_flags, unsigned long pgoff, struct list_head *uf)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma, *prev;
	struct rb_node **rb_link, *rb_parent;
	unsigned long charged = 0;
	int error;

	if (!may_expand_vm(mm, vm_flags, len >> PAGE_SHIFT)) {
		unsigned long nr_pages = count_vma_pages_range(mm, addr, addr + len);

		if (!may_expand_vm(mm, vm_flags, (len >> PAGE_SHIFT) - nr_pages))
			return -ENOMEM;
	}
	/* A fixed request replaces what is there. */
	while (find_vma_links(mm, addr, addr + len, &prev, &rb_link, &rb_parent)) {
		if (do_munmap(mm, addr, len, uf))
			return -ENOMEM;
	}
	if (accountable_mapping(file, vm_flags)) {
		charged = len >> PAGE_SHIFT;
		if (security_vm_enough_memory_mm(mm, (long)charged))
			return -ENOMEM;
		vm_flags |= VM_ACCOUNT;
	}

	vma = vma_merge(mm, prev, addr, addr + len, vm_flags, NULL, file, pgoff, NULL,
			vm_userfaultfd_ctx{});
	if (vma)
		goto out;

	vma = vm_area_alloc(mm);
	if (!vma) {
		error = -ENOMEM;
		goto unacct_error;
	}
	vma->vm_start = addr;
	vma->vm_end = addr + len;
	vma->vm_flags = vm_flags;
	vma->vm_page_prot = vm_get_page_prot(vm_flags);
	vma->vm_pgoff = pgoff;

	if (file) {
		error = vma_file_mmap(vma, file);
		if (error)
			goto free_vma;
		addr = vma->vm_start;
		vm_flags = vma->vm_flags;
	} else if (vm_flags & VM_SHARED) {
		error = shmem_zero_setup(vma);
		if (error)
			goto free_vma;
	} else {
		vma_set_anonymous(vma);
	}
	vma_link(mm, vma, prev, rb_link, rb_parent);
	if (file)
		vma_file_mmap_done(vma);
out:
	vm_stat_account(mm, vm_flags, (long)(len >> PAGE_SHIFT));
	if (vm_flags & VM_LOCKED) {
		if ((vm_flags & VM_SPECIAL) || (vma->vm_flags & VM_HUGETLB))
			vma->vm_flags &= VM_LOCKED_CLEAR_MASK;
		else
			mm->locked_vm += len >> PAGE_SHIFT;
	}
	vma_set_page_prot(vma);
	return addr;

free_vma:
	vm_area_free(vma);
unacct_error:
	if (charged)
		vm_unacct_memory((long)charged);
	return (unsigned long)error;
}

unsigned long do_mmap(struct file *file, unsigned long addr, unsigned long len,
		      unsigned long prot, unsigned long flags, unsigned long vm_flags,
		      unsigned long pgoff, unsigned long *populate, struct list_head *uf)
{
	struct mm_struct *mm = current->mm;

	*populate = 0;
	if (!len)
		return -EINVAL;
	if (flags & MAP_FIXED_NOREPLACE)
		flags |= MAP_FIXED;
	if (!(flags & MAP_FIXED)) {
		addr &= PAGE_MASK;
		if (addr && addr < mmap_min_addr)
			addr = PAGE_ALIGN(mmap_min_addr);
	}
	len = PAGE_ALIGN(len);
	if (!len)
		return -ENOMEM;
	if (pgoff + (len >> PAGE_SHIFT) < pgoff)
		return -EOVERFLOW;
	if (mm->map_count > sysctl_max_map_count)
		return -ENOMEM;

	addr = get_unmapped_area(file, addr, len, pgoff, flags);
	if (offset_in_page(addr))
		return addr;
	if (flags & MAP_FIXED_NOREPLACE) {
		struct vm_area_struct *vma = find_vma(mm, addr);

		if (vma && vma->vm_start < addr + len)
			return -EEXIST;
	}

	vm_flags |= calc_vm_prot_bits(prot) | calc_vm_flag_bits(flags) | mm->def_flags |
		    VM_MAYREAD | VM_MAYWRITE | VM_MAYEXEC;
	if ((flags & MAP_LOCKED) && !can_do_mlock())
		return -EPERM;
	if (!mlock_future_check(mm, vm_flags, len))
		return -EAGAIN;

	if (file) {
		long err = vma_file_check_mmap(file, prot, &flags, &vm_flags, pgoff, len);

		if (err)
			return (unsigned long)err;
	} else {
		switch (flags & MAP_TYPE) {
		case MAP_SHARED:
			if (vm_flags & VM_GROWSDOWN)
				return -EINVAL;
			pgoff = 0;
			vm_flags |= VM_SHARED | VM_MAYSHARE;
			break;
		case MAP_PRIVATE:
			pgoff = addr >> PAGE_SHIFT;
			break;
		default:
			return -EINVAL;
		}
	}
	if (flags & MAP_NORESERVE) {
		if (sysctl_overcommit_memory != OVERCOMMIT_NEVER)
			vm_flags |= VM_NORESERVE;
		/* Huge pages are reserved strictly unless the caller says otherwise. */
		if (file && is_file_hugepages(file))
			vm_flags |= VM_NORESERVE;
	}

	addr = mmap_region(file, addr, len, vm_flags, pgoff, uf);
	if (!IS_ERR_VALUE(addr) &&
	    ((vm_flags & VM_LOCKED) || (flags & (MAP_POPULATE | MAP_NONBLOCK)) == MAP_POPULATE))
		*populate = len;
	return addr;
}

unsigned long vm_mmap_pgoff(struct file *file, unsigned long addr, unsigned long len,
			    unsigned long prot, unsigned long flag, unsigned long pgoff)
{
	struct mm_struct *mm = current->mm;
	unsigned long ret, populate;
	int err;

	err = security_mmap_file(file, prot, flag);
	if (err)
		return (unsigned long)err;
	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	ret = do_mmap(file, addr, len, prot, flag, 0, pgoff, &populate, NULL);
	up_write(&mm->mmap_sem);
	if (populate)
		__mm_populate(ret, populate, 1);
	return ret;
}

unsigned long vm_mmap(struct file *file, unsigned long addr, unsigned long len,
		      unsigned long prot, unsigned long flag, unsigned long offset)
{
	if (unlikely(offset + PAGE_ALIGN(len) < offset))
		return -EINVAL;
	if (unlikely(offset_in_page(offset)))
		return -EINVAL;
	return vm_mmap_pgoff(file, addr, len, prot, flag, offset >> PAGE_SHIFT);
}
EXPORT_SYMBOL(vm_mmap);

unsigned long ksys_mmap_pgoff(unsigned long addr, unsigned long len, unsigned long prot,
			      unsigned long flags, unsigned long fd, unsigned long pgoff)
{
	struct file *file = NULL;
	unsigned long retval;

	if (!(flags & MAP_ANONYMOUS)) {
		file = fget((unsigned int)fd);
		if (!file)
			return -EBADF;
		if (is_file_hugepages(file)) {
			len = ALIGN(len, huge_page_size(hstate_file(file)));
		} else if (flags & MAP_HUGETLB) {
			retval = -EINVAL;
			goto out_fput;
		}
	} else if (flags & MAP_HUGETLB) {
		struct user_struct *user = NULL;
		int size_log = (int)((flags >> MAP_HUGE_SHIFT) & MAP_HUGE_MASK);
		struct hstate *hs = hstate_sizelog(size_log);

		if (!hs)
			return -EINVAL;
		len = ALIGN(len, huge_page_size(hs));
		/* The mapping reserves its pages at mmap; the file itself reserves nothing. */
		file = hugetlb_file_setup(HUGETLB_ANON_FILE, len, VM_NORESERVE, &user,
					  HUGETLB_ANONHUGE_INODE, size_log);
		if (IS_ERR(file))
			return (unsigned long)PTR_ERR(file);
	}
	flags &= ~(MAP_EXECUTABLE | MAP_DENYWRITE);
	retval = vm_mmap_pgoff(file, addr, len, prot, flags, pgoff);
out_fput:
	if (file)
		fput(file);
	return retval;
}

long sys_mmap_pgoff(unsigned long addr, unsigned long len, unsigned long prot,
		    unsigned long flags, unsigned long fd, unsigned long pgoff)
{
	return (long)ksys_mmap_pgoff(addr, len, prot, flags, fd, pgoff);
}

} /* extern "C" */
