// SPDX-License-Identifier: GPL-2.0
/*
 * Reshaping the VMA set: merging a range into its neighbours, moving the
 * boundary between two VMAs, splitting one in two, copying one for a move,
 * and linking a prepared VMA. mmap_sem is held for writing throughout.
 *
 * While a VMA's boundaries change it is out of the interval trees that key
 * it by page offset (its anon_vma links under the anon_vma root lock, its
 * file node under i_mmap_rwsem), so reverse-map walkers never see stale keys.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/mm.h>
#include <norva/rmap.h>
#include <norva/security.h>
#include "vma.h"

namespace {

bool is_mergeable_vma(struct vm_area_struct *vma, struct file *file, unsigned long vm_flags,
		      struct vm_userfaultfd_ctx vm_userfaultfd_ctx)
{
	if (vma->vm_flags != vm_flags)
		return false;
	if (vma->vm_file != file)
		return false;
	if (vma->vm_ops && vma->vm_ops->close)
		return false;
	return vma->vm_userfaultfd_ctx.ctx == vm_userfaultfd_ctx.ctx;
}

bool is_mergeable_anon_vma(struct anon_vma *anon_vma1, struct anon_vma *anon_vma2,
			   struct vm_area_struct *vma)
{
	if ((!anon_vma1 || !anon_vma2) && (!vma || list_is_singular(&vma->anon_vma_chain)))
		return true;
	return anon_vma1 == anon_vma2;
}

/* The range ending at vm_pgoff may be joined in front of vma. */
bool can_vma_merge_before(struct vm_area_struct *vma, unsigned long vm_flags,
			  struct anon_vma *anon_vma, struct file *file, pgoff_t vm_pgoff,
			  struct vm_userfaultfd_ctx ctx)
{
	return is_mergeable_vma(vma, file, vm_flags, ctx) &&
	       is_mergeable_anon_vma(anon_vma, vma->anon_vma, vma) && vma->vm_pgoff == vm_pgoff;
}

/* The range starting at vm_pgoff may be joined behind vma. */
bool can_vma_merge_after(struct vm_area_struct *vma, unsigned long vm_flags,
			 struct anon_vma *anon_vma, struct file *file, pgoff_t vm_pgoff,
			 struct vm_userfaultfd_ctx ctx)
{
	return is_mergeable_vma(vma, file, vm_flags, ctx) &&
	       is_mergeable_anon_vma(anon_vma, vma->anon_vma, vma) &&
	       vma->vm_pgoff + vma_pages(vma) == vm_pgoff;
}

/* Links a VMA whose place is known to be free into the list and the tree. */
void __insert_vm_struct(struct mm_struct *mm, struct vm_area_struct *vma)
{
	struct vm_area_struct *prev;
	struct rb_node **rb_link, *rb_parent;

	if (find_vma_links(mm, vma->vm_start, vma->vm_end, &prev, &rb_link, &rb_parent))
		BUG();
	__vma_link_list(mm, vma, prev, rb_parent);
	__vma_link_rb(mm, vma, rb_link, rb_parent);
	mm->map_count++;
}

/* old's anon_vma, when a and b (adjacent, compatible) may share it. */
struct anon_vma *reusable_anon_vma(struct vm_area_struct *old, struct vm_area_struct *a,
				   struct vm_area_struct *b)
{
	if (a->vm_end == b->vm_start && a->vm_file == b->vm_file &&
	    !((a->vm_flags ^ b->vm_flags) & ~(VM_READ | VM_WRITE | VM_EXEC)) &&
	    b->vm_pgoff == a->vm_pgoff + ((b->vm_start - a->vm_start) >> PAGE_SHIFT)) {
		struct anon_vma *anon_vma = READ_ONCE(old->anon_vma);

		if (anon_vma && list_is_singular(&old->anon_vma_chain))
			return anon_vma;
	}
	return NULL;
}

} /* namespace */

