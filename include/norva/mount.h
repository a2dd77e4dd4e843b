/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Mounts as other subsystems see them: the public part of a mount (its
 * root dentry, super block and flags), the mount flags, reference counts,
 * write access and the kernel's own mounts. The whole mount record and
 * the namespace are private to fs/ (fs/mount.h).
 */
#ifndef _NORVA_MOUNT_H
#define _NORVA_MOUNT_H

#include <norva/compiler.h>
#include <norva/types.h>

struct dentry;
struct super_block;
struct file;
struct path;
struct file_system_type;
struct mnt_namespace;
struct user_namespace;
struct fs_struct;

/* Mount flags (vfsmount.mnt_flags). */
#define MNT_NOSUID 0x1
#define MNT_NODEV 0x2
#define MNT_NOEXEC 0x4
#define MNT_NOATIME 0x8
#define MNT_NODIRATIME 0x10
#define MNT_RELATIME 0x20
#define MNT_READONLY 0x40
#define MNT_SHRINKABLE 0x100
#define MNT_WRITE_HOLD 0x200
#define MNT_SHARED 0x1000
#define MNT_UNBINDABLE 0x2000
#define MNT_INTERNAL 0x4000
#define MNT_LOCK_ATIME 0x40000
#define MNT_LOCK_NOEXEC 0x80000
#define MNT_LOCK_NOSUID 0x100000
#define MNT_LOCK_NODEV 0x200000
#define MNT_LOCK_READONLY 0x400000
#define MNT_LOCKED 0x800000
#define MNT_DOOMED 0x1000000
#define MNT_SYNC_UMOUNT 0x2000000
#define MNT_MARKED 0x4000000
#define MNT_UMOUNT 0x8000000

#define MNT_USER_SETTABLE_MASK 0x7f
#define MNT_ATIME_MASK 0x38
#define MNT_INTERNAL_FLAGS 0x7005200

/* Mount-time flags of vfs_kern_mount (the super block's flag values). */
#define SB_KERNMOUNT 0x400000
#define SB_SUBMOUNT 0x4000000

/* The public part of a mount, embedded in struct mount. */
struct vfsmount {
	struct dentry *mnt_root; /* root of the mounted tree (counted) */
	struct super_block *mnt_sb; /* holds one active reference */
	int mnt_flags;              /* MNT_* */
};

__BEGIN_DECLS
/* References. */
struct vfsmount *mntget(struct vfsmount *mnt);
void mntput(struct vfsmount *mnt);

/* Write access: 0 or -EROFS. */
int __mnt_want_write(struct vfsmount *mnt);
int mnt_want_write(struct vfsmount *mnt);
int mnt_clone_write(struct vfsmount *mnt);
int __mnt_want_write_file(struct file *file);
int mnt_want_write_file(struct file *file);
void __mnt_drop_write(struct vfsmount *mnt);
void mnt_drop_write(struct vfsmount *mnt);
void __mnt_drop_write_file(struct file *file);
void mnt_drop_write_file(struct file *file);
int __mnt_is_readonly(struct vfsmount *mnt);
int sb_prepare_remount_readonly(struct super_block *sb);

/* Kernel mounts. */
struct vfsmount *vfs_kern_mount(struct file_system_type *type, int flags, const char *name, void *data);
struct vfsmount *kern_mount_data(struct file_system_type *type, void *data);
void kern_unmount(struct vfsmount *mnt);
struct vfsmount *vfs_submount(const struct dentry *mountpoint, struct file_system_type *type,
			      const char *name, void *data);
struct vfsmount *mnt_clone_internal(const struct path *path);

/* Lookup of the mount on a place and queries. */
struct vfsmount *lookup_mnt(const struct path *path);
bool path_is_mountpoint(const struct path *path);
bool path_is_under(const struct path *path1, const struct path *path2);
bool current_chrooted(void);
int may_umount_tree(struct vfsmount *mnt);

/* Namespaces (fork, unshare and the namespace files). */
struct mnt_namespace *copy_mnt_ns(unsigned long flags, struct mnt_namespace *ns,
				  struct user_namespace *user_ns, struct fs_struct *new_fs);
void put_mnt_ns(struct mnt_namespace *ns);

/* Detaches every mount on a dentry that is going away. */
void __detach_mounts(struct dentry *dentry);

/* The mount calls: the body of mount(2) with its strings and options in kernel memory. */
struct list_head;
char *copy_mount_string(const void __user *data);
void *copy_mount_options(const void __user *data);
long do_mount(const char *dev_name, const char __user *dir_name, const char *type_page,
	      unsigned long flags, void *data_page);
int ksys_mount(const char __user *dev_name, const char __user *dir_name, const char __user *type,
	       unsigned long flags, void __user *data);
int ksys_umount(const char __user *name, int flags);
long sys_pivot_root(const char __user *new_root, const char __user *put_old);

/* Private copies of trees, for file systems stacked on others. */
struct vfsmount *collect_mounts(const struct path *path);
void drop_collected_mounts(struct vfsmount *mnt);
struct vfsmount *clone_private_mount(const struct path *path);
struct dentry *mount_subtree(struct vfsmount *mnt, const char *name);

/* Automount expiry: a mount on the list expires on the second pass without use. */
void mnt_set_expiry(struct vfsmount *mnt, struct list_head *expiry_list);
void mark_mounts_for_expiry(struct list_head *mounts);

/* Start-up: the mount caches, hashes and the initial rootfs namespace. */
void mnt_init(void);
__END_DECLS

static inline struct vfsmount *kern_mount(struct file_system_type *type)
{
	return kern_mount_data(type, nullptr);
}

#endif
