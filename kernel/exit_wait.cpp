// SPDX-License-Identifier: GPL-2.0
/*
 * Waiting for children: wait4 and waitid scan the caller's children and
 * tracees (and those of the other threads of its group), report a
 * termination (reaping the zombie and adding its usage to the caller's
 * totals), a stop or a continue, and otherwise sleep on the group's wait_chldexit until a child
 * changes. Two waiters racing for one zombie: the exchange of exit_state
 * lets exactly one reap it.
 *
 * The scan holds tasklist_lock for reading; a reporting step releases it
 * exactly when it reports (a non-zero result), which the lock analysis
 * cannot follow, so these functions are left out of it.
 */
#include <norva/bug.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/kernel.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/ptrace.h>
#include <norva/rwlock.h>
#include <norva/sched.h>
#include <norva/sched/cputime.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/time64.h>
#include <norva/user_namespace.h>
#include <norva/wait.h>
#include <asm/uaccess.h>

extern "C" {

struct wait_opts {
	enum pid_type wo_type;
	int wo_flags;
	struct pid *wo_pid;
	struct waitid_info *wo_info;
	int wo_stat;
	struct rusage *wo_rusage;
	wait_queue_entry_t child_wait;
	int notask_error;
};

/* The usage of p (and, with both, of its reaped children) as wait4 reports it. */
static void wait_fill_rusage(struct task_struct *p, struct rusage *ru)
{
	struct signal_struct *sig = p->signal;

	u64 utime, stime;

	memset(ru, 0, sizeof(*ru));
	thread_group_cputime_adjusted(p, &utime, &stime);
	utime += sig->cutime;
	stime += sig->cstime;
	ru->ru_utime.tv_sec = (long)(utime / NSEC_PER_SEC);
	ru->ru_utime.tv_usec = (long)(utime % NSEC_PER_SEC / 1000);
	ru->ru_stime.tv_sec = (long)(stime / NSEC_PER_SEC);
	ru->ru_stime.tv_usec = (long)(stime % NSEC_PER_SEC / 1000);
	ru->ru_minflt = (long)(p->min_flt + sig->min_flt + sig->cmin_flt);
	ru->ru_majflt = (long)(p->maj_flt + sig->maj_flt + sig->cmaj_flt);
	ru->ru_nvcsw = (long)(p->nvcsw + sig->nvcsw + sig->cnvcsw);
	ru->ru_nivcsw = (long)(p->nivcsw + sig->nivcsw + sig->cnivcsw);
	ru->ru_maxrss = (long)max(sig->maxrss, sig->cmaxrss);
}

static struct pid *task_pid_type(struct task_struct *task, enum pid_type type)
{
	return type == PIDTYPE_PID ? task->thread_pid : task->signal->pids[type];
}

static int eligible_pid(struct wait_opts *wo, struct task_struct *p)
{
	return wo->wo_type == PIDTYPE_MAX || task_pid_type(p, wo->wo_type) == wo->wo_pid;
}

static int eligible_child(struct wait_opts *wo, bool ptrace, struct task_struct *p)
{
	if (!eligible_pid(wo, p))
		return 0;
	if (ptrace || (wo->wo_flags & __WALL))
		return 1;
	/* Children whose exit signal is not SIGCHLD are seen only with __WCLONE. */
	if ((p->exit_signal != SIGCHLD) ^ !!(wo->wo_flags & __WCLONE))
		return 0;
	return 1;
}

static void fill_wait_info(struct wait_opts *wo, pid_t pid, uid_t uid, int cause, int status)
{
	if (wo->wo_info) {
		wo->wo_info->pid = pid;
		wo->wo_info->uid = uid;
		wo->wo_info->cause = cause;
		wo->wo_info->status = status;
	}
}

/* Reaps the zombie p (tasklist_lock read-held; released here when reporting). */
static int wait_task_zombie(struct wait_opts *wo, struct task_struct *p) __no_thread_safety_analysis
{
	int state, status;
	pid_t pid = task_pid_nr_ns(p, task_active_pid_ns(current));
	uid_t uid = from_kuid_munged(current_user_ns(), task_uid(p));

	if (!(wo->wo_flags & WEXITED))
		return 0;

	if (unlikely(wo->wo_flags & WNOWAIT)) {
		status = p->exit_code;
		get_task_struct(p);
		read_unlock(&tasklist_lock);
		if (wo->wo_rusage)
			wait_fill_rusage(p, wo->wo_rusage);
		put_task_struct(p);
		goto out_info;
	}

	state = (p->ptrace && thread_group_leader(p) && p->real_parent != p->parent) ? EXIT_TRACE : EXIT_DEAD;
	if (cmpxchg(&p->exit_state, EXIT_ZOMBIE, state) != EXIT_ZOMBIE)
		return 0;
	read_unlock(&tasklist_lock);

	if (state == EXIT_DEAD && thread_group_leader(p)) {
		struct signal_struct *sig = p->signal;
		struct signal_struct *psig = current->signal;
		u64 tgutime, tgstime;

		/* The child's adjusted times, as its own times() last reported them. */
		thread_group_cputime_adjusted(p, &tgutime, &tgstime);
		spin_lock_irq(&current->sighand->siglock);
		write_seqlock(&psig->stats_lock);
		psig->cutime += tgutime + sig->cutime;
		psig->cstime += tgstime + sig->cstime;
		psig->cgtime += p->gtime + sig->gtime + sig->cgtime;
		psig->cmin_flt += p->min_flt + sig->min_flt + sig->cmin_flt;
		psig->cmaj_flt += p->maj_flt + sig->maj_flt + sig->cmaj_flt;
		psig->cnvcsw += p->nvcsw + sig->nvcsw + sig->cnvcsw;
		psig->cnivcsw += p->nivcsw + sig->nivcsw + sig->cnivcsw;
		psig->cinblock += sig->inblock + sig->cinblock;
		psig->coublock += sig->oublock + sig->coublock;
		psig->cmaxrss = max(psig->cmaxrss, max(sig->maxrss, sig->cmaxrss));
		write_sequnlock(&psig->stats_lock);
		spin_unlock_irq(&current->sighand->siglock);
	}

	if (wo->wo_rusage)
		wait_fill_rusage(p, wo->wo_rusage);
	status = (p->signal->flags & SIGNAL_GROUP_EXIT) ? p->signal->group_exit_code : p->exit_code;
	wo->wo_stat = status;

	if (state == EXIT_TRACE) {
		write_lock_irq(&tasklist_lock);
		/* The tracer has seen it: now the real parent's turn. */
		__ptrace_unlink(p);
		state = do_notify_parent(p, p->exit_signal) ? EXIT_DEAD : EXIT_ZOMBIE;
		p->exit_state = state;
		write_unlock_irq(&tasklist_lock);
	}
	if (state == EXIT_DEAD)
		release_task(p);

out_info:
	if ((status & 0x7f) == 0)
		fill_wait_info(wo, pid, uid, CLD_EXITED, status >> 8);
	else
		fill_wait_info(wo, pid, uid, (status & 0x80) ? CLD_DUMPED : CLD_KILLED, status & 0x7f);
	return pid;
}

static int *task_stopped_code(struct task_struct *p, bool ptrace)
{
	if (ptrace) {
		if ((p->state & ST_TRACED) && !(p->jobctl & JOBCTL_LISTENING))
			return &p->exit_code;
	} else if (p->signal->flags & SIGNAL_STOP_STOPPED) {
		return &p->signal->group_exit_code;
	}
	return NULL;
}

/* Reports a stop of p once (tasklist_lock read-held; released when reporting). */
static int wait_task_stopped(struct wait_opts *wo, int ptrace, struct task_struct *p)
	__no_thread_safety_analysis
{
	int exit_code, *p_code, why;
	uid_t uid = 0;
	pid_t pid;

	if (!ptrace && !(wo->wo_flags & WUNTRACED))
		return 0;
	if (!task_stopped_code(p, ptrace))
		return 0;

	exit_code = 0;
	spin_lock_irq(&p->sighand->siglock);
	p_code = task_stopped_code(p, ptrace);
	if (unlikely(!p_code))
		goto unlock_sig;
	exit_code = *p_code;
	if (!exit_code)
		goto unlock_sig;
	if (!(wo->wo_flags & WNOWAIT))
		*p_code = 0;
	uid = from_kuid_munged(current_user_ns(), task_uid(p));
unlock_sig:
	spin_unlock_irq(&p->sighand->siglock);
	if (!exit_code)
		return 0;

	get_task_struct(p);
	pid = task_pid_nr_ns(p, task_active_pid_ns(current));
	why = ptrace ? CLD_TRAPPED : CLD_STOPPED;
	read_unlock(&tasklist_lock);
	if (wo->wo_rusage)
		wait_fill_rusage(p, wo->wo_rusage);
	put_task_struct(p);

	if (!(wo->wo_flags & WNOWAIT))
		wo->wo_stat = (exit_code << 8) | 0x7f;
	fill_wait_info(wo, pid, uid, why, exit_code);
	return pid;
}

/* Reports a continue of p once (tasklist_lock read-held; released when reporting). */
static int wait_task_continued(struct wait_opts *wo, struct task_struct *p) __no_thread_safety_analysis
{
	pid_t pid;
	uid_t uid;

	if (!(wo->wo_flags & WCONTINUED))
		return 0;
	if (!(p->signal->flags & SIGNAL_STOP_CONTINUED))
		return 0;

	spin_lock_irq(&p->sighand->siglock);
	if (!(p->signal->flags & SIGNAL_STOP_CONTINUED)) {
		spin_unlock_irq(&p->sighand->siglock);
		return 0;
	}
	if (!(wo->wo_flags & WNOWAIT))
		p->signal->flags &= ~SIGNAL_STOP_CONTINUED;
	uid = from_kuid_munged(current_user_ns(), task_uid(p));
	spin_unlock_irq(&p->sighand->siglock);

	pid = task_pid_nr_ns(p, task_active_pid_ns(current));
	get_task_struct(p);
	read_unlock(&tasklist_lock);
	if (wo->wo_rusage)
		wait_fill_rusage(p, wo->wo_rusage);
	put_task_struct(p);

	if (!wo->wo_info)
		wo->wo_stat = 0xffff;
	else
		fill_wait_info(wo, pid, uid, CLD_CONTINUED, SIGCONT);
	return pid;
}

/* Non-zero ends the scan: a PID reported (tasklist_lock then released) or an error. */
static int wait_consider_task(struct wait_opts *wo, int ptrace, struct task_struct *p)
	__no_thread_safety_analysis
{
	int exit_state = READ_ONCE(p->exit_state);
	int ret;

	if (unlikely(exit_state == EXIT_DEAD))
		return 0;
	ret = eligible_child(wo, ptrace, p);
	if (!ret)
		return ret;
	if (unlikely(exit_state == EXIT_TRACE)) {
		if (likely(!ptrace))
			wo->notask_error = 0;
		return 0;
	}
	if (likely(!ptrace) && unlikely(p->ptrace) && same_thread_group(p->parent, p->real_parent))
		ptrace = 1;

	if (exit_state == EXIT_ZOMBIE) {
		/* A leader with live threads is not reaped yet; a traced zombie is its tracer's first. */
		if (!(thread_group_leader(p) && !thread_group_empty(p)) && (ptrace || !p->ptrace))
			return wait_task_zombie(wo, p);
		if (likely(!ptrace) || (wo->wo_flags & (WCONTINUED | WEXITED)))
			wo->notask_error = 0;
	} else {
		wo->notask_error = 0;
	}

	ret = wait_task_stopped(wo, ptrace, p);
	if (ret)
		return ret;
	return wait_task_continued(wo, p);
}

static int do_wait_thread(struct wait_opts *wo, struct task_struct *tsk) __no_thread_safety_analysis
{
	struct task_struct *p;

	list_for_each_entry(p, &tsk->children, sibling) {
		int ret = wait_consider_task(wo, 0, p);

		if (ret)
			return ret;
	}
	return 0;
}

static int ptrace_do_wait(struct wait_opts *wo, struct task_struct *tsk) __no_thread_safety_analysis
{
	struct task_struct *p;

	list_for_each_entry(p, &tsk->ptraced, ptrace_entry) {
		int ret = wait_consider_task(wo, 1, p);

		if (ret)
			return ret;
	}
	return 0;
}

static int child_wait_callback(struct wait_queue_entry *wait, unsigned mode, int sync, void *key)
{
	struct wait_opts *wo = container_of(wait, struct wait_opts, child_wait);
	struct task_struct *p = (struct task_struct *)key;

	if (!eligible_pid(wo, p))
		return 0;
	if ((wo->wo_flags & __WNOTHREAD) && wait->private_ != p->parent)
		return 0;
	return default_wake_function(wait, mode, sync, key);
}

static long do_wait(struct wait_opts *wo) __no_thread_safety_analysis
{
	struct task_struct *tsk;
	int retval;

	init_waitqueue_func_entry(&wo->child_wait, child_wait_callback);
	wo->child_wait.private_ = current;
	add_wait_queue(&current->signal->wait_chldexit, &wo->child_wait);
repeat:
	wo->notask_error = -ECHILD;
	if (wo->wo_type < PIDTYPE_MAX && (!wo->wo_pid || !pid_task(wo->wo_pid, wo->wo_type)))
		goto notask;

	set_current_state(TASK_INTERRUPTIBLE);
	read_lock(&tasklist_lock);
	tsk = current;
	do {
		retval = do_wait_thread(wo, tsk);
		if (retval)
			goto end;
		retval = ptrace_do_wait(wo, tsk);
		if (retval)
			goto end;
		if (wo->wo_flags & __WNOTHREAD)
			break;
		tsk = next_thread(tsk);
	} while (tsk != current);
	read_unlock(&tasklist_lock);

notask:
	retval = wo->notask_error;
	if (!retval && !(wo->wo_flags & WNOHANG)) {
		retval = -ERESTARTSYS;
		if (!signal_pending(current)) {
			schedule();
			goto repeat;
		}
	}
end:
	__set_current_state(TASK_RUNNING);
	remove_wait_queue(&current->signal->wait_chldexit, &wo->child_wait);
	return retval;
}

long kernel_waitid(int which, pid_t upid, struct waitid_info *infop, int options, struct rusage *ru)
{
	struct wait_opts wo;
	struct pid *pid = NULL;
	enum pid_type type;
	long ret;

	if (options & ~(WNOHANG | WNOWAIT | WEXITED | WSTOPPED | WCONTINUED | __WNOTHREAD | __WCLONE | __WALL))
		return -EINVAL;
	if (!(options & (WEXITED | WSTOPPED | WCONTINUED)))
		return -EINVAL;

	switch (which) {
	case P_ALL:
		type = PIDTYPE_MAX;
		break;
	case P_PID:
	case P_PGID:
		type = which == P_PID ? PIDTYPE_PID : PIDTYPE_PGID;
		if (upid <= 0)
			return -EINVAL;
		pid = find_get_pid(upid);
		break;
	default:
		return -EINVAL;
	}

	memset(&wo, 0, sizeof(wo));
	wo.wo_type = type;
	wo.wo_pid = pid;
	wo.wo_flags = options;
	wo.wo_info = infop;
	wo.wo_rusage = ru;
	ret = do_wait(&wo);
	put_pid(pid);
	return ret;
}

long kernel_wait4(pid_t upid, int __user *stat_addr, int options, struct rusage *ru)
{
	struct wait_opts wo;
	struct pid *pid = NULL;
	enum pid_type type;
	long ret;

	if (options & ~(WNOHANG | WUNTRACED | WCONTINUED | __WNOTHREAD | __WCLONE | __WALL))
		return -EINVAL;
	/* -INT_MIN has no value. */
	if (upid == INT_MIN)
		return -ESRCH;

	if (upid == -1) {
		type = PIDTYPE_MAX;
	} else if (upid < 0) {
		type = PIDTYPE_PGID;
		pid = find_get_pid(-upid);
	} else if (upid == 0) {
		type = PIDTYPE_PGID;
		pid = get_pid(current->signal->pids[PIDTYPE_PGID]);
	} else {
		type = PIDTYPE_PID;
		pid = find_get_pid(upid);
	}

	memset(&wo, 0, sizeof(wo));
	wo.wo_type = type;
	wo.wo_pid = pid;
	wo.wo_flags = options | WEXITED;
	wo.wo_rusage = ru;
	ret = do_wait(&wo);
	put_pid(pid);
	if (ret > 0 && stat_addr && copy_to_user(stat_addr, &wo.wo_stat, sizeof(int)))
		ret = -EFAULT;
	return ret;
}

long sys_wait4(pid_t upid, int __user *stat_addr, int options, struct rusage __user *ru)
{
	struct rusage r;
	long err = kernel_wait4(upid, stat_addr, options, ru ? &r : NULL);

	if (err > 0 && ru && copy_to_user(ru, &r, sizeof(struct rusage)))
		return -EFAULT;
	return err;
}

long sys_waitid(int which, pid_t upid, struct kernel_siginfo __user *infop, int options,
		struct rusage __user *ru)
{
	struct rusage r;
	struct waitid_info info = {.pid = 0, .uid = 0, .status = 0, .cause = 0};
	long err = kernel_waitid(which, upid, &info, options, ru ? &r : NULL);
	int signo = 0;
	/* The six fields the call writes, in the user layout (128-byte record). */
	int fields[6];

	if (err > 0) {
		signo = SIGCHLD;
		err = 0;
		if (ru && copy_to_user(ru, &r, sizeof(struct rusage)))
			return -EFAULT;
	}
	if (!infop)
		return err;
	if (!access_ok(infop, sizeof(*infop)))
		return -EFAULT;
	fields[0] = signo;
	fields[1] = 0;
	fields[2] = info.cause;
	fields[3] = info.pid;
	fields[4] = (int)info.uid;
	fields[5] = info.status;
	if (copy_to_user(infop, fields, sizeof(fields)))
		return -EFAULT;
	return err;
}

} /* extern "C" */
