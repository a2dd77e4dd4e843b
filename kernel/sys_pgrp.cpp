// SPDX-License-Identifier: GPL-2.0
/*
 * A process's own IDs, process groups and sessions (job control), and the
 * nice values of a process, a process group or a user's processes. IDs are
 * the numbers of the caller's PID namespace. Group and session changes
 * are made under tasklist_lock written with interrupts off.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/security.h>
#include <norva/sys.h>
#include <norva/tty.h>
#include <norva/user_namespace.h>

extern "C" {

static inline struct pid *task_pgrp(struct task_struct *p)
{
	return p->signal->pids[PIDTYPE_PGID];
}

static inline struct pid *task_session(struct task_struct *p)
{
	return p->signal->pids[PIDTYPE_SID];
}

/* Every task whose link of type hangs on pid. */
#define for_each_pid_task(pid, type, task) \
	hlist_for_each_entry_rcu(task, &(pid)->tasks[type], pid_links[type])

long sys_getpid(void)
{
	return __task_pid_nr_ns(current, PIDTYPE_TGID, nullptr);
}

long sys_gettid(void)
{
	return task_pid_vnr(current);
}

long sys_getppid(void)
{
	long pid;

	rcu_read_lock();
	pid = __task_pid_nr_ns(rcu_dereference(current->real_parent), PIDTYPE_TGID, nullptr);
	rcu_read_unlock();
	return pid;
}

long sys_setpgid(pid_t pid, pid_t pgid)
{
	struct task_struct *group_leader = current->group_leader;
	struct task_struct *p;
	struct pid *pgrp;
	int err;

	if (!pid)
		pid = __task_pid_nr_ns(group_leader, PIDTYPE_PID, nullptr);
	if (!pgid)
		pgid = pid;
	if (pgid < 0)
		return -EINVAL;
	rcu_read_lock();
	nv::guard<rwlock_t, nv::irq> g(&tasklist_lock);

	err = -ESRCH;
	p = find_task_by_vpid(pid);
	if (!p)
		goto out;
	err = -EINVAL;
	if (!thread_group_leader(p))
		goto out;

	if (same_thread_group(p->real_parent, group_leader)) {
		err = -EPERM;
		if (task_session(p) != task_session(group_leader))
			goto out;
		err = -EACCES;
		if (!(p->flags & PF_FORKNOEXEC))
			goto out;
	} else {
		err = -ESRCH;
		if (p != group_leader)
			goto out;
	}

	err = -EPERM;
	if (p->signal->leader)
		goto out;

	pgrp = p->thread_pid;
	if (pgid != pid) {
		struct task_struct *g_task;

		pgrp = find_vpid(pgid);
		g_task = pgrp ? pid_task(pgrp, PIDTYPE_PGID) : nullptr;
		if (!g_task || task_session(g_task) != task_session(group_leader))
			goto out;
	}

	err = security_task_setpgid(p, pgid);
	if (err)
		goto out;

	if (task_pgrp(p) != pgrp)
		change_pid(p, PIDTYPE_PGID, pgrp);
	err = 0;
out:
	g.unlock();
	rcu_read_unlock();
	return err;
}

/* The group or session number of pid (0: the caller), with its security hook. */
static long do_getpid_of(pid_t pid, enum pid_type type)
{
	struct task_struct *p;
	struct pid *found;
	long retval;

	rcu_read_lock();
	if (!pid) {
		found = current->signal->pids[type];
	} else {
		retval = -ESRCH;
		p = find_task_by_vpid(pid);
		if (!p)
			goto out;
		found = p->signal->pids[type];
		if (!found)
			goto out;
		retval = type == PIDTYPE_PGID ? security_task_getpgid(p) : security_task_getsid(p);
		if (retval)
			goto out;
	}
	retval = pid_vnr(found);
out:
	rcu_read_unlock();
	return retval;
}

long sys_getpgid(pid_t pid)
{
	return do_getpid_of(pid, PIDTYPE_PGID);
}

long sys_getpgrp(void)
{
	return do_getpid_of(0, PIDTYPE_PGID);
}

long sys_getsid(pid_t pid)
{
	return do_getpid_of(pid, PIDTYPE_SID);
}

/*
 * The caller's group becomes a session and a process group with its
 * leader's ID, without a controlling terminal; refused for a session
 * leader and when any process group has that ID already.
 */
