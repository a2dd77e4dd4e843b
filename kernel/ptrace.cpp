// SPDX-License-Identifier: GPL-2.0
/*
 * The access rule of process inspection: who may read (/proc, address
 * space copies) or control another task.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/printk.h>
#include <norva/ptrace.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/security.h>
#include <norva/user_namespace.h>

static bool ptrace_has_cap(struct user_namespace *ns, unsigned int mode)
{
	if (mode & PTRACE_MODE_NOAUDIT)
		return ns_capable_noaudit(ns, CAP_SYS_PTRACE);
	return ns_capable(ns, CAP_SYS_PTRACE);
}

/* 0 when the caller may access task in mode, else -EPERM; under the task's lock. */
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
	if (same_thread_group(task, current))
		return 0;
	if (mode & PTRACE_MODE_FSCREDS) {
		caller_uid = cred->fsuid;
		caller_gid = cred->fsgid;
	} else {
		caller_uid = cred->uid;
		caller_gid = cred->gid;
	}
	rcu_read_lock();
	tcred = __task_cred(task);
	if (uid_eq(caller_uid, tcred->euid) && uid_eq(caller_uid, tcred->suid) &&
	    uid_eq(caller_uid, tcred->uid) && gid_eq(caller_gid, tcred->egid) &&
	    gid_eq(caller_gid, tcred->sgid) && gid_eq(caller_gid, tcred->gid))
		goto ok;
	if (ptrace_has_cap(tcred->user_ns, mode))
		goto ok;
	rcu_read_unlock();
	return -EPERM;
ok:
	rcu_read_unlock();
	/* Pairs with the barrier of the credential commit. */
	smp_rmb();
	mm = task->mm;
	if (mm && get_dumpable(mm) != SUID_DUMP_USER && !ptrace_has_cap(mm->user_ns, mode))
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
