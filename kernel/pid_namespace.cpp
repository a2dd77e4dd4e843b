// SPDX-License-Identifier: GPL-2.0
/*
 * The namespace files of PID namespaces: "pid" names the namespace of a
 * task's own PID, "pid_for_children" the one its new children get. Only
 * the initial namespace exists, and it is never released.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/kref.h>
#include <norva/nsproxy.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/proc_ns.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <uapi/norva/sched.h>

static inline struct pid_namespace *to_pid_ns(struct ns_common *ns)
{
	return container_of(ns, struct pid_namespace, ns);
}

static struct pid_namespace *get_pid_ns(struct pid_namespace *ns)
{
	kref_get(&ns->kref);
	return ns;
}

static void pid_ns_release(struct kref *kref)
{
	WARN_ONCE(1, "the initial PID namespace was released\n");
}

static struct ns_common *pidns_get(struct task_struct *task)
{
	struct pid_namespace *ns;

	rcu_read_lock();
	ns = task_active_pid_ns(task);
	if (ns)
		get_pid_ns(ns);
	rcu_read_unlock();
	return ns ? &ns->ns : nullptr;
}

static struct ns_common *pidns_for_children_get(struct task_struct *task)
{
	struct pid_namespace *ns = nullptr;

	task_lock(task);
	if (task->nsproxy)
		ns = get_pid_ns(task->nsproxy->pid_ns_for_children);
	task_unlock(task);

	/* A namespace without its first process has nothing to show yet. */
	if (ns) {
		read_lock(&tasklist_lock);
		bool reaper = ns->child_reaper != nullptr;
		read_unlock(&tasklist_lock);
		if (!reaper) {
			kref_put(&ns->kref, pid_ns_release);
			ns = nullptr;
		}
	}
	return ns ? &ns->ns : nullptr;
}

static void pidns_put(struct ns_common *ns)
{
	kref_put(&to_pid_ns(ns)->kref, pid_ns_release);
}

/* Children go into the target, which must be the caller's namespace or below it. */
static int pidns_install(struct nsproxy *nsproxy, struct ns_common *ns)
{
	struct pid_namespace *active = task_active_pid_ns(current);
	struct pid_namespace *ancestor, *new_ns = to_pid_ns(ns);

	if (!ns_capable(new_ns->user_ns, CAP_SYS_ADMIN) || !ns_capable(current_user_ns(), CAP_SYS_ADMIN))
		return -EPERM;
	if (new_ns->level < active->level)
		return -EINVAL;
	ancestor = new_ns;
	while (ancestor->level > active->level)
		ancestor = ancestor->parent;
	if (ancestor != active)
		return -EINVAL;
	/* Proxies hold no counts on their members (only initial namespaces exist). */
	nsproxy->pid_ns_for_children = new_ns;
	return 0;
}

static struct user_namespace *pidns_owner(struct ns_common *ns)
{
	return to_pid_ns(ns)->user_ns;
}

/* The parent, visible only from within the caller's own namespace tree. */
static struct ns_common *pidns_get_parent(struct ns_common *ns)
{
	struct pid_namespace *active = task_active_pid_ns(current);
	struct pid_namespace *pid_ns, *p;

	pid_ns = p = to_pid_ns(ns)->parent;
	for (;;) {
		if (!p)
			return (struct ns_common *)ERR_PTR(-EPERM);
		if (p == active)
			break;
		p = p->parent;
	}
	return &get_pid_ns(pid_ns)->ns;
}

extern "C" {

const struct proc_ns_operations pidns_operations = {
	.name = "pid",
	.real_ns_name = nullptr,
	.type = CLONE_NEWPID,
	.get = pidns_get,
	.put = pidns_put,
	.install = pidns_install,
	.owner = pidns_owner,
	.get_parent = pidns_get_parent,
};

const struct proc_ns_operations pidns_for_children_operations = {
	.name = "pid_for_children",
	.real_ns_name = "pid",
	.type = CLONE_NEWPID,
	.get = pidns_for_children_get,
	.put = pidns_put,
	.install = pidns_install,
	.owner = pidns_owner,
	.get_parent = pidns_get_parent,
};

} /* extern "C" */
