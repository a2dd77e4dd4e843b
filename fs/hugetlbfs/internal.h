/* SPDX-License-Identifier: GPL-2.0 */
/* The huge-page file system's halves: instances and inodes, and file data. */
#ifndef _FS_HUGETLBFS_INTERNAL_H
#define _FS_HUGETLBFS_INTERNAL_H

#include <norva/fs.h>

extern const struct address_space_operations hugetlbfs_aops;
extern const struct inode_operations hugetlbfs_inode_operations;
extern const struct inode_operations hugetlbfs_dir_inode_operations;

/* setattr of files and directories: a size change truncates. */
int hugetlbfs_setattr(struct dentry *dentry, struct iattr *attr);

#endif
