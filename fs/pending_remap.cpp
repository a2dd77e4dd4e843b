// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins until sharing and deduplicating ranges between files is
 * built: no file system here supports either, so both answer as a file
 * system without the operation does. Weak, so the real ones replace them.
 */
#include <norva/errno.h>
#include <norva/fs.h>

extern "C" {

__weak loff_t vfs_clone_file_range(struct file *file_in, loff_t pos_in, struct file *file_out,
				   loff_t pos_out, loff_t len)
{
	return -EOPNOTSUPP;
}

__weak int vfs_dedupe_file_range(struct file *file, struct file_dedupe_range *same)
{
	return -EOPNOTSUPP;
}

} /* extern "C" */
