// SPDX-License-Identifier: GPL-2.0
/*
 * Replaced by the real ones when the security framework's file-system hooks
 * are built: with no module registered, every hook allows and keeps no blob.
 * Weak, so that the framework's own definitions take over when they land.
 */
#include <norva/security.h>

extern "C" {

__weak int security_file_alloc(struct file *file) { return 0; }
__weak void security_file_free(struct file *file) {}
__weak int security_file_permission(struct file *file, int mask) { return 0; }
__weak int security_inode_alloc(struct inode *inode) { return 0; }
__weak void security_inode_free(struct inode *inode) {}
__weak void security_d_instantiate(struct dentry *dentry, struct inode *inode) {}
__weak int security_sb_alloc(struct super_block *sb) { return 0; }
__weak void security_sb_free(struct super_block *sb) {}

} /* extern "C" */

extern "C" __weak int security_inode_need_killpriv(struct dentry *dentry) { return 0; }
