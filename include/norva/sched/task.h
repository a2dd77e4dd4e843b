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

__END_DECLS

#endif
