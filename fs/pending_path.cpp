// SPDX-License-Identifier: GPL-2.0
/*
 * Temporary stand-ins for the file-system object calls the path code
 * makes, until the dentry cache, inode cache, super blocks, pins and file
 * table land (each replaced by the real one): allocations fail, lookups
 * find nothing, releases do nothing. Nothing at boot reaches them yet.
 */
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/file.h>
#include <norva/fdtable.h>
#include <norva/fs_pin.h>
#include <norva/namei.h>
#include <norva/errno.h>
#include <norva/err.h>

DEFINE_SEQLOCK(rename_lock);
struct kmem_cache *names_cachep;

extern "C" {
void dput(struct dentry *dentry) {}
void fput(struct file *file) {}
struct timespec64 current_time(struct inode *inode) { return {}; }
void inc_nlink(struct inode *inode) {}
void drop_nlink(struct inode *inode) {}
void set_nlink(struct inode *inode, unsigned int nlink) {}
void d_invalidate(struct dentry *dentry) {}
struct dentry *d_lookup(const struct dentry *parent, const struct qstr *name) { return nullptr; }
struct dentry *__d_lookup(const struct dentry *parent, const struct qstr *name) { return nullptr; }
struct dentry *__d_lookup_rcu(const struct dentry *parent, const struct qstr *name, unsigned *seqp)
{
	return nullptr;
}
bool atime_needs_update(const struct path *path, struct inode *inode) { return true; }
int __sb_start_write(struct super_block *sb, int level, bool wait) { return 0; }
void __sb_end_write(struct super_block *sb, int level) {}
struct inode *new_inode(struct super_block *sb) { return nullptr; }
struct inode *new_inode_pseudo(struct super_block *sb) { return nullptr; }
void group_pin_kill(struct hlist_head *p) {}
void mnt_pin_kill(struct mount *m) {}
void pin_remove(struct fs_pin *pin) {}
void pin_insert_group(struct fs_pin *pin, struct vfsmount *m, struct hlist_head *p) {}
void d_lookup_done(struct dentry *dentry) {}
int set_anon_super(struct super_block *s, void *data) { return -ENOSYS; }
bool is_subdir(struct dentry *new_dentry, struct dentry *old_dentry) { return false; }
void d_instantiate(struct dentry *dentry, struct inode *inode) {}
void d_add(struct dentry *dentry, struct inode *inode) {}
struct dentry *d_alloc_parallel(struct dentry *parent, const struct qstr *name, wait_queue_head_t *wq)
{
	return (struct dentry *)ERR_PTR(-ENOSYS);
}
struct file *alloc_empty_file(int flags, const struct cred *cred) { return (struct file *)ERR_PTR(-ENOSYS); }
struct file *alloc_empty_file_noaccount(int flags, const struct cred *cred)
{
	return (struct file *)ERR_PTR(-ENOSYS);
}
void touch_atime(const struct path *path) {}
void shrink_dcache_parent(struct dentry *parent) {}
struct super_block *sget_userns(struct file_system_type *type, int (*test)(struct super_block *, void *),
				int (*set)(struct super_block *, void *), int flags,
				struct user_namespace *user_ns, void *data)
{
	return (struct super_block *)ERR_PTR(-ENOSYS);
}
int register_filesystem(struct file_system_type *fs) { return -ENOSYS; }
struct file_system_type *get_fs_type(const char *name) { return nullptr; }
void put_filesystem(struct file_system_type *fs) {}
struct dentry *mount_nodev(struct file_system_type *fs_type, int flags, void *data,
			   int (*fill_super)(struct super_block *, void *, int))
{
	return (struct dentry *)ERR_PTR(-ENOSYS);
}
struct dentry *mount_fs(struct file_system_type *type, int flags, const char *name, void *data)
{
	return (struct dentry *)ERR_PTR(-ENOSYS);
}
void kill_litter_super(struct super_block *sb) {}
void iput(struct inode *inode) {}
void ihold(struct inode *inode) {}
bool inode_owner_or_capable(const struct inode *inode) { return false; }
int get_unused_fd_flags(unsigned int flags) { return -ENOSYS; }
void put_unused_fd(unsigned int fd) {}
void fd_install(unsigned int fd, struct file *file) {}
int __close_fd(struct files_struct *files, unsigned int fd) { return -EBADF; }
unsigned long __fdget_raw(unsigned int fd) { return 0; }
unsigned int get_next_ino(void) { return 0; }
struct dentry *dget_parent(struct dentry *dentry) { return nullptr; }
void deactivate_super(struct super_block *sb) {}
void deactivate_locked_super(struct super_block *sb) {}
int d_set_mounted(struct dentry *dentry) { return -ENOSYS; }
void d_set_d_op(struct dentry *dentry, const struct dentry_operations *op) {}
struct dentry *d_make_root(struct inode *root_inode) { return nullptr; }
void d_genocide(struct dentry *root) {}
struct dentry *d_alloc(struct dentry *parent, const struct qstr *name) { return nullptr; }
struct dentry *d_alloc_name(struct dentry *parent, const char *name) { return nullptr; }
struct dentry *d_alloc_pseudo(struct super_block *sb, const struct qstr *name) { return nullptr; }
struct dentry *d_alloc_cursor(struct dentry *parent) { return nullptr; }
}
