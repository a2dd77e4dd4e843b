// SPDX-License-Identifier: GPL-2.0
/*
 * The VMA set of an address space: the address-sorted list, the red-black
 * tree augmented with the largest free gap in front of any VMA of each
 * subtree, lookup, insertion and removal, and the two searches for a free
 * range (lowest and highest fit) that skip every subtree whose largest gap
 * is too small.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/mm.h>
#include <norva/rbtree_augmented.h>
#include <norva/rmap.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <uapi/norva/mman.h>
#include "vma.h"

/* 256 pages unless "stack_guard_gap=" gives another page count. */
unsigned long stack_guard_gap = 256UL << PAGE_SHIFT;

static int __init cmdline_parse_stack_guard_gap(char *p)
{
	char *endptr;
	unsigned long val = simple_strtoul(p, &endptr, 10);

	if (!*endptr)
		stack_guard_gap = val << PAGE_SHIFT;
	return 1;
}
__setup("stack_guard_gap=", cmdline_parse_stack_guard_gap);

static unsigned long rb_gap(struct rb_node *rb)
{
	return rb ? rb_entry(rb, struct vm_area_struct, vm_rb)->rb_subtree_gap : 0;
}

extern "C" {

unsigned long vma_compute_subtree_gap(struct vm_area_struct *vma)
{
	unsigned long max = vm_start_gap(vma), subtree_gap;

	if (vma->vm_prev) {
		unsigned long prev_end = vm_end_gap(vma->vm_prev);

		max = max > prev_end ? max - prev_end : 0;
	}
	subtree_gap = rb_gap(vma->vm_rb.rb_left);
	if (subtree_gap > max)
		max = subtree_gap;
	subtree_gap = rb_gap(vma->vm_rb.rb_right);
	if (subtree_gap > max)
		max = subtree_gap;
	return max;
}

} /* extern "C" */

RB_DECLARE_CALLBACKS(static, vma_gap_callbacks, struct vm_area_struct, vm_rb, unsigned long,
		     rb_subtree_gap, vma_compute_subtree_gap)

