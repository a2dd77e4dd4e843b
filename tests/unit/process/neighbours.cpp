// SPDX-License-Identifier: GPL-2.0
/*
 * The address-space and VFS calls fork and exit make, kept out of this
 * test program. It forks kernel threads only: they have no address space,
 * so a copy is refused and a teardown has nothing to do; and they use no
 * files, so a child shares its parent's descriptor table and file-system
 * context, and exit just lets go of them. The caches of those records are
 * made by fork's start-up and never used.
 */
#include <norva/errno.h>
#include <norva/file.h>
#include <norva/fdtable.h>
#include <norva/fs_struct.h>
#include <norva/mm.h>
#include <norva/pipe_fs_i.h>
#include <norva/proc_fs.h>
#include <norva/xattr.h>
#include <norva/sched.h>
#include <norva/tty.h>
#include <norva/tty_audit.h>
#include <asm/pgtable.h>

/* Declared with the linkage their headers give. */
struct kmem_cache *files_cachep;
struct kmem_cache *fs_cachep;

extern "C" {
/* The time code's conversion for SIGCHLD records: clock ticks at USER_HZ 100. */
u64 nsec_to_clock_t(u64 x) { return x / 10000000; }

int dup_mmap(struct mm_struct *mm, struct mm_struct *oldmm) { return -ENOMEM; }
void exit_mmap(struct mm_struct *mm) {}
pgd_t *pgd_alloc(struct mm_struct *mm) { return nullptr; }
void pgd_free(struct mm_struct *mm, pgd_t *pgd) {}

int copy_files(unsigned long clone_flags, struct task_struct *tsk) { return 0; }
void exit_files(struct task_struct *tsk) { tsk->files = nullptr; }
int copy_fs(unsigned long clone_flags, struct task_struct *tsk) { return 0; }
void exit_fs(struct task_struct *tsk) { tsk->fs = nullptr; }
/* No task here has an executable file to let go of. */
void fput(struct file *file) {}
/* The kernel threads here fault in no user pages, so no resident count is cached. */
void sync_mm_rss(struct mm_struct *mm) {}
/* Nor do they splice (so no private pipe is made) or keep extended attributes. */
void free_pipe_info(struct pipe_inode_info *pipe) {}
ssize_t __vfs_getxattr(struct dentry *dentry, struct inode *inode, const char *name, void *value,
		       size_t size)
{
	return -EOPNOTSUPP;
}
/* Kernel threads have no controlling terminal and no terminal input to audit. */
void tty_kref_put(struct tty_struct *tty) {}
void disassociate_ctty(int on_exit) {}
void tty_audit_fork(struct signal_struct *sig) {}
void tty_audit_exit(void) {}
} /* extern "C" */

/* No proc is mounted here, so a reaped task has no cached entries to drop. */
void proc_flush_task(struct task_struct *task) {}
