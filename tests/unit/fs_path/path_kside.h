// The fixture of the path tests, seen from both sides: the kernel side
// (path_kside.cpp, vfs_stand_in.cpp) and the tests. Only plain C types
// cross; kernel objects are opaque pointers.
#ifndef PATH_KSIDE_H
#define PATH_KSIDE_H

#ifdef __cplusplus
extern "C" {
#endif

#define PT_NR_FDS 16

struct file;
extern int pt_supers_killed;

// A fresh world: a namespace whose root is an empty test file system,
// the task's root and working directory there, root credentials, no
// capabilities beyond those set with pt_set_caps.
void pt_reset(void);

// Credentials of the task: IDs and a sorted list of supplementary groups.
void pt_set_ids(unsigned int fsuid, unsigned int fsgid, const unsigned int *groups, int ngroups);
void pt_set_caps(unsigned long mask);
void pt_set_umask(int mask);
void pt_set_protected_symlinks(int on);

// Tree building (as the directory-changing calls would): 0 or -errno.
int pt_mkdir(const char *path, unsigned int mode);
int pt_mknod(const char *path, unsigned int mode);
int pt_symlink(const char *target, const char *path);
int pt_unlink(const char *path);
int pt_rmdir(const char *path);
int pt_chown(const char *path, unsigned int uid, unsigned int gid);
int pt_chmod(const char *path, unsigned int mode);
// A file of the given size (only its size: the data is never read).
int pt_set_size(const char *path, long long size);
long long pt_size(const char *path);
/* The attribute flags of the last truncation at open. */
unsigned int pt_truncate_attrs(void);
// Deny writing, as a running program's file.
int pt_deny_write(const char *path);

// Lookups: 0 or -errno; the found place's name from the task's root.
int pt_lookup(const char *path, unsigned int flags, char *name, int len);
int pt_lookup_at(int dfd, const char *path, unsigned int flags, char *name, int len);
int pt_lookup_one(const char *dir, const char *name, int len);
int pt_kern_path_locked(const char *path);
// Whether two names lead to the same place (1), another (0), or -errno.
int pt_same(const char *a, const char *b);

// Mounts: a new test file system on path; a read-only flag; unmount.
int pt_mount(const char *path, int readonly);
int pt_bind(const char *from, const char *to);
int pt_umount(const char *path);
int pt_mount_count(const char *path);
// A tree filled from a table (entries "one" at index 1, "five" at 5).
int pt_mount_table(const char *path);
long pt_ino(const char *path);
int pt_is_mountpoint(const char *path);

// A copy of the namespace (owned by another user namespace when asked),
// which the task moves into; lookups in the old tree from its root; the
// flags of the mount a name is on.
int pt_unshare_ns(int new_owner);
int pt_lookup_in_old(const char *path);
int pt_mnt_flags(const char *path);

// Write access on the mount a name is on: mnt_want_write's answer; the
// mount's read-only flag; the first step of a read-only remount of its
// super block (hold_left: a mount kept its write hold) and its end.
int pt_want_write(const char *path);
int pt_set_readonly(const char *path, int on);
int pt_prepare_remount_ro(const char *path, int *hold_left);
void pt_end_remount(const char *path);

// The task's root and working directory.
int pt_chroot(const char *path);
int pt_chdir(const char *path);
long pt_getcwd(char *buf, unsigned long size);

// d_path and its kin of a place or an open file.
int pt_d_path(const char *path, char *buf, int len);
int pt_dentry_path(const char *path, char *buf, int len, int raw);

// Permission of the task on a place (inode_permission): 0 or -errno.
int pt_permission(const char *path, int mask);

// Opens through the system call's engine: a descriptor or -errno; its
// file's f_flags and f_mode; close.
int pt_open(int dfd, const char *path, int flags, unsigned int mode);
unsigned int pt_file_flags(int fd);
unsigned int pt_file_mode(int fd);
int pt_file_cloexec(int fd);
// Whether the unnamed file open on fd may be linked into the tree later.
int pt_file_linkable(int fd);
// The protected-creation settings for FIFOs and regular files.
void pt_set_protected(int fifos, int regular);
int pt_file_name(int fd, char *buf, int len);
int pt_file_dentry_path(int fd, char *buf, int len);
int pt_close(int fd);
// Kernel open through file_open_root below dir: 0 or -errno.
int pt_open_root(const char *dir, const char *path, int flags);

// The file open on a descriptor (kernel side only).
struct file *pt_fd_file(int fd);

// Files of the simple library: a kernel open, directory listing in steps
// of n entries (names separated by blanks), seeking, renames, link counts.
struct file *pt_filp_open(const char *path, int flags);
void pt_fput(struct file *f);
int pt_filp_close_unheld(struct file *f);
int pt_readdir(struct file *dir, int n, char *out, int len);
long long pt_dir_seek(struct file *dir, long long offset, int whence);
int pt_rename(const char *from, const char *to, unsigned int flags);
int pt_nlink(const char *path);
// A file on an inode of no file system, whose i_private is given.
struct file *pt_bare_file(void *private_data);
void *pt_private(struct file *f);
unsigned int pt_mode_of(struct file *f);
struct inode *pt_inode_of(struct file *f);
void pt_free_bare(struct file *f);

// A second task made by fork, sharing (clone flag 0x200) or copying the
// root and working directory; its exit; the users of the structure.
int pt_fork_fs(unsigned long clone_flags);
int pt_child_shares_fs(void);
int pt_child_cwd(char *buf, int len);
int pt_child_root(char *buf, int len);
void pt_child_exit(void);
int pt_fs_users(void);
int pt_set_in_exec(int on);
// Move every task whose root or cwd is exactly old_root to new_root.
int pt_pivot_refs(const char *old_root, const char *new_root);

// A directory whose search permission and a link whose body cannot be
// had without references; how often they refused a lock-free walk.
extern int pt_nonblock_refusals;
int pt_make_sleepy(const char *dir, const char *link, const char *target);

// Deferred mount releases run as the task returns to user mode.
void pt_run_task_work(void);

#ifdef __cplusplus
}
#endif

#endif
