/*
 * The plain interface between the kernel-side entry points of the unpacker's
 * tests (vfs_kside.cpp, kernel types) and the in-memory tree behind them
 * (fake_vfs.cpp, host C++). Errors are negative errno values.
 */
#ifndef INITRAMFS_FAKE_VFS_H
#define INITRAMFS_FAKE_VFS_H

#ifdef __cplusplus
extern "C" {
#endif

struct fakefs_attr {
	unsigned mode, nlink, uid, gid, rdev;
	long long size, mtime;
};

int fakefs_open(const char *name, int create, int trunc, int nofollow, unsigned mode);
int fakefs_mkdir(const char *name, unsigned mode);
int fakefs_mknod(const char *name, unsigned mode, unsigned rdev);
int fakefs_symlink(const char *target, const char *name);
int fakefs_link(const char *oldname, const char *newname, int follow);
int fakefs_rmdir(const char *name);
int fakefs_unlink(const char *name);
int fakefs_chown(const char *name, unsigned uid, unsigned gid, int follow);
int fakefs_chmod(const char *name, unsigned mode);
int fakefs_utimes(const char *name, long long atime, long long mtime, int follow);
int fakefs_stat(const char *name, int follow, struct fakefs_attr *attr);
int fakefs_fchown(int fd, unsigned uid, unsigned gid);
int fakefs_fchmod(int fd, unsigned mode);
int fakefs_ftruncate(int fd, long long len);
long fakefs_write(int fd, const char *buf, unsigned long n);
int fakefs_close(int fd);

#ifdef __cplusplus
}
#endif

#endif
