/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Task creation, exit and release (kernel/fork.cpp, kernel/exit.cpp).
 *
 *   pid = kernel_thread(fn, arg, CLONE_FS | CLONE_FILES);  runs fn(arg); PID or -errno
 *   in fn: do_exit(code), or return code
 */
#ifndef _NORVA_SCHED_TASK_H
#define _NORVA_SCHED_TASK_H

#include <norva/compiler.h>
#include <norva/rwlock_types.h>
#include <norva/sched.h>
#include <norva/spinlock.h>

struct rusage;


/* Wait options. */
#define WNOHANG 0x00000001
#define WUNTRACED 0x00000002
#define WSTOPPED WUNTRACED
#define WEXITED 0x00000004
#define WCONTINUED 0x00000008
#define WNOWAIT 0x01000000
#define __WNOTHREAD 0x20000000 /* children of this thread only */
#define __WALL 0x40000000      /* whatever the exit signal */
#define __WCLONE 0x80000000    /* only exit signals other than SIGCHLD */

/* waitid's which. */
#define P_ALL 0
#define P_PID 1
#define P_PGID 2

/* What a wait reports into a siginfo (sys_waitid). */
struct waitid_info {
	pid_t pid;
	uid_t uid;
	int status;
	int cause;
};
struct kernel_siginfo;
struct completion;

__BEGIN_DECLS

extern rwlock_t tasklist_lock;
extern int nr_threads;
extern int max_threads;
extern unsigned long total_forks;

void fork_init(void);
void proc_caches_init(void);
struct task_struct *copy_process(unsigned long clone_flags, unsigned long stack_start,
				 unsigned long stack_size, int *child_tidptr, struct pid *pid,
				 int trace, unsigned long tls, int node);
long _do_fork(unsigned long clone_flags, unsigned long stack_start, unsigned long stack_size,
	      int *parent_tidptr, int *child_tidptr, unsigned long tls);
pid_t kernel_thread(int (*fn)(void *), void *arg, unsigned long flags);
int arch_dup_task_struct(struct task_struct *dst, struct task_struct *src);
void free_task(struct task_struct *tsk);
void release_task(struct task_struct *p);
void __noreturn do_exit(long code);
void __noreturn do_group_exit(int exit_code);
void __noreturn complete_and_exit(struct completion *comp, long code);
void __wake_up_parent(struct task_struct *p, struct task_struct *parent);
int is_current_pgrp_orphaned(void);
struct task_struct *fork_idle(int cpu);
long do_fork(unsigned long clone_flags, unsigned long stack_start, unsigned long stack_size,
	     int __user *parent_tidptr, int __user *child_tidptr);
int ksys_unshare(unsigned long unshare_flags);
int walk_process_tree(struct task_struct *top, int (*visitor)(struct task_struct *, void *), void *data);
int nr_processes(void);

/* Waiting for children (kernel/exit.cpp). */
long kernel_wait4(pid_t upid, int __user *stat_addr, int options, struct rusage *ru);
long kernel_waitid(int which, pid_t upid, struct waitid_info *infop, int options, struct rusage *ru);

/* The process calls of the system-call table. */
long sys_fork(void);
long sys_vfork(void);
long sys_clone(unsigned long clone_flags, unsigned long newsp, int __user *parent_tidptr, unsigned long tls,
	       int __user *child_tidptr);
long sys_set_tid_address(int __user *tidptr);
long __noreturn sys_exit(int error_code);
long __noreturn sys_exit_group(int error_code);
long sys_wait4(pid_t upid, int __user *stat_addr, int options, struct rusage __user *ru);
long sys_waitid(int which, pid_t upid, struct kernel_siginfo __user *infop, int options, struct rusage __user *ru);
long sys_personality(unsigned int personality);
long sys_unshare(unsigned long unshare_flags);

/* The "fork_check" start-up test, run by process 1 (kernel/fork_check.cpp). */
void fork_check_run(void);

/* Whether the kernel may let user space fork new user namespaces unprivileged ("unprivileged_userns_clone"). */
extern int unprivileged_userns_clone;
struct ctl_table;
/* The "threads-max" handler: max_threads, between 1 and 0x3fffffff. */
int sysctl_max_threads(struct ctl_table *table, int write, void __user *buffer, size_t *lenp, loff_t *ppos);

__END_DECLS

/* The task lock: mm, files, fs, nsproxy, comm and vfork_done of p. */
static inline void task_lock(struct task_struct *p) __acquires(&p->alloc_lock)
{
	spin_lock(&p->alloc_lock);
}

static inline void task_unlock(struct task_struct *p) __releases(&p->alloc_lock)
{
	spin_unlock(&p->alloc_lock);
}

#endif
