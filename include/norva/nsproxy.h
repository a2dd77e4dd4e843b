/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The namespace proxy: one shared, counted record naming the namespaces a
 * task lives in (the user namespace belongs to its credentials). Tasks
 * share a proxy until one asks for a new namespace; only the initial
 * namespaces exist so far, so asking for a new one is refused.
 */
#ifndef _NORVA_NSPROXY_H
#define _NORVA_NSPROXY_H

#include <norva/atomic.h>
#include <norva/compiler.h>

struct uts_namespace;
struct ipc_namespace;
struct mnt_namespace;
struct pid_namespace;
struct net;
struct cgroup_namespace;
struct task_struct;
struct fs_struct;
struct cred;
struct user_namespace;

struct nsproxy {
	atomic_t count;
	struct uts_namespace *uts_ns;
	struct ipc_namespace *ipc_ns;
	struct mnt_namespace *mnt_ns; /* set when the root is mounted */
	struct pid_namespace *pid_ns_for_children;
	struct net *net_ns;
	struct cgroup_namespace *cgroup_ns;
};

/* The clone flags that ask for a new namespace: mount, cgroup, UTS, IPC, PID, network. */
#define CLONE_NEWNS_FLAGS 0x6E020000UL

__BEGIN_DECLS
extern struct nsproxy init_nsproxy;

void nsproxy_cache_init(void);
int copy_namespaces(unsigned long flags, struct task_struct *tsk);
struct nsproxy *create_new_namespaces(unsigned long flags, struct task_struct *tsk,
				      struct user_namespace *user_ns, struct fs_struct *new_fs);
int unshare_nsproxy_namespaces(unsigned long unshare_flags, struct nsproxy **new_nsp,
			       struct cred *new_cred, struct fs_struct *new_fs);
void switch_task_namespaces(struct task_struct *p, struct nsproxy *new_ns);
void exit_task_namespaces(struct task_struct *p);
void free_nsproxy(struct nsproxy *ns);
__END_DECLS

static inline void get_nsproxy(struct nsproxy *ns)
{
	atomic_inc(&ns->count);
}

static inline void put_nsproxy(struct nsproxy *ns)
{
	if (atomic_dec_and_test(&ns->count))
		free_nsproxy(ns);
}

#endif
