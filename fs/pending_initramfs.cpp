// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the path and descriptor operations the initial RAM file
 * system unpacker calls, until the VFS builds them: each is replaced by
 * the real one. They fail as an absent service does.
 */
#include <norva/err.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/namei.h>
#include <norva/syscalls.h>
#include <uapi/norva/errno.h>

extern "C" {
int do_fchownat(int, const char __user *, uid_t, gid_t, int) { return -ENOSYS; }
long do_fchmodat(int, const char __user *, umode_t) { return -ENOSYS; }
long do_utimes(int, const char __user *, struct timespec64 *, int) { return -ENOSYS; }
int vfs_statx(int, const char __user *, int, struct kstat *, u32) { return -ENOSYS; }
int ksys_fchown(unsigned int, uid_t, gid_t) { return -ENOSYS; }
int ksys_fchmod(unsigned int, umode_t) { return -ENOSYS; }
long do_sys_ftruncate(unsigned int, loff_t, int) { return -ENOSYS; }
int ksys_close(unsigned int) { return -ENOSYS; }
}
