/* SPDX-License-Identifier: GPL-2.0 */
/* File-system statistics as a file system's statfs operation reports them. */
#ifndef _NORVA_STATFS_H
#define _NORVA_STATFS_H

#include <norva/compiler.h>
#include <norva/types.h>

struct kstatfs {
	long f_type;
	long f_bsize;
	u64 f_blocks;
	u64 f_bfree;
	u64 f_bavail;
	u64 f_files;
	u64 f_ffree;
	struct {
		int val[2];
	} f_fsid;
	long f_namelen;
	long f_frsize;
	long f_flags;
	long f_spare[4];
};

struct dentry;
struct path;
struct statfs;
struct ustat;

__BEGIN_DECLS
/* The path's file system's numbers, with the mount's flags in f_flags. */
int vfs_statfs(const struct path *path, struct kstatfs *buf);
int statfs_by_dentry(struct dentry *dentry, struct kstatfs *buf);
int user_statfs(const char __user *pathname, struct kstatfs *st);
int fd_statfs(int fd, struct kstatfs *st);
long sys_statfs(const char __user *pathname, struct statfs __user *buf);
long sys_fstatfs(unsigned int fd, struct statfs __user *buf);
long sys_ustat(unsigned int dev, struct ustat __user *ubuf);
/* sys_statfs64 and sys_fstatfs64 are declared in syscalls.h (their entry wrappers call them). */
__END_DECLS

#endif
