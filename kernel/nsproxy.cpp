// SPDX-License-Identifier: GPL-2.0
/*
 * Namespace proxies: the counted record of a task's namespaces, shared
 * until a task asks for a new namespace. Only the initial namespaces exist
 * so far: a fork or unshare that asks for a new one passes the privilege
 * checks and is then refused with -EINVAL, as for a kind of namespace this
 * kernel does not build.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/nsproxy.h>
#include <norva/pid_namespace.h>
#include <norva/proc_ns.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/utsname.h>
#include <uapi/norva/sched.h>

extern "C" {

static struct kmem_cache *nsproxy_cachep;

struct nsproxy init_nsproxy = {
	.count = ATOMIC_INIT(1),
	.uts_ns = &init_uts_ns,
	.ipc_ns = nullptr,
	.mnt_ns = nullptr,
	.pid_ns_for_children = &init_pid_ns,
	.net_ns = nullptr,
	.cgroup_ns = nullptr,
};

void free_nsproxy(struct nsproxy *ns)
{
	/* The members are the initial namespaces, which are never released. */
	kmem_cache_free(nsproxy_cachep, ns);
}

struct nsproxy *create_new_namespaces(unsigned long flags, struct task_struct *tsk,
				      struct user_namespace *user_ns, struct fs_struct *new_fs)
{
	struct nsproxy *new_nsp;

	/* No kind of namespace can be created yet. */
	if (flags & CLONE_NEWNS_FLAGS)
		return (struct nsproxy *)ERR_PTR(-EINVAL);
	new_nsp = (struct nsproxy *)kmem_cache_alloc(nsproxy_cachep, GFP_KERNEL);
	if (!new_nsp)
		return (struct nsproxy *)ERR_PTR(-ENOMEM);
	*new_nsp = *tsk->nsproxy;
	atomic_set(&new_nsp->count, 1);
	return new_nsp;
}

int copy_namespaces(unsigned long flags, struct task_struct *tsk)
{
	struct nsproxy *old_ns = tsk->nsproxy;
	struct nsproxy *new_ns;

	if (!(flags & CLONE_NEWNS_FLAGS)) {
		get_nsproxy(old_ns);
		return 0;
	}
	if (!ns_capable(tsk->cred->user_ns, CAP_SYS_ADMIN))
		return -EPERM;
	/* Shared semaphore undo lists cannot span two IPC namespaces. */
	if ((flags & (CLONE_NEWIPC | CLONE_SYSVSEM)) == (CLONE_NEWIPC | CLONE_SYSVSEM))
		return -EINVAL;
	new_ns = create_new_namespaces(flags, tsk, tsk->cred->user_ns, tsk->fs);
	if (IS_ERR(new_ns))
		return (int)PTR_ERR(new_ns);
	tsk->nsproxy = new_ns;
	return 0;
}

int unshare_nsproxy_namespaces(unsigned long unshare_flags, struct nsproxy **new_nsp,
			       struct cred *new_cred, struct fs_struct *new_fs)
{
	struct user_namespace *user_ns;
	int err = 0;

	if (!(unshare_flags & CLONE_NEWNS_FLAGS))
		return 0;
	user_ns = new_cred ? new_cred->user_ns : current_user_ns();
	if (!ns_capable(user_ns, CAP_SYS_ADMIN))
		return -EPERM;
	*new_nsp = create_new_namespaces(unshare_flags, current, user_ns, new_fs ? new_fs : current->fs);
	if (IS_ERR(*new_nsp)) {
		err = (int)PTR_ERR(*new_nsp);
		*new_nsp = nullptr;
	}
	return err;
}

void switch_task_namespaces(struct task_struct *p, struct nsproxy *new_ns)
{
	struct nsproxy *ns;

	task_lock(p);
	ns = p->nsproxy;
	p->nsproxy = new_ns;
	task_unlock(p);
	if (ns)
		put_nsproxy(ns);
}

void exit_task_namespaces(struct task_struct *p)
{
	switch_task_namespaces(p, nullptr);
}

long sys_setns(int fd, int nstype)
{
	struct task_struct *tsk = current;
	struct nsproxy *new_nsproxy;
	struct ns_common *ns;
	struct file *file;
	int err;

	file = proc_ns_fget(fd);
	if (IS_ERR(file))
		return PTR_ERR(file);
	err = -EINVAL;
	ns = (struct ns_common *)file_inode(file)->i_private;
	if (nstype && ns->ops->type != nstype)
		goto out;

	new_nsproxy = create_new_namespaces(0, tsk, current_user_ns(), tsk->fs);
	if (IS_ERR(new_nsproxy)) {
		err = (int)PTR_ERR(new_nsproxy);
		goto out;
	}
	err = ns->ops->install(new_nsproxy, ns);
	if (err) {
		free_nsproxy(new_nsproxy);
		goto out;
	}
	switch_task_namespaces(tsk, new_nsproxy);
out:
	fput(file);
	return err;
}

void __init nsproxy_cache_init(void)
{
	nsproxy_cachep = kmem_cache_create("nsproxy", sizeof(struct nsproxy), 4, SLAB_PANIC, nullptr);
}

} /* extern "C" */
