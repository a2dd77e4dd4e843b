// SPDX-License-Identifier: GPL-2.0
/*
 * Copying to and from another address space: each page is pinned through
 * the page-table walk of that space, mapped into the kernel and copied.
 */
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/rwsem.h>
#include <norva/sched/mm.h>
#include <norva/string.h>
#include <asm/cacheflush.h>

extern "C" {

int __access_remote_vm(struct task_struct *tsk, struct mm_struct *mm, unsigned long addr,
		       void *buf, int len, unsigned int gup_flags)
{
	bool write = gup_flags & FOLL_WRITE;
	int done = 0;

	if (down_read_killable(&mm->mmap_sem))
		return 0;
	while (len > 0) {
		struct vm_area_struct *vma = nullptr;
		struct page *page = nullptr;
		unsigned long offset = addr & (PAGE_SIZE - 1);
		int bytes = (int)min((unsigned long)len, PAGE_SIZE - offset);
		void *maddr;

		if (get_user_pages_remote(tsk, mm, addr, 1, gup_flags, &page, &vma, nullptr) <= 0)
			break;
		maddr = kmap(page);
		if (write) {
			/* Instructions written by a debugger are made visible to the fetch. */
			copy_to_user_page(vma, page, addr, (char *)maddr + offset, buf, (unsigned long)bytes);
			set_page_dirty_lock(page);
		} else {
			memcpy(buf, (char *)maddr + offset, (size_t)bytes);
		}
		kunmap(page);
		put_page(page);
		len -= bytes;
		buf = (char *)buf + bytes;
		addr += (unsigned long)bytes;
		done += bytes;
	}
	up_read(&mm->mmap_sem);
	return done;
}

int access_remote_vm(struct mm_struct *mm, unsigned long addr, void *buf, int len,
		     unsigned int gup_flags)
{
	return __access_remote_vm(nullptr, mm, addr, buf, len, gup_flags);
}

int access_process_vm(struct task_struct *tsk, unsigned long addr, void *buf, int len,
		      unsigned int gup_flags)
{
	struct mm_struct *mm = get_task_mm(tsk);
	int ret;

	if (!mm)
		return 0;
	ret = __access_remote_vm(tsk, mm, addr, buf, len, gup_flags);
	mmput(mm);
	return ret;
}

} /* extern "C" */
