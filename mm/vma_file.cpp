// SPDX-License-Identifier: GPL-2.0
/*
 * The file side of mappings: a file VMA sits in its mapping's interval
 * tree (i_mmap) under i_mmap_rwsem, each tree change also under the page
 * tree's spinlock with interrupts off; it holds references on its files;
 * a denied-write mapping counts in the inode's i_writecount and a shared
 * one in the mapping's i_mmap_writable. Also the mode checks of mmap.
 */
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/filelock.h>
#include <norva/fs.h>
#include <norva/mm.h>
#include <norva/mman.h>
#include <norva/mount.h>
#include <norva/rmap.h>
#include <norva/spinlock.h>
#include <uapi/norva/mman.h>
#include "vma.h"

/* The largest mappable size: 2^44 - 4096 for regular files and block devices. */
static u64 file_mmap_size_max(struct file *file, struct inode *inode)
{
	if (S_ISREG(inode->i_mode) || S_ISBLK(inode->i_mode))
		return ((u64)1 << 44) - PAGE_SIZE;
	if (file->f_mode & FM_UNSIGNED_OFFSET)
		return 0;
	return 0xffffffffULL;
}

static bool path_noexec(struct file *file)
{
	return (file->f_path.mnt && (file->f_path.mnt->mnt_flags & MNT_NOEXEC)) ||
	       (file_inode(file)->i_sb->s_iflags & SB_I_NOEXEC);
}

