// The kernel-side calls of the VFS tests (vfs_kside.cpp): the VFS objects
// are opaque records here.
#ifndef VFS_HOST_H
#define VFS_HOST_H

#include <cstddef>
#include <cstdint>

struct dentry;
struct inode;
struct file;
struct files_struct;
struct super_block;

struct host_iovec {
	void *base;
	size_t len;
};

extern "C" {
void vfx_boot(void);
int vfx_released(void);
int vfx_evicted(void);
int vfx_dentries_freed(void);
int vfx_killed(void);
int vfx_flushes(void);
void vfx_set_flush_result(int err);

dentry *vfx_mount(bool single);
void vfx_umount(dentry *root);
super_block *vfx_sb(dentry *d);
int vfx_sb_active(super_block *sb);
int vfx_sb_count(super_block *sb);
unsigned int vfx_sb_dev(super_block *sb);
bool vfx_sb_hashed(super_block *sb);

dentry *vfx_lookup(dentry *dir, const char *name);
dentry *vfx_cached(dentry *dir, const char *name);
dentry *vfx_create(dentry *dir, const char *name, bool dir_mode);
void vfx_unlink(dentry *d);
dentry *vfx_dget(dentry *d);
void vfx_dput(dentry *d);
int vfx_dcount(dentry *d);
bool vfx_negative(dentry *d);
bool vfx_hashed(dentry *d);
bool vfx_referenced(dentry *d);
bool vfx_on_lru(dentry *d);
bool vfx_name_inline(dentry *d);
const char *vfx_name(dentry *d);
unsigned long vfx_dentry_lru(dentry *root);
inode *vfx_d_inode(dentry *d);
void vfx_d_drop(dentry *d);
long vfx_prune_dcache(dentry *root, unsigned long n);
void vfx_shrink_parent(dentry *d);

inode *vfx_iget(dentry *root, unsigned long ino);
inode *vfx_ilookup(dentry *root, unsigned long ino);
bool vfx_inode_new(inode *i);
void vfx_unlock_new(inode *i);
void vfx_iget_failed(inode *i);
bool vfx_is_bad(inode *i);
void vfx_iput(inode *i);
inode *vfx_igrab(inode *i);
int vfx_icount(inode *i);
unsigned long vfx_ino(inode *i);
void vfx_clear_nlink(inode *i);
bool vfx_inode_on_lru(inode *i);
bool vfx_inode_referenced(inode *i);
unsigned long vfx_inode_lru(dentry *root);
unsigned long vfx_iunique(dentry *root, unsigned long reserved);
unsigned int vfx_next_ino(void);
int vfx_insert_locked(dentry *root, unsigned long ino);
long vfx_prune_icache(dentry *root, unsigned long n);
int vfx_should_remove_suid(dentry *d, unsigned int mode);

void vfx_files_reset(unsigned long nofile);
files_struct *vfx_files(void);
unsigned int vfx_max_fds(void);
void vfx_set_nr_open(unsigned int n);
file *vfx_file(dentry *d, int flags, int kind);
int vfx_open(dentry *d, int flags, int kind);
int vfx_close(unsigned int fd);
int vfx_reserve(unsigned int flags);
void vfx_unreserve(unsigned int fd);
void vfx_install(unsigned int fd, file *f);
long vfx_dup(unsigned int fd);
long vfx_dup2(unsigned int o, unsigned int n);
long vfx_dup3(unsigned int o, unsigned int n, int flags);
int vfx_dupfd(unsigned int from, unsigned int fd, unsigned int flags);
bool vfx_cloexec(unsigned int fd);
void vfx_exec(void);
file *vfx_fd_file(unsigned int fd);
long vfx_file_count(file *f);
void vfx_fput(file *f);
void vfx_flush_fput(void);
long long vfx_pos(file *f);
unsigned long long vfx_version(file *f);
void vfx_set_version(file *f, unsigned long long v);
file *vfx_fget(unsigned int fd);
void vfx_plant(unsigned int fd, file *f);
files_struct *vfx_dup_table(int *err);
unsigned int vfx_table_max(files_struct *f);
bool vfx_table_open(files_struct *f, unsigned int fd);
bool vfx_table_reserved(files_struct *f, unsigned int fd);
void vfx_put_table(files_struct *f);

unsigned long long vfx_rchar(void);
unsigned long long vfx_wchar(void);
unsigned long long vfx_syscr(void);
unsigned long long vfx_syscw(void);

int vfx_register(const char *name, int fs_flags);
bool vfx_have_type(const char *name);
int vfx_fs_list(char *buf);
int vfx_anon_dev(unsigned int *dev);
void vfx_free_anon_dev(unsigned int dev);

int vfx_seq_open(dentry *d, const char *const *records, int n);
int vfx_seq_shows(void);
size_t vfx_seq_bufsize(unsigned int fd);
size_t vfx_seq_number(char *buf, size_t size, const char *delimiter, int kind, long long v,
		      unsigned int width);

// The system calls, as the table calls them.
long sys_read(unsigned int fd, char *buf, size_t count);
long sys_write(unsigned int fd, const char *buf, size_t count);
long sys_lseek(unsigned int fd, long offset, unsigned int whence);
long sys_llseek(unsigned int fd, unsigned long high, unsigned long low, long long *result,
		unsigned int whence);
long sys_readv(unsigned long fd, const host_iovec *vec, unsigned long vlen);
long sys_writev(unsigned long fd, const host_iovec *vec, unsigned long vlen);
long sys_pread64(unsigned int fd, char *buf, size_t count, long long pos);
long sys_pwrite64(unsigned int fd, const char *buf, size_t count, long long pos);
long sys_preadv2(unsigned long fd, const host_iovec *vec, unsigned long vlen, unsigned long pos_l,
		 unsigned long pos_h, int flags);
long sys_pwritev2(unsigned long fd, const host_iovec *vec, unsigned long vlen, unsigned long pos_l,
		  unsigned long pos_h, int flags);

// Host doubles.
void host_rcu_grace_period(void);
int host_workqueue_pump(int limit);
}

// Open flags and seek origins (ARM values).
constexpr int O_RDONLY_ = 0, O_WRONLY_ = 1, O_RDWR_ = 2, O_APPEND_ = 0x400, O_CLOEXEC_ = 0x80000;
constexpr unsigned SEEK_SET_ = 0, SEEK_CUR_ = 1, SEEK_END_ = 2, SEEK_DATA_ = 3, SEEK_HOLE_ = 4;

#endif
