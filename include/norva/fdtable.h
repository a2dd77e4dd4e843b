/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Descriptor tables. A task reaches its open files through small integers
 * that index its files_struct's current fdtable. Tables start with 32
 * embedded slots and only grow (256, 512, 1024, ... slots, below nr_open);
 * a replaced table is freed after an RCU-sched grace period. Writers hold
 * file_lock; lookups take no lock and re-check the slot after taking their
 * reference. file_lock is always released before a file is closed.
 */
#ifndef _NORVA_FDTABLE_H
#define _NORVA_FDTABLE_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/spinlock.h>
#include <norva/types.h>
#include <norva/wait.h>

struct file;
struct task_struct;

#define NR_OPEN_DEFAULT 32 /* the embedded slots: one bitmap word */

struct fdtable {
	unsigned int max_fds;
	struct file **fd;             /* max_fds slots, null = free */
	unsigned long *close_on_exec; /* bit n: descriptor n closes at exec */
	unsigned long *open_fds;      /* bit n: descriptor n allocated or reserved */
	unsigned long *full_fds_bits; /* bit w: word w of open_fds is all ones */
	struct rcu_head rcu;
};

struct files_struct {
	atomic_t count;            /* tasks and temporary holders */
	bool resize_in_progress;   /* a growth is copying the table */
	wait_queue_head_t resize_wait;
	struct fdtable *fdt;       /* the current table, read under RCU */
	struct fdtable fdtab;      /* the embedded first table */
	spinlock_t file_lock __aligned(64); /* on its own cache line */
	unsigned int next_fd __guarded_by(&file_lock); /* lowest descriptor that may be free */
	unsigned long close_on_exec_init[1];
	unsigned long open_fds_init[1];
	unsigned long full_fds_bits_init[1];
	struct file *fd_array[NR_OPEN_DEFAULT];
};

struct kmem_cache;

__BEGIN_DECLS
extern struct files_struct init_files;
extern struct kmem_cache *files_cachep; /* tables of every task but the first */
extern unsigned int sysctl_nr_open;
extern const unsigned int sysctl_nr_open_min;
extern const unsigned int sysctl_nr_open_max;
__END_DECLS

/* The current table of a files_struct; under RCU or file_lock. */
static inline struct fdtable *files_fdtable(struct files_struct *files)
{
	return READ_ONCE(files->fdt);
}

/* The file in slot fd of a table, or null; under RCU or file_lock. */
static inline struct file *__fcheck_files(struct files_struct *files, unsigned int fd)
{
	struct fdtable *fdt = files_fdtable(files);

	if (fd < fdt->max_fds)
		return READ_ONCE(fdt->fd[fd]);
	return NULL;
}

__BEGIN_DECLS
/* Reservation and installation. */
int __alloc_fd(struct files_struct *files, unsigned int start, unsigned int end, unsigned int flags);
void __put_unused_fd(struct files_struct *files, unsigned int fd);
void __fd_install(struct files_struct *files, unsigned int fd, struct file *file);
int __close_fd(struct files_struct *files, unsigned int fd);
int iterate_fd(struct files_struct *files, unsigned int start,
	       int (*f)(const void *arg, struct file *file, unsigned int fd), const void *arg);

/* Table lifetime: fork, exec and exit. */
struct files_struct *dup_fd(struct files_struct *oldf, int *errorp);
struct files_struct *get_files_struct(struct task_struct *task);
void put_files_struct(struct files_struct *files);
void reset_files_struct(struct files_struct *files);
void exit_files(struct task_struct *tsk);
/* Fork: share (CLONE_FILES) or copy the parent's table into tsk; 0 or -errno. */
int copy_files(unsigned long clone_flags, struct task_struct *tsk);
void do_close_on_exec(struct files_struct *files);
int unshare_files(struct files_struct **displaced);
__END_DECLS

#endif /* _NORVA_FDTABLE_H */
