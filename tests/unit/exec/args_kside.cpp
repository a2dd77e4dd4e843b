// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the argument-area tests: copy_strings and remove_arg_zero
 * over a modelled new address space. Its pages are host memory handed out
 * by the page lookup, which grows the stack mapping downward as the kernel
 * does (up to the test's bound); the caller is a task with no address
 * space of its own, as process 1 is before its first program.
 */
#include <norva/binfmts.h>
#include <norva/errno.h>
#include <norva/highmem.h>
#include <norva/mm.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/string.h>

#include "../../../fs/exec_internal.h"
#include "args_view.h"

#define EA_PAGES 64 /* 256 KiB of stack pages */

namespace {

alignas(struct page) unsigned char page_mem[EA_PAGES][sizeof(struct page)];
char frame_pool[EA_PAGES][PAGE_SIZE];
char *frames[EA_PAGES];
/* The caller's own address space, charged for the argument pages. */
alignas(struct mm_struct) unsigned char caller_mm[sizeof(struct mm_struct)];
struct vm_area_struct vma;
struct mm_struct *fake_mm = (struct mm_struct *)&vma; /* never dereferenced */
struct norva_binprm bprm;
struct task_struct task;
unsigned long max_stack;

/* Page n below the top of user space. */
unsigned long page_index(unsigned long addr)
{
	return (EA_TOP - 1 - addr) / PAGE_SIZE;
}

} /* namespace */

extern "C" {

/* The caller's thread: a kernel thread, its access limit the kernel's (0). */
union thread_union init_thread_union __aligned(THREAD_SIZE);
struct page *mem_map = (struct page *)page_mem;
unsigned long __pv_phys_pfn_offset;

struct task_struct *get_current(void)
{
	return &task;
}

int _cond_resched(void)
{
	return 0;
}

void down_read(struct rw_semaphore *sem) {}
void up_read(struct rw_semaphore *sem) {}
void __flush_dcache_page(struct address_space *mapping, struct page *page) {}
void __put_page(struct page *page) {}

long get_user_pages_remote(struct task_struct *tsk, struct mm_struct *mm, unsigned long start,
			   unsigned long nr_pages, unsigned int gup_flags, struct page **pages,
			   struct vm_area_struct **vmas, int *locked)
{
	unsigned long n;

	if (mm != fake_mm || nr_pages != 1 || start >= EA_TOP)
		return -EFAULT;
	/* The stack grows down to the page, within the bound. */
	if (start < vma.vm_start) {
		if (EA_TOP - (start & PAGE_MASK) > max_stack)
			return -EFAULT;
		vma.vm_start = start & PAGE_MASK;
	}
	n = page_index(start);
	if (n >= EA_PAGES)
		return -EFAULT;
	frames[n] = frame_pool[n];
	/* Kept at two references, so put_page never frees it. */
	atomic_set(&((struct page *)page_mem[n])->_refcount, 2);
	pages[0] = (struct page *)page_mem[n];
	return 1;
}

void *kmap(struct page *page)
{
	return frames[(unsigned char(*)[sizeof(struct page)])page - page_mem];
}

void kunmap(struct page *page) {}

void ea_reset(unsigned long stack_cur, int argc, int envc, unsigned long max)
{
	memset(frames, 0, sizeof(frames));
	memset(frame_pool, 0, sizeof(frame_pool));
	memset(caller_mm, 0, sizeof(caller_mm));
	memset((void *)&vma, 0, sizeof(vma));
	memset((void *)&bprm, 0, sizeof(bprm));
	memset((void *)&task, 0, sizeof(task));
	task.mm = (struct mm_struct *)caller_mm;
	task.stack = &init_thread_union;
	vma.vm_end = EA_TOP;
	vma.vm_start = EA_TOP - PAGE_SIZE;
	bprm.vma = &vma;
	bprm.mm = fake_mm;
	bprm.p = EA_TOP - sizeof(void *);
	bprm.argc = argc;
	bprm.envc = envc;
	bprm.rlim_stack.rlim_cur = stack_cur;
	max_stack = max;
}

int ea_copy(const char *const *strings, int n)
{
	struct user_arg_ptr argv = { (const char __user *const __user *)strings };

	return copy_strings(n, argv, &bprm);
}

int ea_remove_arg_zero(void)
{
	return remove_arg_zero(&bprm);
}

unsigned long ea_p(void)
{
	return bprm.p;
}

int ea_argc(void)
{
	return bprm.argc;
}

void ea_read(unsigned long addr, char *buf, unsigned long len)
{
	for (unsigned long i = 0; i < len; i++) {
		char *f = frames[page_index(addr + i)];

		buf[i] = f ? f[(addr + i) % PAGE_SIZE] : '?';
	}
}

unsigned long ea_vma_start(void)
{
	return vma.vm_start;
}

unsigned long ea_vma_pages(void)
{
	return bprm.vma_pages;
}

long ea_anon_pages(void)
{
	return (long)get_mm_counter((struct mm_struct *)caller_mm, MM_ANONPAGES);
}

} /* extern "C" */
