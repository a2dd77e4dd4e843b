// SPDX-License-Identifier: GPL-2.0
/*
 * kcmp: whether two processes share a kernel resource (an open file, the
 * address space, the descriptor table, the file-system context, the
 * signal handlers, the I/O context), answered as equal or as an order
 * that reveals nothing of the kernel's addresses: each pointer is mixed
 * with a per-type pair of random cookies drawn at start-up.
 */
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/init.h>
#include <norva/kcmp.h>
#include <norva/mutex.h>
#include <norva/pid.h>
#include <norva/ptrace.h>
#include <norva/random.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>

namespace {

/* Each type's (xor, multiplier) pair; the multiplier odd and large. */
unsigned long cookies[KCMP_TYPES][2];

/* The file at descriptor idx of task (no reference taken), or NULL. */
struct file *get_file_raw_ptr(struct task_struct *task, unsigned int idx)
{
	struct file *file = NULL;

	task_lock(task);
	rcu_read_lock();
	if (task->files)
		file = __fcheck_files(task->files, idx);
	rcu_read_unlock();
	task_unlock(task);
	return file;
}

/* Both exec locks, the higher address first; the same lock once. The pair is beyond the analysis. */
int kcmp_lock(struct mutex *m1, struct mutex *m2) __no_thread_safety_analysis
{
	int err;

	if (m2 > m1) {
		struct mutex *t = m1;

		m1 = m2;
		m2 = t;
	}
	err = mutex_lock_killable(m1);
	if (!err && likely(m1 != m2)) {
		err = mutex_lock_killable(m2);
		if (err)
			mutex_unlock(m1);
	}
	return err;
}

void kcmp_unlock(struct mutex *m1, struct mutex *m2) __no_thread_safety_analysis
{
	if (likely(m2 != m1))
		mutex_unlock(m2);
	mutex_unlock(m1);
}

unsigned long kcmp_obfuscate(unsigned long v, int type)
{
	return (v ^ cookies[type][0]) * cookies[type][1];
}

/* 0 when v1 and v2 are the same, else 1 or 2 by their mixed values. */
int kcmp_ptr(const void *v1, const void *v2, enum kcmp_type type)
{
	long t1 = (long)kcmp_obfuscate((unsigned long)v1, type);
	long t2 = (long)kcmp_obfuscate((unsigned long)v2, type);

	return (t1 < t2) | ((t1 > t2) << 1);
}

} /* namespace */

extern "C" {

/* Each multiplier gets its top and low bits: odd and large. */
static int __init kcmp_cookies_init(void)
{
	get_random_bytes(cookies, sizeof(cookies));
	for (int i = 0; i < KCMP_TYPES; i++)
		cookies[i][1] |= (~(~0UL >> 1) | 1);
	return 0;
}
arch_initcall(kcmp_cookies_init);

long sys_kcmp(pid_t pid1, pid_t pid2, int type, unsigned long idx1, unsigned long idx2)
{
	struct task_struct *task1, *task2;
	int ret;

	rcu_read_lock();
	task1 = find_task_by_vpid(pid1);
	task2 = find_task_by_vpid(pid2);
	if (!task1 || !task2) {
		rcu_read_unlock();
		return -ESRCH;
	}
	get_task_struct(task1);
	get_task_struct(task2);
	rcu_read_unlock();

	/* An exec must not change either one's credentials while they are judged. */
	ret = kcmp_lock(&task1->signal->cred_guard_mutex, &task2->signal->cred_guard_mutex);
	if (ret)
		goto err;
	if (!ptrace_may_access(task1, PTRACE_MODE_READ_REALCREDS) ||
	    !ptrace_may_access(task2, PTRACE_MODE_READ_REALCREDS)) {
		ret = -EPERM;
		goto err_unlock;
	}

	switch (type) {
	case KCMP_FILE: {
		struct file *filp1 = get_file_raw_ptr(task1, (unsigned int)idx1);
		struct file *filp2 = get_file_raw_ptr(task2, (unsigned int)idx2);

		ret = filp1 && filp2 ? kcmp_ptr(filp1, filp2, KCMP_FILE) : -EBADF;
		break;
	}
	case KCMP_VM: ret = kcmp_ptr(task1->mm, task2->mm, KCMP_VM); break;
	case KCMP_FILES: ret = kcmp_ptr(task1->files, task2->files, KCMP_FILES); break;
	case KCMP_FS: ret = kcmp_ptr(task1->fs, task2->fs, KCMP_FS); break;
	case KCMP_SIGHAND: ret = kcmp_ptr(task1->sighand, task2->sighand, KCMP_SIGHAND); break;
	/* No task has an I/O context of its own yet: all share the none. */
	case KCMP_IO: ret = kcmp_ptr(NULL, NULL, KCMP_IO); break;
	/* There are no System V semaphores or epoll instances to compare. */
	case KCMP_SYSVSEM:
	case KCMP_EPOLL_TFD: ret = -EOPNOTSUPP; break;
	default: ret = -EINVAL; break;
	}

err_unlock:
	kcmp_unlock(&task1->signal->cred_guard_mutex, &task2->signal->cred_guard_mutex);
err:
	put_task_struct(task1);
	put_task_struct(task2);
	return ret;
}

} /* extern "C" */
