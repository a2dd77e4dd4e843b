/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Path-name lookup: names copied in from user space, the lookup flags,
 * permission checks, the lookup entry points and the single-name lookups.
 */
#ifndef _NORVA_NAMEI_H
#define _NORVA_NAMEI_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/path.h>
#include <uapi/norva/fcntl.h>

struct dentry;
struct inode;
struct qstr;
struct vfsmount;
struct delayed_call;
struct inode_operations;
struct audit_names;
struct kmem_cache;

/* Longest path name, its NUL included, and most links one walk follows. */
#define PATH_MAX 4096
#define NAME_MAX 255
#define MAXSYMLINKS 40


/* Lookup flags. */
#define LK_FOLLOW 0x1
#define LK_DIRECTORY 0x2
#define LK_AUTOMOUNT 0x4
#define LK_PARENT 0x10
#define LK_REVAL 0x20
#define LK_RCU 0x40
#define LK_NO_REVAL 0x80
#define LK_OPEN 0x100
#define LK_CREATE 0x200
#define LK_EXCL 0x400
#define LK_RENAME_TARGET 0x800
#define LK_JUMPED 0x1000
#define LK_ROOT 0x2000
#define LK_EMPTY 0x4000
#define LK_DOWN 0x8000

/* Kinds of the last component of a walk. */
enum { LAST_NORM, LAST_ROOT, LAST_DOT, LAST_DOTDOT, LAST_BIND };

/* Permission mask bits. */
#define MASK_EXEC 0x1
#define MASK_WRITE 0x2
#define MASK_READ 0x4
#define MASK_APPEND 0x8
#define MASK_ACCESS 0x10
#define MASK_OPEN 0x20
#define MASK_CHDIR 0x40
#define MASK_NOT_BLOCK 0x80

/*
 * A path name copied into the kernel. It lives in a PATH_MAX-byte object
 * of names_cachep; a name too long for iname gets a separate header and
 * uses the whole object.
 */
struct filename {
	const char *name;        /* the string: iname, or the whole object */
	const char __user *uptr; /* where it was copied from; none for kernel names */
	int refcnt;
	struct audit_names *aname;
	const char iname[];
};

/* Bytes left for the inline string behind the header. */
#define EMBEDDED_NAME_MAX (PATH_MAX - sizeof(struct filename))

/* The cache of PATH_MAX-byte path-name buffers, made with the dentry cache. */
__BEGIN_DECLS
extern struct kmem_cache *names_cachep;
/* Links whose body is page 0 of the link inode's page cache. */
const char *page_get_link(struct dentry *dentry, struct inode *inode, struct delayed_call *callback);
int __page_symlink(struct inode *inode, const char *symname, int len, int nofs);
int page_symlink(struct inode *inode, const char *symname, int len);
extern const struct inode_operations page_symlink_inode_operations;
__END_DECLS

extern int sysctl_protected_symlinks;
extern int sysctl_protected_hardlinks;
extern int sysctl_protected_fifos;
extern int sysctl_protected_regular;

__BEGIN_DECLS
/* Names. */
struct filename *getname_flags(const char __user *name, int flags, int *empty);
struct filename *getname(const char __user *name);
struct filename *getname_kernel(const char *name);
void putname(struct filename *name);
unsigned int full_name_hash(const void *salt, const char *name, unsigned int len);
u64 hashlen_string(const void *salt, const char *name);

/* Whole lookups. */
int kern_path(const char *name, unsigned int flags, struct path *path);
int vfs_path_lookup(struct dentry *dentry, struct vfsmount *mnt, const char *name,
		    unsigned int flags, struct path *path);
int user_path_at_empty(int dfd, const char __user *name, unsigned int flags, struct path *path,
		       int *empty);
struct dentry *kern_path_locked(const char *name, struct path *path);
int kern_path_mountpoint(int dfd, const char *name, struct path *path, unsigned int flags);
int user_path_mountpoint_at(int dfd, const char __user *name, unsigned int flags, struct path *path);
int path_pts(struct path *path);

/* One name below a directory the caller holds. */
struct dentry *lookup_one_len(const char *name, struct dentry *base, int len);
struct dentry *try_lookup_one_len(const char *name, struct dentry *base, int len);
struct dentry *lookup_one_len_unlocked(const char *name, struct dentry *base, int len);

