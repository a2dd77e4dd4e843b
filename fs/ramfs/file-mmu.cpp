// SPDX-License-Identifier: GPL-2.0
/* The file operations of ramfs files: the generic page-cache ones. */
#include <norva/fs.h>
#include <norva/splice.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/pagemap.h>
#include <norva/ramfs.h>
#include <norva/sched.h>

static unsigned long ramfs_mmu_get_unmapped_area(struct file *file, unsigned long addr,
						 unsigned long len, unsigned long pgoff,
						 unsigned long flags)
{
	return current->mm->get_unmapped_area(file, addr, len, pgoff, flags);
}

extern "C" {

const struct file_operations ramfs_file_operations = {
	.llseek = generic_file_llseek,
	.read_iter = generic_file_read_iter,
	.write_iter = generic_file_write_iter,
	.mmap = generic_file_mmap,
	.fsync = noop_fsync,
	.get_unmapped_area = ramfs_mmu_get_unmapped_area,
	.splice_write = iter_file_splice_write,
	.splice_read = generic_file_splice_read,
};

const struct inode_operations ramfs_file_inode_operations = {
	.setattr = simple_setattr,
	.getattr = simple_getattr,
};

} /* extern "C" */
