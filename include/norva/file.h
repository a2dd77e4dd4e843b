/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Files reached through descriptors: references, reservation and
 * installation of descriptors, and the light lookups that take no
 * reference when the task's table is not shared. A light lookup returns
 * a packed struct fd (the file pointer with FDGET_* flags in its low bits);
 * fdput and fdput_pos undo exactly what the flags record.
 */
#ifndef _NORVA_FILE_H
#define _NORVA_FILE_H

#include <norva/compiler.h>
#include <norva/types.h>

struct cred;
struct file;
struct file_operations;
struct inode;
struct path;
struct vfsmount;

#define FDGET_REF 1        /* a reference was taken */
#define FDGET_POS_LOCKED 2 /* f_pos_lock was taken */

struct fd {
	struct file *file;
	unsigned int flags;
};

__BEGIN_DECLS
/* References. */
void fput(struct file *file);
void fput_many(struct file *file, unsigned int refs);
void __fput_sync(struct file *file);
void flush_delayed_fput(void);

/* Allocation (open fills the file). */
struct file *alloc_empty_file(int flags, const struct cred *cred);
struct file *alloc_empty_file_noaccount(int flags, const struct cred *cred);
struct file *alloc_file(const struct path *path, int flags, const struct file_operations *fop);
struct file *alloc_file_pseudo(struct inode *inode, struct vfsmount *mnt, const char *name,
			       int flags, const struct file_operations *fops);
struct file *alloc_file_clone(struct file *base, int flags, const struct file_operations *fops);

/* Descriptor lookups: the file with a reference, or null. */
struct file *fget(unsigned int fd);
struct file *fget_many(unsigned int fd, unsigned int refs);
struct file *fget_raw(unsigned int fd);
unsigned long __fdget(unsigned int fd);
unsigned long __fdget_raw(unsigned int fd);
unsigned long __fdget_pos(unsigned int fd);
void __f_unlock_pos(struct file *f);

/* Descriptors of the current task. */
int get_unused_fd_flags(unsigned int flags);
void put_unused_fd(unsigned int fd);
void fd_install(unsigned int fd, struct file *file);
int f_dupfd(unsigned int from, struct file *file, unsigned int flags);
int replace_fd(unsigned int fd, struct file *file, unsigned int flags);
void set_close_on_exec(unsigned int fd, int flag);
bool get_close_on_exec(unsigned int fd);
int ksys_dup(unsigned int fildes);
int ksys_dup3(unsigned int oldfd, unsigned int newfd, int flags);
long sys_dup(unsigned int fildes);
long sys_dup2(unsigned int oldfd, unsigned int newfd);
long sys_dup3(unsigned int oldfd, unsigned int newfd, int flags);
__END_DECLS

static inline struct fd __to_fd(unsigned long v)
{
	return (struct fd){ (struct file *)(v & ~3UL), (unsigned int)(v & 3) };
}

static inline struct fd fdget(unsigned int fd) { return __to_fd(__fdget(fd)); }
static inline struct fd fdget_raw(unsigned int fd) { return __to_fd(__fdget_raw(fd)); }
static inline struct fd fdget_pos(int fd) { return __to_fd(__fdget_pos(fd)); }

static inline void fdput(struct fd fd)
{
	if (fd.flags & FDGET_REF)
		fput(fd.file);
}

static inline void fdput_pos(struct fd f)
{
	if (f.flags & FDGET_POS_LOCKED)
		__f_unlock_pos(f.file);
	fdput(f);
}

#endif /* _NORVA_FILE_H */
