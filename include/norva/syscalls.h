/* SPDX-License-Identifier: GPL-2.0 */
/*
 * System-call entries shared between subsystems. Each subsystem declares
 * the entries it owns in its own header; these are the entry code's and
 * the ones its wrappers call.
 */
#ifndef _NORVA_SYSCALLS_H
#define _NORVA_SYSCALLS_H

#include <norva/compiler.h>
#include <norva/types.h>

struct pt_regs;
struct statfs64;
struct filename;
struct kstat;
struct timespec64;

__BEGIN_DECLS
/* Every number without a call, and every call whose subsystem is not built: -ENOSYS. */
long sys_ni_syscall(void);

/* mmap2: the offset is in 4096-byte units, which equal the page size. */
long sys_mmap2(unsigned long addr, unsigned long len, unsigned long prot, unsigned long flags,
	       unsigned long fd, unsigned long pgoff);
/* fadvise64_64 with the advice second, so the 64-bit offset falls in r2:r3. */
long sys_arm_fadvise64_64(int fd, int advice, loff_t offset, loff_t len);

/* What the wrappers call; each resolves to sys_ni_syscall until its owner defines it. */
long sys_mmap_pgoff(unsigned long addr, unsigned long len, unsigned long prot,
		    unsigned long flags, unsigned long fd, unsigned long pgoff);
int ksys_fadvise64_64(int fd, loff_t offset, loff_t len, int advice);
long sys_sigreturn(struct pt_regs *regs);
long sys_rt_sigreturn(struct pt_regs *regs);
long sys_statfs64(const char __user *path, size_t sz, struct statfs64 __user *buf);
long sys_fstatfs64(unsigned int fd, size_t sz, struct statfs64 __user *buf);

/* Path operations behind the system calls of the same names: 0 or a negative error. */
long do_sys_open(int dfd, const char __user *filename, int flags, umode_t mode);
long do_mkdirat(int dfd, const char __user *pathname, umode_t mode);
long do_mknodat(int dfd, const char __user *filename, umode_t mode, unsigned int dev);
long do_symlinkat(const char __user *oldname, int newdfd, const char __user *newname);
int do_linkat(int olddfd, const char __user *oldname, int newdfd, const char __user *newname,
	      int flags);
long do_rmdir(int dfd, const char __user *pathname);
/* Consumes the name. */
long do_unlinkat(int dfd, struct filename *name);
int do_fchownat(int dfd, const char __user *filename, uid_t user, gid_t group, int flag);
long do_fchmodat(int dfd, const char __user *filename, umode_t mode);
long do_utimes(int dfd, const char __user *filename, struct timespec64 *times, int flags);
int vfs_statx(int dfd, const char __user *filename, int flags, struct kstat *stat,
	      u32 request_mask);

/* Descriptor operations: 0 (or the bytes written) or a negative error. */
int ksys_fchown(unsigned int fd, uid_t user, gid_t group);
int ksys_fchmod(unsigned int fd, umode_t mode);
long do_sys_ftruncate(unsigned int fd, loff_t length, int small);
ssize_t ksys_write(unsigned int fd, const char __user *buf, size_t count);
int ksys_close(unsigned int fd);
__END_DECLS

#endif