extern "C" {

/*
 * Gives vma the boundaries [start, end) and offset pgoff, moving the
 * boundary with the next VMA, linking insert (a VMA just split off) or
 * removing the VMA(s) vma now covers; expand names the VMA that grows.
 */
int __vma_adjust(struct vm_area_struct *vma, unsigned long start, unsigned long end,
		 pgoff_t pgoff, struct vm_area_struct *insert, struct vm_area_struct *expand)
{
	struct mm_struct *mm = vma->vm_mm;
	struct vm_area_struct *next = vma->vm_next;
	struct address_space *mapping = NULL;
	struct anon_vma *anon_vma = NULL;
	struct file *file = vma->vm_file;
	bool start_changed = false, end_changed = false;
	long adjust_next = 0;
	int remove_next = 0;

	if (next && !insert) {
		struct vm_area_struct *exporter = NULL, *importer = NULL;

		if (end >= next->vm_end) {
			/* vma swallows next (and, for kind 2, the VMA after it too). */
			if (next == expand) {
				/* next grows down over the VMA passed in, which goes. */
				remove_next = 3;
				struct vm_area_struct *tmp = vma;
				vma = next;
				next = tmp;
			} else {
				remove_next = 1 + (end > next->vm_end);
				end = next->vm_end;
			}
			exporter = next;
			importer = vma;
			if (remove_next == 2 && !next->anon_vma)
				exporter = next->vm_next;
		} else if (end > next->vm_start) {
			/* vma grows into the front of next. */
			adjust_next = (long)((end - next->vm_start) >> PAGE_SHIFT);
			exporter = next;
			importer = vma;
		} else if (end < vma->vm_end) {
			/* vma shrinks and next grows down. */
			adjust_next = -(long)((vma->vm_end - end) >> PAGE_SHIFT);
			exporter = vma;
			importer = next;
		}
		if (exporter && exporter->anon_vma && !importer->anon_vma) {
			int error;

			importer->anon_vma = exporter->anon_vma;
			error = anon_vma_clone(importer, exporter);
			if (error)
				return error;
		}
	}
again:
	if (file) {
		mapping = vma_file_mapping(vma);
		vma_file_lock(mapping);
		if (insert)
			__vma_link_file(insert);
	}

	anon_vma = vma->anon_vma;
	if (!anon_vma && adjust_next)
		anon_vma = next->anon_vma;
	if (anon_vma) {
		anon_vma_lock_write(anon_vma);
		anon_vma_interval_tree_pre_update_vma(vma);
		if (adjust_next)
			anon_vma_interval_tree_pre_update_vma(next);
	}

	if (mapping) {
		vma_file_tree_remove(vma, mapping);
		if (adjust_next)
			vma_file_tree_remove(next, mapping);
	}

	if (start != vma->vm_start) {
		vma->vm_start = start;
		start_changed = true;
	}
	if (end != vma->vm_end) {
		vma->vm_end = end;
		end_changed = true;
	}
	vma->vm_pgoff = pgoff;
	if (adjust_next) {
		next->vm_start += (unsigned long)(adjust_next << PAGE_SHIFT);
		next->vm_pgoff += (unsigned long)adjust_next;
	}

	if (mapping) {
		if (adjust_next)
			vma_file_tree_insert(next, mapping);
		vma_file_tree_insert(vma, mapping);
	}

	if (remove_next) {
		/* Kinds 1 and 2 unlink next behind vma; kind 3 the VMA passed in. */
		if (remove_next != 3)
			__vma_unlink_common(mm, next, vma, true, NULL);
		else
			__vma_unlink_common(mm, next, NULL, false, vma);
		if (file)
			__remove_shared_vm_struct(next, file, mapping);
	} else if (insert) {
		__insert_vm_struct(mm, insert);
	} else {
		if (start_changed)
			vma_gap_update(vma);
		if (end_changed) {
			if (!next)
				mm->highest_vm_end = vm_end_gap(vma);
			else if (!adjust_next)
				vma_gap_update(next);
		}
	}

	if (anon_vma) {
		anon_vma_interval_tree_post_update_vma(vma);
		if (adjust_next)
			anon_vma_interval_tree_post_update_vma(next);
		anon_vma_unlock_write(anon_vma);
	}
	if (mapping)
		vma_file_unlock(mapping);

	if (remove_next) {
		if (file)
			vma_fput(vma);
		if (next->anon_vma)
			unlink_anon_vmas(next);
		mm->map_count--;
		vm_area_free(next);
		/* The VMA whose gap changed. */
		next = remove_next != 3 ? vma->vm_next : vma;
		if (remove_next == 2) {
			remove_next = 1;
			end = next->vm_end;
			goto again;
		}
		if (next)
			vma_gap_update(next);
		else
			mm->highest_vm_end = vm_end_gap(vma);
	}
	return 0;
}

struct vm_area_struct *vma_merge(struct mm_struct *mm, struct vm_area_struct *prev,
				 unsigned long addr, unsigned long end, unsigned long vm_flags,
				 struct anon_vma *anon_vma, struct file *file, pgoff_t pgoff,
				 struct mempolicy *policy, struct vm_userfaultfd_ctx vm_userfaultfd_ctx)
{
	pgoff_t pglen = (end - addr) >> PAGE_SHIFT;
	struct vm_area_struct *area, *next;
	int err;

	if (vm_flags & VM_SPECIAL)
		return NULL;
	next = area = prev ? prev->vm_next : mm->mmap;
	if (area && area->vm_end == end)
		next = next->vm_next;

	/* Joined behind prev? */
	if (prev && prev->vm_end == addr &&
	    can_vma_merge_after(prev, vm_flags, anon_vma, file, pgoff, vm_userfaultfd_ctx)) {
		if (next && end == next->vm_start &&
		    can_vma_merge_before(next, vm_flags, anon_vma, file, pgoff + pglen,
					 vm_userfaultfd_ctx) &&
		    is_mergeable_anon_vma(prev->anon_vma, next->anon_vma, NULL))
			/* prev, the range and next become one. */
			err = __vma_adjust(prev, prev->vm_start, next->vm_end, prev->vm_pgoff, NULL,
					   prev);
		else
			err = __vma_adjust(prev, prev->vm_start, end, prev->vm_pgoff, NULL, prev);
		return err ? NULL : prev;
	}

	/* Joined in front of next? */
	if (next && end == next->vm_start &&
	    can_vma_merge_before(next, vm_flags, anon_vma, file, pgoff + pglen,
				 vm_userfaultfd_ctx)) {
		if (prev && addr < prev->vm_end) {
			/* The range is the tail of prev: the boundary moves down. */
			err = __vma_adjust(prev, prev->vm_start, addr, prev->vm_pgoff, NULL, next);
		} else {
			err = __vma_adjust(area, addr, next->vm_end, next->vm_pgoff - pglen, NULL,
					   next);
			area = next;
		}
		return err ? NULL : area;
	}
	return NULL;
}

struct anon_vma *find_mergeable_anon_vma(struct vm_area_struct *vma)
{
	struct anon_vma *anon_vma = NULL;

	if (vma->vm_next) {
		anon_vma = reusable_anon_vma(vma->vm_next, vma, vma->vm_next);
		if (anon_vma)
			return anon_vma;
	}
	if (vma->vm_prev)
		anon_vma = reusable_anon_vma(vma->vm_prev, vma->vm_prev, vma);
	return anon_vma;
}

int __split_vma(struct mm_struct *mm, struct vm_area_struct *vma, unsigned long addr,
		int new_below)
{
	struct vm_area_struct *new_vma;
	int err;

	if (vma->vm_ops && vma->vm_ops->split) {
		err = vma->vm_ops->split(vma, addr);
		if (err)
			return err;
	}
	new_vma = vm_area_dup(vma);
	if (!new_vma)
		return -ENOMEM;
	if (new_below) {
		new_vma->vm_end = addr;
	} else {
		new_vma->vm_start = addr;
		new_vma->vm_pgoff += (addr - vma->vm_start) >> PAGE_SHIFT;
	}
	err = anon_vma_clone(new_vma, vma);
	if (err)
		goto out_free_vma;
	if (new_vma->vm_file)
		vma_get_file(new_vma);
	if (new_vma->vm_ops && new_vma->vm_ops->open)
		new_vma->vm_ops->open(new_vma);

	if (new_below)
		err = __vma_adjust(vma, addr, vma->vm_end,
				   vma->vm_pgoff + ((addr - new_vma->vm_start) >> PAGE_SHIFT), new_vma,
				   NULL);
	else
		err = __vma_adjust(vma, vma->vm_start, addr, vma->vm_pgoff, new_vma, NULL);
	if (!err)
		return 0;

	if (new_vma->vm_ops && new_vma->vm_ops->close)
		new_vma->vm_ops->close(new_vma);
	if (new_vma->vm_file)
		vma_fput(new_vma);
	unlink_anon_vmas(new_vma);
out_free_vma:
	vm_area_free(new_vma);
	return err;
}

int split_vma(struct mm_struct *mm, struct vm_area_struct *vma, unsigned long addr,
	      int new_below)
{
	if (mm->map_count >= sysctl_max_map_count)
		return -ENOMEM;
	return __split_vma(mm, vma, addr, new_below);
}

struct vm_area_struct *copy_vma(struct vm_area_struct **vmap, unsigned long addr,
				unsigned long len, pgoff_t pgoff, bool *need_rmap_locks)
{
	struct vm_area_struct *vma = *vmap;
	unsigned long vma_start = vma->vm_start;
	struct mm_struct *mm = vma->vm_mm;
	struct vm_area_struct *new_vma, *prev;
	struct rb_node **rb_link, *rb_parent;

	/* Never touched: take the offset of the new place, to merge there. */
	if (unlikely(vma_is_anonymous(vma) && !vma->anon_vma))
		pgoff = addr >> PAGE_SHIFT;
	if (find_vma_links(mm, addr, addr + len, &prev, &rb_link, &rb_parent))
		return NULL;
	new_vma = vma_merge(mm, prev, addr, addr + len, vma->vm_flags, vma->anon_vma,
			    vma->vm_file, pgoff, NULL, vma->vm_userfaultfd_ctx);
	if (new_vma) {
		if (unlikely(vma_start >= new_vma->vm_start && vma_start < new_vma->vm_end))
			*vmap = vma = new_vma;
		*need_rmap_locks = new_vma->vm_pgoff <= vma->vm_pgoff;
		return new_vma;
	}
	new_vma = vm_area_dup(vma);
	if (!new_vma)
		return NULL;
	new_vma->vm_start = addr;
	new_vma->vm_end = addr + len;
	new_vma->vm_pgoff = pgoff;
	if (anon_vma_clone(new_vma, vma)) {
		vm_area_free(new_vma);
		return NULL;
	}
	if (new_vma->vm_file)
		vma_get_file(new_vma);
	if (new_vma->vm_ops && new_vma->vm_ops->open)
		new_vma->vm_ops->open(new_vma);
	vma_link(mm, new_vma, prev, rb_link, rb_parent);
	*need_rmap_locks = false;
	return new_vma;
}

int insert_vm_struct(struct mm_struct *mm, struct vm_area_struct *vma)
{
	struct vm_area_struct *prev;
	struct rb_node **rb_link, *rb_parent;

	if (find_vma_links(mm, vma->vm_start, vma->vm_end, &prev, &rb_link, &rb_parent))
		return -ENOMEM;
	if ((vma->vm_flags & VM_ACCOUNT) &&
	    security_vm_enough_memory_mm(mm, (long)vma_pages(vma)))
		return -ENOMEM;
	if (vma_is_anonymous(vma)) {
		BUG_ON(vma->anon_vma);
		vma->vm_pgoff = vma->vm_start >> PAGE_SHIFT;
	}
	vma_link(mm, vma, prev, rb_link, rb_parent);
	return 0;
}

} /* extern "C" */