extern "C" {

void vma_gap_update(struct vm_area_struct *vma)
{
	vma_gap_callbacks_propagate(&vma->vm_rb, NULL);
}

struct vm_area_struct *find_vma(struct mm_struct *mm, unsigned long addr)
{
	struct vm_area_struct *vma = vmacache_find(mm, addr);
	struct rb_node *rb_node;

	if (vma)
		return vma;
	rb_node = mm->mm_rb.rb_node;
	while (rb_node) {
		struct vm_area_struct *tmp = rb_entry(rb_node, struct vm_area_struct, vm_rb);

		if (tmp->vm_end > addr) {
			vma = tmp;
			if (tmp->vm_start <= addr)
				break;
			rb_node = rb_node->rb_left;
		} else {
			rb_node = rb_node->rb_right;
		}
	}
	if (vma)
		vmacache_update(addr, vma);
	return vma;
}
EXPORT_SYMBOL(find_vma);

struct vm_area_struct *find_vma_prev(struct mm_struct *mm, unsigned long addr,
				     struct vm_area_struct **pprev)
{
	struct vm_area_struct *vma = find_vma(mm, addr);

	if (vma) {
		*pprev = vma->vm_prev;
	} else {
		struct rb_node *rb_node = rb_last(&mm->mm_rb);

		*pprev = rb_node ? rb_entry(rb_node, struct vm_area_struct, vm_rb) : NULL;
	}
	return vma;
}

int find_vma_links(struct mm_struct *mm, unsigned long addr, unsigned long end,
		   struct vm_area_struct **pprev, struct rb_node ***rb_link,
		   struct rb_node **rb_parent)
{
	struct rb_node **__rb_link = &mm->mm_rb.rb_node, *__rb_parent = NULL, *rb_prev = NULL;

	while (*__rb_link) {
		struct vm_area_struct *vma_tmp;

		__rb_parent = *__rb_link;
		vma_tmp = rb_entry(__rb_parent, struct vm_area_struct, vm_rb);
		if (vma_tmp->vm_end > addr) {
			if (vma_tmp->vm_start < end)
				return -ENOMEM;
			__rb_link = &__rb_parent->rb_left;
		} else {
			rb_prev = __rb_parent;
			__rb_link = &__rb_parent->rb_right;
		}
	}
	*pprev = rb_prev ? rb_entry(rb_prev, struct vm_area_struct, vm_rb) : NULL;
	*rb_link = __rb_link;
	*rb_parent = __rb_parent;
	return 0;
}

void __vma_link_list(struct mm_struct *mm, struct vm_area_struct *vma,
		     struct vm_area_struct *prev, struct rb_node *rb_parent)
{
	struct vm_area_struct *next;

	vma->vm_prev = prev;
	if (prev) {
		next = prev->vm_next;
		prev->vm_next = vma;
	} else {
		mm->mmap = vma;
		next = rb_parent ? rb_entry(rb_parent, struct vm_area_struct, vm_rb) : NULL;
	}
	vma->vm_next = next;
	if (next)
		next->vm_prev = vma;
}

void __vma_link_rb(struct mm_struct *mm, struct vm_area_struct *vma, struct rb_node **rb_link,
		   struct rb_node *rb_parent)
{
	if (vma->vm_next)
		vma_gap_update(vma->vm_next);
	else
		mm->highest_vm_end = vm_end_gap(vma);
	rb_link_node(&vma->vm_rb, rb_parent, rb_link);
	vma->rb_subtree_gap = 0;
	vma_gap_update(vma);
	rb_insert_augmented(&vma->vm_rb, &mm->mm_rb, &vma_gap_callbacks);
}

void vma_link(struct mm_struct *mm, struct vm_area_struct *vma, struct vm_area_struct *prev,
	      struct rb_node **rb_link, struct rb_node *rb_parent)
{
	__vma_link_list(mm, vma, prev, rb_parent);
	__vma_link_rb(mm, vma, rb_link, rb_parent);
	if (vma->vm_file)
		__vma_link_file(vma);
	mm->map_count++;
}

void __vma_rb_erase(struct vm_area_struct *vma, struct rb_root *root)
{
	rb_erase_augmented(&vma->vm_rb, root, &vma_gap_callbacks);
}

void __vma_unlink_common(struct mm_struct *mm, struct vm_area_struct *vma,
			 struct vm_area_struct *prev, bool has_prev,
			 struct vm_area_struct *ignore)
{
	struct vm_area_struct *next;

	__vma_rb_erase(vma, &mm->mm_rb);
	next = vma->vm_next;
	if (has_prev) {
		prev->vm_next = next;
	} else {
		prev = vma->vm_prev;
		if (prev)
			prev->vm_next = next;
		else
			mm->mmap = next;
	}
	if (next)
		next->vm_prev = prev;
	vmacache_invalidate(mm);
}

void anon_vma_interval_tree_pre_update_vma(struct vm_area_struct *vma)
{
	struct anon_vma_chain *avc;

	list_for_each_entry(avc, &vma->anon_vma_chain, same_vma)
		anon_vma_interval_tree_remove(avc, &avc->anon_vma->rb_root);
}

void anon_vma_interval_tree_post_update_vma(struct vm_area_struct *vma)
{
	struct anon_vma_chain *avc;

	list_for_each_entry(avc, &vma->anon_vma_chain, same_vma)
		anon_vma_interval_tree_insert(avc, &avc->anon_vma->rb_root);
}

/*
 * The lowest free range of info->length bytes (plus alignment slack)
 * between info->low_limit and info->high_limit, or -ENOMEM.
 */
unsigned long unmapped_area(struct vm_unmapped_area_info *info)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;
	unsigned long length, low_limit, high_limit, gap_start, gap_end;

	length = info->length + info->align_mask;
	if (length < info->length)
		return -ENOMEM;
	if (info->high_limit < length)
		return -ENOMEM;
	high_limit = info->high_limit - length;
	if (info->low_limit > high_limit)
		return -ENOMEM;
	low_limit = info->low_limit + length;

	if (RB_EMPTY_ROOT(&mm->mm_rb))
		goto check_highest;
	vma = rb_entry(mm->mm_rb.rb_node, struct vm_area_struct, vm_rb);
	if (vma->rb_subtree_gap < length)
		goto check_highest;

	for (;;) {
		/* Descend left while a big enough gap may lie there. */
		gap_end = vm_start_gap(vma);
		if (gap_end >= low_limit && vma->vm_rb.rb_left) {
			struct vm_area_struct *left =
				rb_entry(vma->vm_rb.rb_left, struct vm_area_struct, vm_rb);
			if (left->rb_subtree_gap >= length) {
				vma = left;
				continue;
			}
		}
		gap_start = vma->vm_prev ? vm_end_gap(vma->vm_prev) : 0;
check_current:
		if (gap_start > high_limit)
			return -ENOMEM;
		if (gap_end >= low_limit && gap_end > gap_start && gap_end - gap_start >= length)
			goto found;
		/* The gap in front of this VMA does not fit: try the right subtree. */
		if (vma->vm_rb.rb_right) {
			struct vm_area_struct *right =
				rb_entry(vma->vm_rb.rb_right, struct vm_area_struct, vm_rb);
			if (right->rb_subtree_gap >= length) {
				vma = right;
				continue;
			}
		}
		/* Climb to the next VMA by address whose gap was not seen yet. */
		for (;;) {
			struct rb_node *prev = &vma->vm_rb;

			if (!rb_parent(prev))
				goto check_highest;
			vma = rb_entry(rb_parent(prev), struct vm_area_struct, vm_rb);
			if (prev == vma->vm_rb.rb_left) {
				gap_start = vm_end_gap(vma->vm_prev);
				gap_end = vm_start_gap(vma);
				goto check_current;
			}
		}
	}

check_highest:
	gap_start = mm->highest_vm_end;
	gap_end = ULONG_MAX;
	if (gap_start > high_limit)
		return -ENOMEM;

found:
	if (gap_start < info->low_limit)
		gap_start = info->low_limit;
	gap_start += (info->align_offset - gap_start) & info->align_mask;
	return gap_start;
}