extern "C" {

struct address_space *vma_file_mapping(struct vm_area_struct *vma)
{
	return vma->vm_file->f_mapping;
}

void vma_file_lock(struct address_space *mapping) __no_thread_safety_analysis /* held across the caller's steps */
{
	down_write(&mapping->i_mmap_rwsem);
}

void vma_file_unlock(struct address_space *mapping) __no_thread_safety_analysis /* see vma_file_lock */
{
	up_write(&mapping->i_mmap_rwsem);
}

void vma_file_tree_insert(struct vm_area_struct *vma, struct address_space *mapping)
{
	spin_lock_irq(&mapping->i_pages.xa_lock);
	vma_interval_tree_insert(vma, &mapping->i_mmap);
	spin_unlock_irq(&mapping->i_pages.xa_lock);
}

void vma_file_tree_remove(struct vm_area_struct *vma, struct address_space *mapping)
{
	spin_lock_irq(&mapping->i_pages.xa_lock);
	vma_interval_tree_remove(vma, &mapping->i_mmap);
	spin_unlock_irq(&mapping->i_pages.xa_lock);
}

void __vma_link_file(struct vm_area_struct *vma)
{
	struct file *file = vma->vm_file;
	struct address_space *mapping = file->f_mapping;

	if (vma->vm_flags & VM_DENYWRITE)
		atomic_dec(&file_inode(file)->i_writecount);
	if (vma->vm_flags & VM_SHARED)
		atomic_inc(&mapping->i_mmap_writable);
	vma_file_tree_insert(vma, mapping);
}

void __remove_shared_vm_struct(struct vm_area_struct *vma, struct file *file,
			       struct address_space *mapping)
{
	if (vma->vm_flags & VM_DENYWRITE)
		atomic_inc(&file_inode(file)->i_writecount);
	if (vma->vm_flags & VM_SHARED)
		atomic_dec(&mapping->i_mmap_writable);
	vma_file_tree_remove(vma, mapping);
}

void unlink_file_vma(struct vm_area_struct *vma)
{
	struct file *file = vma->vm_file;

	if (file) {
		struct address_space *mapping = file->f_mapping;

		vma_file_lock(mapping);
		__remove_shared_vm_struct(vma, file, mapping);
		vma_file_unlock(mapping);
	}
}

bool vma_file_accounts_dirty(struct vm_area_struct *vma)
{
	/* Backing devices do not exist yet: every file's dirty pages are accounted. */
	return vma->vm_file->f_mapping != NULL;
}

get_area_fn vma_file_get_area(struct file *file)
{
	return file->f_op ? file->f_op->get_unmapped_area : NULL;
}

void vma_do_get_file(struct vm_area_struct *vma, const char func[], int line)
{
	get_file(vma->vm_file);
	if (vma->vm_prfile)
		get_file(vma->vm_prfile);
}

void vma_do_fput(struct vm_area_struct *vma, const char func[], int line)
{
	fput(vma->vm_file);
	if (vma->vm_prfile)
		fput(vma->vm_prfile);
}

struct file *vma_do_pr_or_file(struct vm_area_struct *vma, const char func[], int line)
{
	return vma->vm_prfile && vma->vm_file ? vma->vm_prfile : vma->vm_file;
}

void vma_do_file_update_time(struct vm_area_struct *vma, const char func[], int line)
{
	file_update_time(vma->vm_file);
	if (vma->vm_prfile)
		file_update_time(vma->vm_prfile);
}

long vma_file_check_mmap(struct file *file, unsigned long prot, unsigned long *flags,
			 unsigned long *vm_flags, unsigned long pgoff, unsigned long len)
{
	struct inode *inode = file_inode(file);
	u64 maxsize = file_mmap_size_max(file, inode);

	if (maxsize && (len > maxsize || pgoff > (maxsize - len) >> PAGE_SHIFT))
		return -EOVERFLOW;

	switch (*flags & MAP_TYPE) {
	case MAP_SHARED:
		*flags &= LEGACY_MAP_MASK;
		fallthrough;
	case MAP_SHARED_VALIDATE:
		if (*flags & ~(LEGACY_MAP_MASK | (file->f_op ? file->f_op->mmap_supported_flags : 0)))
			return -EOPNOTSUPP;
		if ((prot & PROT_WRITE) && !(file->f_mode & FM_WRITE))
			return -EACCES;
		if (IS_APPEND(inode) && (file->f_mode & FM_WRITE))
			return -EACCES;
		/* Shared pages would write past any mandatory lock. */
		if (inode->i_flctx && mandatory_lock(inode) && locks_mandatory_locked(file))
			return -EAGAIN;
		*vm_flags |= VM_SHARED | VM_MAYSHARE;
		if (!(file->f_mode & FM_WRITE))
			*vm_flags &= ~(VM_MAYWRITE | VM_SHARED);
		fallthrough;
	case MAP_PRIVATE:
		if (!(file->f_mode & FM_READ))
			return -EACCES;
		if (path_noexec(file)) {
			if (*vm_flags & VM_EXEC)
				return -EPERM;
			*vm_flags &= ~VM_MAYEXEC;
		}
		if (!file->f_op || !file->f_op->mmap)
			return -ENODEV;
		if (*vm_flags & VM_GROWSDOWN)
			return -EINVAL;
		return 0;
	default:
		return -EINVAL;
	}
}

int vma_file_mmap(struct vm_area_struct *vma, struct file *file)
{
	struct inode *inode = file_inode(file);
	int error;

	if (vma->vm_flags & VM_DENYWRITE) {
		/* Denied while anyone has it open for writing. */
		if (!atomic_dec_unless_positive(&inode->i_writecount))
			return -ETXTBSY;
	}
	if (vma->vm_flags & VM_SHARED) {
		if (!atomic_inc_unless_negative(&file->f_mapping->i_mmap_writable)) {
			error = -EPERM;
			goto allow_write;
		}
	}
	vma->vm_file = get_file(file);
	error = file->f_op->mmap(file, vma);
	if (error) {
		fput(vma->vm_file);
		vma->vm_file = NULL;
		if (vma->vm_flags & VM_SHARED)
			atomic_dec(&file->f_mapping->i_mmap_writable);
		goto allow_write;
	}
	return 0;
allow_write:
	if (vma->vm_flags & VM_DENYWRITE)
		atomic_inc(&inode->i_writecount);
	return error;
}

void vma_file_mmap_done(struct vm_area_struct *vma)
{
	/* The linked VMA holds its own counts now. */
	if (vma->vm_flags & VM_SHARED)
		atomic_dec(&vma->vm_file->f_mapping->i_mmap_writable);
	if (vma->vm_flags & VM_DENYWRITE)
		atomic_inc(&file_inode(vma->vm_file)->i_writecount);
}

void vma_file_dup(struct vm_area_struct *tmp, struct vm_area_struct *mpnt)
{
	struct file *file = tmp->vm_file;
	struct address_space *mapping = file->f_mapping;

	vma_get_file(tmp);
	if (tmp->vm_flags & VM_DENYWRITE)
		atomic_dec(&file_inode(file)->i_writecount);
	vma_file_lock(mapping);
	if (tmp->vm_flags & VM_SHARED)
		atomic_inc(&mapping->i_mmap_writable);
	spin_lock_irq(&mapping->i_pages.xa_lock);
	/* The child's VMA directly after the parent's. */
	vma_interval_tree_insert_after(tmp, mpnt, &mapping->i_mmap);
	spin_unlock_irq(&mapping->i_pages.xa_lock);
	vma_file_unlock(mapping);
}

} /* extern "C" */