int ksys_setsid(void)
{
	struct task_struct *group_leader = current->group_leader;
	struct pid *sid = group_leader->thread_pid;
	pid_t session = pid_vnr(sid);
	nv::guard<rwlock_t, nv::irq> g(&tasklist_lock);

	if (group_leader->signal->leader)
		return -EPERM;
	/* A process group with the ID would end up in two sessions. */
	if (pid_task(sid, PIDTYPE_PGID))
		return -EPERM;

	group_leader->signal->leader = 1;
	if (task_session(group_leader) != sid)
		change_pid(group_leader, PIDTYPE_SID, sid);
	if (task_pgrp(group_leader) != sid)
		change_pid(group_leader, PIDTYPE_PGID, sid);
	proc_clear_tty(group_leader);
	return session;
}

long sys_setsid(void)
{
	return ksys_setsid();
}

/* One task's nice change, folding its outcome into the error carried across the selection. */
static int set_one_prio(struct task_struct *p, int niceval, int error)
{
	const struct cred *cred = current_cred(), *pcred = __task_cred(p);
	int no_nice;

	if (!uid_eq(pcred->uid, cred->euid) && !uid_eq(pcred->euid, cred->euid) &&
	    !ns_capable(pcred->user_ns, CAP_SYS_NICE))
		return -EPERM;
	if (niceval < task_nice(p) && !can_nice(p, niceval))
		return -EACCES;
	no_nice = security_task_setnice(p, niceval);
	if (no_nice)
		return no_nice;
	if (error == -ESRCH)
		error = 0;
	set_user_nice(p, niceval);
	return error;
}

} /* extern "C" */

/*
 * Calls visit(p) for every task that which/who selects: the caller's
 * view under RCU and tasklist_lock read. The user's selection needs a
 * user_struct: a user other than the caller's without one has no tasks.
 */
template <class Visit> static void for_each_selected(int which, int who, Visit visit)
{
	const struct cred *cred = current_cred();
	struct task_struct *p, *t;
	struct pid *pgrp;

	switch (which) {
	case PRIO_PROCESS:
		p = who ? find_task_by_vpid(who) : current;
		if (p)
			visit(p);
		break;
	case PRIO_PGRP:
		pgrp = who ? find_vpid(who) : task_pgrp(current);
		if (!pgrp)
			break;
		for_each_pid_task(pgrp, PIDTYPE_PGID, p)
			visit(p);
		break;
	case PRIO_USER: {
		kuid_t uid = who ? make_kuid(cred->user_ns, who) : cred->uid;
		struct user_struct *user = nullptr;

		if (!uid_valid(uid))
			break;
		if (!uid_eq(uid, cred->uid)) {
			user = find_user(uid);
			if (!user)
				break;
		}
		for_each_process(p)
			for_each_thread(p, t)
				if (uid_eq(task_uid(t), uid) && task_pid_vnr(t))
					visit(t);
		if (user)
			free_uid(user);
		break;
	}
	}
}

extern "C" {

long sys_setpriority(int which, int who, int niceval)
{
	int error = -ESRCH;

	if (which > PRIO_USER || which < PRIO_PROCESS)
		return -EINVAL;
	if (niceval < MIN_NICE)
		niceval = MIN_NICE;
	if (niceval > MAX_NICE)
		niceval = MAX_NICE;

	rcu_read_lock();
	{
		nv::read_guard<rwlock_t> g(&tasklist_lock);
		for_each_selected(which, who, [&](struct task_struct *p) { error = set_one_prio(p, niceval, error); });
	}
	rcu_read_unlock();
	return error;
}

/* 20 - nice (1 to 40), so the most favourable value is the largest and none is negative. */
long sys_getpriority(int which, int who)
{
	long retval = -ESRCH;

	if (which > PRIO_USER || which < PRIO_PROCESS)
		return -EINVAL;

	rcu_read_lock();
	{
		nv::read_guard<rwlock_t> g(&tasklist_lock);
		for_each_selected(which, who, [&](struct task_struct *p) {
			long niceval = 20 - task_nice(p);

			if (niceval > retval)
				retval = niceval;
		});
	}
	rcu_read_unlock();
	return retval;
}

} /* extern "C" */
