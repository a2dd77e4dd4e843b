/* SPDX-License-Identifier: GPL-2.0 */
/*
 * A file's attributes as the kernel reports them (stat, lstat, statx),
 * the calls that fill them, and the calls that set file times.
 */
#ifndef _NORVA_STAT_H
#define _NORVA_STAT_H

#include <norva/time64.h>
#include <norva/types.h>
#include <norva/fs.h>
#include <norva/uidgid.h>

/* Request and result mask bits. */
#define SXM_TYPE 0x00000001U
#define SXM_MODE 0x00000002U
#define SXM_NLINK 0x00000004U
#define SXM_UID 0x00000008U
#define SXM_GID 0x00000010U
#define SXM_ATIME 0x00000020U
#define SXM_MTIME 0x00000040U
#define SXM_CTIME 0x00000080U
#define SXM_INO 0x00000100U
#define SXM_SIZE 0x00000200U
#define SXM_BLOCKS 0x00000400U
#define SXM_BASIC_STATS 0x000007ffU
#define SXM_BTIME 0x00000800U
#define SXM_ALL 0x00000fffU
#define SXM_RESERVED 0x80000000U

/* Attribute bits. */
#define SXA_AUTOMOUNT 0x00001000

struct kstat {
	u32 result_mask;
	umode_t mode;
	unsigned int nlink;
	u32 blksize;
	u64 attributes;
	u64 attributes_mask;
	u64 ino;
	dev_t dev;
	dev_t rdev;
	kuid_t uid;
	kgid_t gid;
	loff_t size;
	struct timespec64 atime;
	struct timespec64 mtime;
	struct timespec64 ctime;
	struct timespec64 btime;
	u64 blocks;
};

struct stat;
struct stat64;
struct statx;
struct timespec;
struct timeval;

__BEGIN_DECLS
void generic_fillattr(struct inode *inode, struct kstat *stat);
int vfs_getattr_nosec(const struct path *path, struct kstat *stat, u32 request_mask,
		      unsigned int query_flags);
int vfs_getattr(const struct path *path, struct kstat *stat, u32 request_mask, unsigned int query_flags);
int vfs_statx_fd(unsigned int fd, struct kstat *stat, u32 request_mask, unsigned int query_flags);
/* vfs_statx is declared in syscalls.h. */

/* Byte usage of an inode: i_blocks (512-byte units) and i_bytes. */
void __inode_add_bytes(struct inode *inode, loff_t bytes);
void inode_add_bytes(struct inode *inode, loff_t bytes);
void __inode_sub_bytes(struct inode *inode, loff_t bytes);
void inode_sub_bytes(struct inode *inode, loff_t bytes);
loff_t __inode_get_bytes(struct inode *inode);
loff_t inode_get_bytes(struct inode *inode);
void inode_set_bytes(struct inode *inode, loff_t bytes);

int do_readlinkat(int dfd, const char __user *pathname, char __user *buf, int bufsiz);

long sys_newstat(const char __user *filename, struct stat __user *statbuf);
long sys_newlstat(const char __user *filename, struct stat __user *statbuf);
long sys_newfstat(unsigned int fd, struct stat __user *statbuf);
long sys_stat64(const char __user *filename, struct stat64 __user *statbuf);
long sys_lstat64(const char __user *filename, struct stat64 __user *statbuf);
long sys_fstat64(unsigned long fd, struct stat64 __user *statbuf);
long sys_fstatat64(int dfd, const char __user *filename, struct stat64 __user *statbuf, int flag);
long sys_statx(int dfd, const char __user *filename, unsigned int flags, unsigned int mask,
	       struct statx __user *buffer);
long sys_readlink(const char __user *path, char __user *buf, int bufsiz);
long sys_readlinkat(int dfd, const char __user *pathname, char __user *buf, int bufsiz);

/* Setting times (utimes.cpp); do_utimes is declared in syscalls.h. */
long do_futimesat(int dfd, const char __user *filename, struct timeval __user *utimes);
long sys_utimensat(int dfd, const char __user *filename, const struct timespec __user *utimes, int flags);
long sys_futimesat(int dfd, const char __user *filename, struct timeval __user *utimes);
long sys_utimes(const char __user *filename, struct timeval __user *utimes);
__END_DECLS

#endif
