// SPDX-License-Identifier: GPL-2.0
/*
 * Process tracing: the access rule that also guards /proc and the other
 * ways of looking into another process (its memory, its descriptors).
 * The tracing requests themselves are not built yet.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/mm_types.h>
#include <norva/printk.h>
#include <norva/ptrace.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/security.h>

static bool ptrace_has_cap(struct user_namespace *ns, unsigned int mode)
{
	if (mode & PTRACE_MODE_NOAUDIT)
		return ns_capable_noaudit(ns, CAP_SYS_PTRACE);
	return ns_capable(ns, CAP_SYS_PTRACE);
}

/* 0 when the caller may access task as mode asks, else -EPERM (the task's alloc_lock held). */
static int __ptrace_may_access(struct task_struct *task, unsigned int mode)
{
	const struct cred *cred = current_cred(), *tcred;
	struct mm_struct *mm;
	kuid_t caller_uid;
	kgid_t caller_gid;

	if (!(mode & PTRACE_MODE_FSCREDS) == !(mode & PTRACE_MODE_REALCREDS)) {
		WARN(1, "denying ptrace access check without PTRACE_MODE_*CREDS\n");
		return -EPERM;
	}
	/* A thread group may always look at itself. */
	if (same_thread_group(task, current))
		return 0;
	if (mode & PTRACE_MODE_FSCREDS) {
		caller_uid = cred->fsuid;
		caller_gid = cred->fsgid;
	} else {
		caller_uid = cred->uid;
		caller_gid = cred->gid;
	}
	tcred = task->real_cred;
	if (!(uid_eq(caller_uid, tcred->euid) && uid_eq(caller_uid, tcred->suid) &&
	      uid_eq(caller_uid, tcred->uid) && gid_eq(caller_gid, tcred->egid) &&
	      gid_eq(caller_gid, tcred->sgid) && gid_eq(caller_gid, tcred->gid)) &&
	    !ptrace_has_cap(tcred->user_ns, mode))
		return -EPERM;
	/* Pairs with the barrier of the credential commit. */
	smp_rmb();
	mm = task->mm;
	if (mm && (mm->flags & 3) != 1 && !ptrace_has_cap(mm->user_ns, mode))
		return -EPERM;
	return security_ptrace_access_check(task, mode);
}

extern "C" bool ptrace_may_access(struct task_struct *task, unsigned int mode)
{
	int err;

	task_lock(task);
	err = __ptrace_may_access(task, mode);
	task_unlock(task);
	return !err;
}
EXPORT_SYMBOL(ptrace_may_access);
