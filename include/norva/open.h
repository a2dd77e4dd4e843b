/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Opening and closing files: the open system calls' engine, the one
 * sequence every open ends in (do_dentry_open), the kernel's own opens,
 * the stock open operations and the per-descriptor close.
 */
#ifndef _NORVA_OPEN_H
#define _NORVA_OPEN_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <uapi/norva/fcntl.h>

struct file;
struct inode;
struct dentry;
struct path;
struct vfsmount;
struct cred;
struct filename;

/* Internal open flags: open for execution, and no notification. */
#define __FMODE_EXEC 0x20
#define __FMODE_NONOTIFY 0x4000000

/* The open flags a user may pass; others are dropped silently. */
#define VALID_OPEN_FLAGS 0x77FFC3
/* The bits a temporary-file request is judged by: O_TMPFILE without O_CREAT. */
#define O_TMPFILE_MASK (__O_TMPFILE | O_DIRECTORY | O_CREAT)

/* An open request as path lookup consumes it. */
struct open_flags {
	int open_flag; /* the flags the file keeps */
	umode_t mode;  /* the mode of a file that may be created */
	int acc_mode;  /* MASK_READ, MASK_WRITE, MASK_APPEND */
	int intent;    /* LK_OPEN, LK_CREATE, LK_EXCL */
	int lookup_flags; /* LK_FOLLOW, LK_DIRECTORY */
};

/* Space-allocation modes. */
#define FALLOC_FL_KEEP_SIZE 0x01
#define FALLOC_FL_PUNCH_HOLE 0x02
#define FALLOC_FL_COLLAPSE_RANGE 0x08
#define FALLOC_FL_ZERO_RANGE 0x10
#define FALLOC_FL_INSERT_RANGE 0x20
#define FALLOC_FL_UNSHARE_RANGE 0x40
#define FALLOC_FL_SUPPORTED_MASK 0x7B

__BEGIN_DECLS
int build_open_flags(int flags, umode_t mode, struct open_flags *op);
long do_sys_open(int dfd, const char __user *filename, int flags, umode_t mode);
struct file *do_filp_open(int dfd, struct filename *pathname, const struct open_flags *op);
struct file *do_file_open_root(struct dentry *dentry, struct vfsmount *mnt, const char *name,
			       const struct open_flags *op);

int do_dentry_open(struct file *f, struct inode *inode, int (*open)(struct inode *, struct file *));
int vfs_open(const struct path *path, struct file *file);
int finish_open(struct file *file, struct dentry *dentry, int (*open)(struct inode *, struct file *));
int finish_no_open(struct file *file, struct dentry *dentry);
struct file *dentry_open(const struct path *path, int flags, const struct cred *cred);
struct file *open_with_fake_path(const struct path *path, int flags, struct inode *inode,
				 const struct cred *cred);
struct file *file_open_name(struct filename *name, int flags, umode_t mode);
struct file *filp_open(const char *filename, int flags, umode_t mode);
struct file *file_open_root(struct dentry *dentry, struct vfsmount *mnt, const char *filename,
			    int flags, umode_t mode);
struct dentry *vfs_tmpfile(struct dentry *dentry, umode_t mode, int open_flag);

int generic_file_open(struct inode *inode, struct file *filp);
int nonseekable_open(struct inode *inode, struct file *filp);
int stream_open(struct inode *inode, struct file *filp);

int filp_close(struct file *filp, void *id);
char *file_path(struct file *file, char *buf, int buflen);

/* System calls. */
long sys_open(const char __user *filename, int flags, umode_t mode);
long sys_openat(int dfd, const char __user *filename, int flags, umode_t mode);
long sys_creat(const char __user *pathname, umode_t mode);
long sys_close(unsigned int fd);
long sys_getcwd(char __user *buf, unsigned long size);

/* Truncation, space allocation, access checks, directories, mode and owner (open_attr.cpp). */
int do_truncate(struct dentry *dentry, loff_t length, unsigned int time_attrs, struct file *filp);
long vfs_truncate(const struct path *path, loff_t length);
long do_sys_truncate(const char __user *pathname, loff_t length);
int vfs_fallocate(struct file *file, int mode, loff_t offset, loff_t len);
int ksys_fallocate(int fd, int mode, loff_t offset, loff_t len);
long do_faccessat(int dfd, const char __user *filename, int mode);
int ksys_chdir(const char __user *filename);
int ksys_chroot(const char __user *filename);
long sys_truncate(const char __user *path, long length);
long sys_truncate64(const char __user *path, loff_t length);
long sys_ftruncate(unsigned int fd, unsigned long length);
long sys_ftruncate64(unsigned int fd, loff_t length);
long sys_fallocate(int fd, int mode, loff_t offset, loff_t len);
long sys_faccessat(int dfd, const char __user *filename, int mode);
long sys_access(const char __user *filename, int mode);
long sys_chdir(const char __user *filename);
long sys_fchdir(unsigned int fd);
long sys_chroot(const char __user *filename);
long sys_fchmod(unsigned int fd, umode_t mode);
long sys_fchmodat(int dfd, const char __user *filename, umode_t mode);
long sys_chmod(const char __user *filename, umode_t mode);
long sys_fchownat(int dfd, const char __user *filename, uid_t user, gid_t group, int flag);
long sys_chown(const char __user *filename, uid_t user, gid_t group);
long sys_lchown(const char __user *filename, uid_t user, gid_t group);
long sys_fchown(unsigned int fd, uid_t user, gid_t group);
long sys_vhangup(void);
__END_DECLS

#endif
