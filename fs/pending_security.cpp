// SPDX-License-Identifier: GPL-2.0
/*
 * Replaced by the security framework's own dispatchers when its
 * file-system hooks are built: with no module registered every hook
 * allows. Weak, so that the framework's definitions take over.
 */
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/security.h>

extern "C" {

__weak int security_inode_killpriv(struct dentry *dentry) { return 0; }
__weak int security_inode_create(struct inode *dir, struct dentry *dentry, umode_t mode) { return 0; }
__weak int security_inode_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode) { return 0; }
__weak int security_inode_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev) { return 0; }
__weak int security_inode_symlink(struct inode *dir, struct dentry *dentry, const char *old_name) { return 0; }
__weak int security_inode_link(struct dentry *old_dentry, struct inode *dir, struct dentry *new_dentry) { return 0; }
__weak int security_inode_unlink(struct inode *dir, struct dentry *dentry) { return 0; }
__weak int security_inode_rmdir(struct inode *dir, struct dentry *dentry) { return 0; }
__weak int security_inode_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
				 struct dentry *new_dentry, unsigned int flags)
{
	return 0;
}
__weak int security_inode_setattr(struct dentry *dentry, struct iattr *attr) { return 0; }
__weak int security_inode_getattr(const struct path *path) { return 0; }
__weak int security_inode_readlink(struct dentry *dentry) { return 0; }
__weak int security_path_mknod(const struct path *dir, struct dentry *dentry, umode_t mode, unsigned int dev)
{
	return 0;
}
__weak int security_path_mkdir(const struct path *dir, struct dentry *dentry, umode_t mode) { return 0; }
__weak int security_path_symlink(const struct path *dir, struct dentry *dentry, const char *old_name)
{
	return 0;
}
__weak int security_path_rmdir(const struct path *dir, struct dentry *dentry) { return 0; }
__weak int security_path_unlink(const struct path *dir, struct dentry *dentry) { return 0; }
__weak int security_path_link(struct dentry *old_dentry, const struct path *new_dir, struct dentry *new_dentry)
{
	return 0;
}
__weak int security_path_rename(const struct path *old_dir, struct dentry *old_dentry,
				const struct path *new_dir, struct dentry *new_dentry, unsigned int flags)
{
	return 0;
}
__weak int security_path_truncate(const struct path *path) { return 0; }
__weak int security_path_chmod(const struct path *path, umode_t mode) { return 0; }
__weak int security_path_chown(const struct path *path, kuid_t uid, kgid_t gid) { return 0; }
__weak int security_path_chroot(const struct path *path) { return 0; }
__weak int security_file_fcntl(struct file *file, unsigned int cmd, unsigned long arg) { return 0; }
__weak int security_file_lock(struct file *file, unsigned int cmd) { return 0; }
__weak int security_file_ioctl(struct file *file, unsigned int cmd, unsigned long arg) { return 0; }
__weak void security_file_set_fowner(struct file *file) {}
__weak int security_file_send_sigiotask(struct task_struct *tsk, struct fown_struct *fown, int sig) { return 0; }
__weak int security_sb_statfs(struct dentry *dentry) { return 0; }
__weak int security_sb_mount(const char *dev_name, const struct path *path, const char *type,
			     unsigned long flags, void *data)
{
	return 0;
}
__weak int security_sb_remount(struct super_block *sb, void *data) { return 0; }
__weak int security_sb_umount(struct vfsmount *mnt, int flags) { return 0; }
__weak int security_sb_pivotroot(const struct path *old_path, const struct path *new_path) { return 0; }


/* Attributes: no module keeps any; the capability rules still decide changes. */
__weak int security_inode_setxattr(struct dentry *dentry, const char *name, const void *value,
				   size_t size, int flags)
{
	return cap_inode_setxattr(dentry, name, value, size, flags);
}
__weak void security_inode_post_setxattr(struct dentry *dentry, const char *name, const void *value,
					 size_t size, int flags)
{
}
__weak int security_inode_getxattr(struct dentry *dentry, const char *name) { return 0; }
__weak int security_inode_listxattr(struct dentry *dentry) { return 0; }
__weak int security_inode_removexattr(struct dentry *dentry, const char *name)
{
	return cap_inode_removexattr(dentry, name);
}
__weak int security_inode_getsecurity(struct inode *inode, const char *name, void **buffer, bool alloc)
{
	return -EOPNOTSUPP;
}
__weak int security_inode_setsecurity(struct inode *inode, const char *name, const void *value,
				      size_t size, int flags)
{
	return -EOPNOTSUPP;
}
__weak int security_inode_listsecurity(struct inode *inode, char *buffer, size_t buffer_size) { return 0; }
__weak int security_inode_getsecctx(struct inode *inode, void **ctx, u32 *ctxlen) { return -EOPNOTSUPP; }
__weak int security_inode_notifysecctx(struct inode *inode, void *ctx, u32 ctxlen) { return 0; }
__weak void security_release_secctx(char *secdata, u32 seclen) {}

} /* extern "C" */
