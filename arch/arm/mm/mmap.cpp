// SPDX-License-Identifier: GPL-2.0
/*
 * Placement of user mappings: bottom-up from a fixed base (the legacy
 * layout) or top-down from below the stack, each with an exact-hint fast
 * path. The data caches of this processor do not alias, so no colour
 * alignment is needed. Also what /dev/mem may reach and how it maps it.
 */
#include <norva/fs.h>
#include <norva/ioport.h>
#include <norva/mm.h>
#include <norva/random.h>
#include <norva/sched.h>
#include <uapi/norva/fcntl.h>
#include <uapi/norva/mman.h>
#include <uapi/norva/resource.h>
#include <asm/io.h>
#include <asm/memory.h>

#define TASK_UNMAPPED_BASE UL(0x40000000)
#define MIN_GAP (128UL << 20)
#define MAX_GAP (TASK_SIZE / 6 * 5)
#define STACK_RND_MASK 0x7ffUL
#define PF_RANDOMIZE 0x00400000
#define ADDR_COMPAT_LAYOUT 0x0200000

unsigned long mmap_rnd_bits = 8;

/* A hint that fits below the top and clear of the next mapping (and its stack guard). */
static bool hint_fits(struct mm_struct *mm, unsigned long addr, unsigned long len)
{
	struct vm_area_struct *vma;

	if (TASK_SIZE - len < addr)
		return false;
	vma = find_vma(mm, addr);
	return !vma || addr + len <= vm_start_gap(vma);
}

extern "C" {

unsigned long arch_mmap_rnd(void)
{
	return (get_random_u32() & ((1UL << mmap_rnd_bits) - 1)) << PAGE_SHIFT;
}

unsigned long arch_get_unmapped_area(struct file *filp, unsigned long addr, unsigned long len,
				     unsigned long pgoff, unsigned long flags)
{
	struct mm_struct *mm = current->mm;
	struct vm_unmapped_area_info info = {};

	if (flags & MAP_FIXED)
		return addr;
	if (len > TASK_SIZE)
		return -ENOMEM;
	if (addr) {
		addr = PAGE_ALIGN(addr);
		if (hint_fits(mm, addr, len))
			return addr;
	}
	info.length = len;
	info.low_limit = mm->mmap_base;
	info.high_limit = TASK_SIZE;
	info.align_offset = pgoff << PAGE_SHIFT;
	return unmapped_area(&info);
}

unsigned long arch_get_unmapped_area_topdown(struct file *filp, unsigned long addr,
					     unsigned long len, unsigned long pgoff,
					     unsigned long flags)
{
	struct mm_struct *mm = current->mm;
	struct vm_unmapped_area_info info = {};

	if (len > TASK_SIZE)
		return -ENOMEM;
	if (flags & MAP_FIXED)
		return addr;
	if (addr) {
		addr = PAGE_ALIGN(addr);
		if (hint_fits(mm, addr, len))
			return addr;
	}
	info.flags = VM_UNMAPPED_AREA_TOPDOWN;
	info.length = len;
	info.low_limit = FIRST_USER_ADDRESS;
	info.high_limit = mm->mmap_base;
	info.align_offset = pgoff << PAGE_SHIFT;
	addr = unmapped_area_topdown(&info);
	/* No room below the base: try above it. */
	if (offset_in_page(addr)) {
		info.flags = 0;
		info.low_limit = mm->mmap_base;
		info.high_limit = TASK_SIZE;
		addr = unmapped_area(&info);
	}
	return addr;
}

/*
 * The layout of a new program: top-down below its stack (leaving the stack
 * limit plus the guard, clamped to [128 MiB, 5/6 of the space]), or the
 * legacy bottom-up layout from 1 GiB when the stack is unlimited or the
 * personality asks for the compatible layout.
 */
void arch_pick_mmap_layout(struct mm_struct *mm, struct rlimit *rlim_stack)
{
	unsigned long rnd = (current->flags & PF_RANDOMIZE) ? arch_mmap_rnd() : 0;
	unsigned long stack_limit = rlim_stack->rlim_cur;

	if ((current->personality & ADDR_COMPAT_LAYOUT) || stack_limit == RLIM_INFINITY) {
		mm->mmap_base = TASK_UNMAPPED_BASE + rnd;
		mm->get_unmapped_area = arch_get_unmapped_area;
		return;
	}
	unsigned long pad = stack_guard_gap;
	if (current->flags & PF_RANDOMIZE)
		pad += STACK_RND_MASK << PAGE_SHIFT;
	unsigned long gap = stack_limit + pad < stack_limit ? stack_limit : stack_limit + pad;
	if (gap < MIN_GAP)
		gap = MIN_GAP;
	else if (gap > MAX_GAP)
		gap = MAX_GAP;
	mm->mmap_base = PAGE_ALIGN(TASK_SIZE - gap - rnd);
	mm->get_unmapped_area = arch_get_unmapped_area_topdown;
}

} /* extern "C" */

extern "C" int valid_phys_addr_range(phys_addr_t addr, size_t size)
{
	if (addr < PHYS_OFFSET)
		return 0;
	if (addr + size > __pa((char *)high_memory - 1) + 1)
		return 0;
	return 1;
}

extern "C" pgprot_t phys_mem_access_prot(struct file *file, unsigned long pfn, unsigned long size,
					 pgprot_t vma_prot)
{
	if (!pfn_valid(pfn))
		return pgprot_noncached(vma_prot);
	if (file->f_flags & O_SYNC)
		return pgprot_writecombine(vma_prot);
	return vma_prot;
}

extern "C" int devmem_is_allowed(unsigned long pfn)
{
	if (iomem_is_exclusive((u64)pfn << PAGE_SHIFT))
		return 0;
	/* RAM pages are the kernel's and its users'. */
	if (pfn_valid(pfn))
		return 0;
	return 1;
}