/* Mount crossing for callers outside a walk. */
int follow_down_one(struct path *path);
int follow_down(struct path *path);
int follow_up(struct path *path);
int path_parent_directory(struct path *path);

/* Links. */
const char *vfs_get_link(struct dentry *dentry, struct delayed_call *done);
void nd_jump_link(struct path *path);

/* Permission checks: 0 or a negative error number. */
int generic_permission(struct inode *inode, int mask);
int inode_permission(struct inode *inode, int mask);
bool __check_sticky(struct inode *dir, struct inode *inode);
int may_open(const struct path *path, int acc_mode, int flag);
bool may_open_dev(const struct path *path);
int may_delete(struct inode *dir, struct dentry *victim, bool isdir);
int may_create(struct inode *dir, struct dentry *child);
int may_linkat(struct path *link);

/*
 * Directory changes. The caller holds dir's i_rwsem exclusively (both
 * parents, through lock_rename, for vfs_rename). delegated may be null.
 */
int vfs_create(struct inode *dir, struct dentry *dentry, umode_t mode, bool want_excl);
int vfs_mkobj(struct dentry *dentry, umode_t mode, int (*f)(struct dentry *, umode_t, void *), void *arg);
int vfs_mkdir(struct inode *dir, struct dentry *dentry, umode_t mode);
int vfs_mknod(struct inode *dir, struct dentry *dentry, umode_t mode, dev_t dev);
int vfs_symlink(struct inode *dir, struct dentry *dentry, const char *oldname);
int vfs_link(struct dentry *old_dentry, struct inode *dir, struct dentry *new_dentry,
	     struct inode **delegated_inode);
int vfs_unlink(struct inode *dir, struct dentry *dentry, struct inode **delegated_inode);
int vfs_rmdir(struct inode *dir, struct dentry *dentry);
int vfs_rename(struct inode *old_dir, struct dentry *old_dentry, struct inode *new_dir,
	       struct dentry *new_dentry, struct inode **delegated_inode, unsigned int flags);
int vfs_whiteout(struct inode *dir, struct dentry *dentry);

/* The ancestor of the two (the trap), or null; both parents locked. */
struct dentry *lock_rename(struct dentry *p1, struct dentry *p2);
void unlock_rename(struct dentry *p1, struct dentry *p2);

/* A negative dentry for a new name, its parent locked and write access held. */
struct dentry *filename_create(int dfd, struct filename *name, struct path *path, unsigned int lookup_flags);
struct dentry *user_path_create(int dfd, const char __user *pathname, struct path *path,
				unsigned int lookup_flags);
struct dentry *kern_path_create(int dfd, const char *pathname, struct path *path, unsigned int lookup_flags);
void done_path_create(struct path *path, struct dentry *dentry);

/* Link bodies. */
int readlink_copy(char __user *buffer, int buflen, const char *link);
int vfs_readlink(struct dentry *dentry, char __user *buffer, int buflen);

/* The system calls' bodies are in syscalls.h; the entries: */
long sys_mknodat(int dfd, const char __user *filename, umode_t mode, unsigned int dev);
long sys_mknod(const char __user *filename, umode_t mode, unsigned int dev);
long sys_mkdirat(int dfd, const char __user *pathname, umode_t mode);
long sys_mkdir(const char __user *pathname, umode_t mode);
long sys_rmdir(const char __user *pathname);
long sys_unlinkat(int dfd, const char __user *pathname, int flag);
long sys_unlink(const char __user *pathname);
long sys_symlinkat(const char __user *oldname, int newdfd, const char __user *newname);
long sys_symlink(const char __user *oldname, const char __user *newname);
long sys_linkat(int olddfd, const char __user *oldname, int newdfd, const char __user *newname, int flags);
long sys_link(const char __user *oldname, const char __user *newname);
long sys_renameat2(int olddfd, const char __user *oldname, int newdfd, const char __user *newname,
		   unsigned int flags);
long sys_renameat(int olddfd, const char __user *oldname, int newdfd, const char __user *newname);
long sys_rename(const char __user *oldname, const char __user *newname);
int do_renameat2(int olddfd, const char __user *oldname, int newdfd, const char __user *newname,
		 unsigned int flags);
__END_DECLS

static inline int user_path_at(int dfd, const char __user *name, unsigned int flags, struct path *path)
{
	return user_path_at_empty(dfd, name, flags, path, nullptr);
}

#endif