/* The highest such range: the gap above every VMA is tried first. */
unsigned long unmapped_area_topdown(struct vm_unmapped_area_info *info)
{
	struct mm_struct *mm = current->mm;
	struct vm_area_struct *vma;
	unsigned long length, low_limit, high_limit, gap_start, gap_end;

	length = info->length + info->align_mask;
	if (length < info->length)
		return -ENOMEM;
	if (info->high_limit < length)
		return -ENOMEM;
	high_limit = info->high_limit - length;
	if (info->low_limit > high_limit)
		return -ENOMEM;

	gap_start = mm->highest_vm_end;
	if (gap_start <= high_limit) {
		gap_end = info->high_limit;
		goto found_highest;
	}
	if (RB_EMPTY_ROOT(&mm->mm_rb))
		return -ENOMEM;
	vma = rb_entry(mm->mm_rb.rb_node, struct vm_area_struct, vm_rb);
	if (vma->rb_subtree_gap < length)
		return -ENOMEM;
	low_limit = info->low_limit + length;

	for (;;) {
		/* Descend right while a big enough gap may lie there. */
		gap_start = vma->vm_prev ? vm_end_gap(vma->vm_prev) : 0;
		if (gap_start <= high_limit && vma->vm_rb.rb_right) {
			struct vm_area_struct *right =
				rb_entry(vma->vm_rb.rb_right, struct vm_area_struct, vm_rb);
			if (right->rb_subtree_gap >= length) {
				vma = right;
				continue;
			}
		}
check_current:
		gap_end = vm_start_gap(vma);
		if (gap_end < low_limit)
			return -ENOMEM;
		if (gap_start <= high_limit && gap_end > gap_start && gap_end - gap_start >= length)
			goto found;
		if (vma->vm_rb.rb_left) {
			struct vm_area_struct *left =
				rb_entry(vma->vm_rb.rb_left, struct vm_area_struct, vm_rb);
			if (left->rb_subtree_gap >= length) {
				vma = left;
				continue;
			}
		}
		for (;;) {
			struct rb_node *prev = &vma->vm_rb;

			if (!rb_parent(prev))
				return -ENOMEM;
			vma = rb_entry(rb_parent(prev), struct vm_area_struct, vm_rb);
			if (prev == vma->vm_rb.rb_right) {
				gap_start = vma->vm_prev ? vm_end_gap(vma->vm_prev) : 0;
				goto check_current;
			}
		}
	}

found:
	if (gap_end > info->high_limit)
		gap_end = info->high_limit;
found_highest:
	gap_end -= info->length;
	gap_end -= (gap_end - info->align_offset) & info->align_mask;
	return gap_end;
}

unsigned long get_unmapped_area(struct file *file, unsigned long addr, unsigned long len,
				unsigned long pgoff, unsigned long flags)
{
	unsigned long (*get_area)(struct file *, unsigned long, unsigned long, unsigned long,
				  unsigned long) = current->mm->get_unmapped_area;
	int error;

	if ((flags & MAP_FIXED) && addr < FIRST_USER_ADDRESS)
		return -EINVAL;
	if (len > TASK_SIZE)
		return -ENOMEM;
	if (file) {
		if (vma_file_get_area(file))
			get_area = vma_file_get_area(file);
	} else if (flags & MAP_SHARED) {
		/* Shared anonymous memory is placed like a file at offset 0. */
		pgoff = 0;
	}
	addr = get_area(file, addr, len, pgoff, flags);
	if (IS_ERR_VALUE(addr))
		return addr;
	if (addr > TASK_SIZE - len)
		return -ENOMEM;
	if (offset_in_page(addr))
		return -EINVAL;
	error = security_mmap_addr(addr);
	return error ? (unsigned long)error : addr;
}
EXPORT_SYMBOL(get_unmapped_area);

} /* extern "C" */
