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
__END_DECLS

static inline int user_path_at(int dfd, const char __user *name, unsigned int flags, struct path *path)
{
	return user_path_at_empty(dfd, name, flags, path, nullptr);
}

#endif
