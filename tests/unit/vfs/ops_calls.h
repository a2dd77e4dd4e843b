// The system calls the directory, attribute and descriptor-call tests
// drive, as the table calls them (host types of the same sizes), and the
// user-visible constants they need.
#ifndef VFS_OPS_CALLS_H
#define VFS_OPS_CALLS_H

#include <cstdint>

extern "C" {
long sys_mknod(const char *filename, unsigned short mode, unsigned int dev);
long sys_mkdir(const char *pathname, unsigned short mode);
long sys_rmdir(const char *pathname);
long sys_unlink(const char *pathname);
long sys_unlinkat(int dfd, const char *pathname, int flag);
long sys_symlink(const char *oldname, const char *newname);
long sys_link(const char *oldname, const char *newname);
long sys_linkat(int olddfd, const char *oldname, int newdfd, const char *newname, int flags);
long sys_rename(const char *oldname, const char *newname);
long sys_renameat2(int olddfd, const char *oldname, int newdfd, const char *newname, unsigned int flags);
long sys_readlink(const char *path, char *buf, int bufsiz);
long sys_newstat(const char *filename, void *statbuf);
long sys_newfstat(unsigned int fd, void *statbuf);
long sys_stat64(const char *filename, void *statbuf);
long sys_fstatat64(int dfd, const char *filename, void *statbuf, int flag);
long sys_statx(int dfd, const char *filename, unsigned int flags, unsigned int mask, void *buffer);
long sys_getdents(unsigned int fd, void *dirent, unsigned int count);
long sys_getdents64(unsigned int fd, void *dirent, unsigned int count);
long sys_fcntl(unsigned int fd, unsigned int cmd, unsigned long arg);
long sys_fcntl64(unsigned int fd, unsigned int cmd, unsigned long arg);
long sys_statfs(const char *pathname, void *buf);
long sys_statfs64(const char *pathname, size_t sz, void *buf);
long sys_fstatfs(unsigned int fd, void *buf);
long sys_utimensat(int dfd, const char *filename, const void *utimes, int flags);
long sys_utimes(const char *filename, const void *utimes);
long sys_chmod(const char *filename, unsigned short mode);
long sys_chown(const char *filename, unsigned int user, unsigned int group);
long sys_truncate(const char *path, long length);
long sys_ftruncate(unsigned int fd, unsigned long length);
long sys_ftruncate64(unsigned int fd, long long length);
long sys_fallocate(int fd, int mode, long long offset, long long len);
long sys_access(const char *filename, int mode);
long sys_chdir(const char *filename);
long sys_fchdir(unsigned int fd);
long sys_open(const char *filename, int flags, unsigned short mode);
long sys_close(unsigned int fd);
long sys_dup2(unsigned int oldfd, unsigned int newfd);
long sys_lseek(unsigned int fd, long offset, unsigned int whence);
long sys_fstatfs64(unsigned int fd, size_t sz, void *buf);
}

// ARM values.
constexpr int AT_FDCWD_ = -100, AT_SYMLINK_NOFOLLOW_ = 0x100, AT_REMOVEDIR_ = 0x200, ATF_EMPTY_PATH_ = 0x1000;
constexpr int O_RDONLY_ = 0, O_WRONLY_ = 1, O_RDWR_ = 2, O_CREAT_ = 0x40, O_DIRECTORY_ = 0x4000,
	      O_APPEND_ = 0x400, O_NONBLOCK_ = 0x800, O_LARGEFILE_ = 0x20000, O_NOATIME_ = 0x40000,
	      O_CLOEXEC_ = 0x80000, O_PATH_ = 0x200000, FASYNC_ = 0x2000;
constexpr unsigned RN_NOREPLACE_ = 1, RN_EXCHANGE_ = 2, RN_WHITEOUT_ = 4;
constexpr unsigned short S_IFDIR_ = 0x4000, S_IFCHR_ = 0x2000, S_IFREG_ = 0x8000, S_IFIFO_ = 0x1000;
constexpr unsigned IFLAG_APPEND_ = 0x4, IFLAG_IMMUTABLE_ = 0x8;
constexpr int CAP_MKNOD_ = 27;
constexpr unsigned SXM_BASIC_STATS_ = 0x7FF, SXM_RESERVED_ = 0x80000000u;
constexpr long UTIME_NOW_ = (1l << 30) - 1, UTIME_OMIT_ = (1l << 30) - 2;
constexpr int SIGIO_ = 29, SIGURG_ = 23, SIGSEGV_ = 11, SIGRTMIN_ = 32;

// The errors the tests expect (negated by the calls).
enum : long {
	EPERM_ = 1, ENOENT_ = 2, ESRCH_ = 3, EINTR_ = 4, EIO_ = 5, EBADF_ = 9, EACCES_ = 13, EFAULT_ = 14,
	EBUSY_ = 16, EEXIST_ = 17, EXDEV_ = 18, ENOTDIR_ = 20, EISDIR_ = 21, EINVAL_ = 22, EFBIG_ = 27,
	ESPIPE_ = 29, EROFS_ = 30, EMLINK_ = 31, ENOSYS_ = 38, ENOTEMPTY_ = 39, ELOOP_ = 40,
	EOVERFLOW_ = 75, EOPNOTSUPP_ = 95,
};

// The user records, as the ARM ABI lays them out (offsets checked in the kernel headers).
struct ux_dirent64 {
	uint64_t d_ino;
	int64_t d_off;
	unsigned short d_reclen;
	unsigned char d_type;
	char d_name[1];
} __attribute__((packed));

#endif
