/* SPDX-License-Identifier: GPL-2.0 */
/*
 * PID namespaces, as far as PID allocation needs them. Only the initial
 * namespace exists; creating others is the namespace code's.
 */
#ifndef _NORVA_PID_NAMESPACE_H
#define _NORVA_PID_NAMESPACE_H

#include <norva/idr.h>
#include <norva/kref.h>
#include <norva/pid.h>
#include <norva/user_namespace.h>
#include <norva/spinlock_types.h>
#include <norva/uidgid.h>

struct dentry;
struct kmem_cache;
struct vfsmount;

/* Bit of pid_allocated: the namespace still accepts new PIDs. */
#define PIDNS_ADDING (1U << 31)

__BEGIN_DECLS
/* Guards every namespace's ID table and pid_allocated. */
extern spinlock_t pidmap_lock;
__END_DECLS

struct pid_namespace {
	struct kref kref;
	struct idr idr __guarded_by(pidmap_lock); /* number -> pid */
	unsigned int pid_allocated __guarded_by(pidmap_lock);
	struct task_struct *child_reaper;
	struct kmem_cache *pid_cachep; /* pid objects with level + 1 numbers */
	unsigned int level;
	struct pid_namespace *parent;
	/* The proc file system of the namespace. */
	struct vfsmount *proc_mnt;	   /* internal mount, made with process 1 */
	struct dentry *proc_self;	   /* /proc/self */
	struct dentry *proc_thread_self;   /* /proc/thread-self */
	kgid_t pid_gid;			   /* "gid=": sees every process */
	int hide_pid;			   /* "hidepid=": 0, 1 or 2 */
	struct user_namespace *user_ns;	   /* the owner */
	struct ns_common ns;
};

__BEGIN_DECLS
extern struct pid_namespace init_pid_ns;
/* A reboot command in a child namespace ends it; 0 in the initial one. */
int reboot_pid_ns(struct pid_namespace *pid_ns, int cmd);
__END_DECLS

/*
 * Whether ns still takes new PIDs: a peek without pidmap_lock, which fork
 * makes under the task list lock (the bit is only ever cleared, under
 * pidmap_lock).
 */
static inline bool pid_ns_adding(struct pid_namespace *ns) __no_thread_safety_analysis
{
	return READ_ONCE(ns->pid_allocated) & PIDNS_ADDING;
}

static inline bool is_child_reaper(struct pid *pid)
{
	return pid->numbers[pid->level].nr == 1;
}

#endif
