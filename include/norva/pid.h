/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Process IDs: a reference-counted pid object carries the task's number in
 * each PID namespace from its own up to the initial one, and the lists of
 * the tasks that use it. Tasks point to their thread pid through
 * thread_pid and are linked into its list through pid_links.
 *
 *   pid = alloc_pid(&init_pid_ns);       a new number, or ERR_PTR
 *   attach_pid(task, PIDTYPE_PID);       under tasklist_lock (write)
 *   detach_pid(task, PIDTYPE_PID);       frees the number when unused
 *   find_task_by_vpid(nr);               under RCU or tasklist_lock
 */
#ifndef _NORVA_PID_H
#define _NORVA_PID_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/atomic.h>
#include <norva/list.h>

enum pid_type {
	PIDTYPE_PID,
	PIDTYPE_TGID,
	PIDTYPE_PGID,
	PIDTYPE_SID,
	PIDTYPE_MAX,
};

struct pid_namespace;
struct task_struct;

struct upid {
	int nr;
	struct pid_namespace *ns;
};

struct pid {
	atomic_t count;
	unsigned int level;
	struct hlist_head tasks[PIDTYPE_MAX];
	struct callback_head rcu;
	struct upid numbers[1]; /* level + 1 entries */
};

/* Numbers below this are handed out only before the first wrap. */
#define RESERVED_PIDS 300
#define PID_MAX_DEFAULT 0x8000
#define PID_MAX_LIMIT PID_MAX_DEFAULT /* 32-bit */

__BEGIN_DECLS

extern struct pid init_struct_pid;
extern int pid_max, pid_max_min, pid_max_max;

struct pid *alloc_pid(struct pid_namespace *ns);
void free_pid(struct pid *pid);
void put_pid(struct pid *pid);
void attach_pid(struct task_struct *task, enum pid_type type);
void detach_pid(struct task_struct *task, enum pid_type type);
void change_pid(struct task_struct *task, enum pid_type type, struct pid *pid);
/* Hands old's link on its type pid to _new (exec taking over a group leader). */
void transfer_pid(struct task_struct *old, struct task_struct *_new, enum pid_type type);
struct pid *find_pid_ns(int nr, struct pid_namespace *ns);
struct pid *find_vpid(int nr);
struct pid *find_get_pid(int nr);
struct task_struct *pid_task(struct pid *pid, enum pid_type type);
struct task_struct *get_pid_task(struct pid *pid, enum pid_type type);
struct task_struct *find_task_by_pid_ns(int nr, struct pid_namespace *ns);
struct task_struct *find_task_by_vpid(int nr);
struct task_struct *find_get_task_by_vpid(int nr);
struct pid *get_task_pid(struct task_struct *task, enum pid_type type);
int pid_nr_ns(struct pid *pid, struct pid_namespace *ns);
int pid_vnr(struct pid *pid);
int __task_pid_nr_ns(struct task_struct *task, enum pid_type type, struct pid_namespace *ns);
struct pid_namespace *task_active_pid_ns(struct task_struct *tsk);
void disable_pid_allocation(struct pid_namespace *ns);
void pid_idr_init(void);

__END_DECLS

static inline struct pid *get_pid(struct pid *pid)
{
	if (pid)
		atomic_inc(&pid->count);
	return pid;
}

/* A task's thread ID in ns (the caller's namespace when NULL). */
static inline pid_t task_pid_nr_ns(struct task_struct *tsk, struct pid_namespace *ns)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_PID, ns);
}

/* A task's thread ID in the caller's namespace. */
static inline pid_t task_pid_vnr(struct task_struct *tsk)
{
	return __task_pid_nr_ns(tsk, PIDTYPE_PID, NULL);
}

/* The number in the initial namespace. */
static inline int pid_nr(struct pid *pid)
{
	return pid ? pid->numbers[0].nr : 0;
}

#endif
