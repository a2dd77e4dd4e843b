// SPDX-License-Identifier: GPL-2.0
/* The namespace files of UTS namespaces (only the initial one exists, never released). */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/kernel.h>
#include <norva/nsproxy.h>
#include <norva/proc_ns.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/utsname.h>
#include <uapi/norva/sched.h>

static inline struct uts_namespace *to_uts_ns(struct ns_common *ns)
{
	return container_of(ns, struct uts_namespace, ns);
}

static struct ns_common *utsns_get(struct task_struct *task)
{
	struct uts_namespace *ns = nullptr;

	task_lock(task);
	if (task->nsproxy) {
		ns = task->nsproxy->uts_ns;
		kref_get(&ns->kref);
	}
	task_unlock(task);
	return ns ? &ns->ns : nullptr;
}

static void uts_ns_release(struct kref *kref)
{
	WARN_ONCE(1, "the initial UTS namespace was released\n");
}

static void utsns_put(struct ns_common *ns)
{
	kref_put(&to_uts_ns(ns)->kref, uts_ns_release);
}

static int utsns_install(struct nsproxy *nsproxy, struct ns_common *new_ns)
{
	struct uts_namespace *ns = to_uts_ns(new_ns);

	if (!ns_capable(ns->user_ns, CAP_SYS_ADMIN) || !ns_capable(current_user_ns(), CAP_SYS_ADMIN))
		return -EPERM;
	/* Proxies hold no counts on their members (only initial namespaces exist). */
	nsproxy->uts_ns = ns;
	return 0;
}

static struct user_namespace *utsns_owner(struct ns_common *ns)
{
	return to_uts_ns(ns)->user_ns;
}

extern "C" const struct proc_ns_operations utsns_operations = {
	.name = "uts",
	.real_ns_name = nullptr,
	.type = CLONE_NEWUTS,
	.get = utsns_get,
	.put = utsns_put,
	.install = utsns_install,
	.owner = utsns_owner,
	.get_parent = nullptr,
};
