// SPDX-License-Identifier: GPL-2.0
/*
 * Per-process files of scheduling, limits, OOM policy, I/O counters and
 * timer slack: limits, comm, wchan, schedstat, io
 * and timerslack_ns. Each call finds the task anew from the inode's PID.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/kallsyms.h>
#include <norva/kstrtox.h>
#include <norva/mutex.h>
#include <norva/namei.h>
#include <norva/printk.h>
#include <norva/ptrace.h>
#include <norva/libfs.h>
#include <uapi/norva/resource.h>
#include <norva/sched.h>
#include <norva/sched/debug.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/security.h>
#include <norva/seq_file.h>
#include <norva/signal.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>
#include <norva/binfmts.h>
#include <asm/elf.h>

#include "pid_entry.h"


extern "C" int lock_trace(struct task_struct *task)
	__no_thread_safety_analysis
{
	int err = mutex_lock_killable(&task->signal->cred_guard_mutex);

	if (err)
		return err;
	if (!ptrace_may_access(task, PTRACE_MODE_ATTACH_FSCREDS)) {
		mutex_unlock(&task->signal->cred_guard_mutex);
		return -EPERM;
	}
	return 0;
}

extern "C" void unlock_trace(struct task_struct *task)
	__no_thread_safety_analysis
{
	mutex_unlock(&task->signal->cred_guard_mutex);
}

struct limit_names {
	const char *name;
	const char *unit;
};

static const struct limit_names lnames[RLIM_NLIMITS] = {
	{ "Max cpu time", "seconds" },
	{ "Max file size", "bytes" },
	{ "Max data size", "bytes" },
	{ "Max stack size", "bytes" },
	{ "Max core file size", "bytes" },
	{ "Max resident set", "bytes" },
	{ "Max processes", "processes" },
	{ "Max open files", "files" },
	{ "Max locked memory", "bytes" },
	{ "Max address space", "bytes" },
	{ "Max file locks", "locks" },
	{ "Max pending signals", "signals" },
	{ "Max msgqueue size", "bytes" },
	{ "Max nice priority", nullptr },
	{ "Max realtime priority", nullptr },
	{ "Max realtime timeout", "us" },
};

extern "C" int proc_pid_limits(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			       struct task_struct *task)
	__no_thread_safety_analysis
{
	struct rlimit rlim[RLIM_NLIMITS];
	unsigned long flags;

	rcu_read_lock();
	if (!__lock_task_sighand(task, &flags)) {
		rcu_read_unlock();
		return 0;
	}
	memcpy(rlim, task->signal->rlim, sizeof(rlim));
	unlock_task_sighand(task, &flags);
	rcu_read_unlock();

	seq_printf(m, "%-25s %-20s %-20s %-10s\n", "Limit", "Soft Limit", "Hard Limit", "Units");
	for (unsigned int i = 0; i < RLIM_NLIMITS; i++) {
		if (rlim[i].rlim_cur == RLIM_INFINITY)
			seq_printf(m, "%-25s %-20s ", lnames[i].name, "unlimited");
		else
			seq_printf(m, "%-25s %-20lu ", lnames[i].name, rlim[i].rlim_cur);
		if (rlim[i].rlim_max == RLIM_INFINITY)
			seq_printf(m, "%-20s ", "unlimited");
		else
			seq_printf(m, "%-20lu ", rlim[i].rlim_max);
		if (lnames[i].unit)
			seq_printf(m, "%-10s\n", lnames[i].unit);
		else
			seq_putc(m, '\n');
	}
	return 0;
}

/* comm: the task's name; only its own thread group may rename it. */
static ssize_t comm_write(struct file *file, const char __user *buf, size_t count, loff_t *offset)
{
	struct inode *inode = file_inode(file);
	struct task_struct *p;
	char buffer[TASK_COMM_LEN] = {};
	const size_t maxlen = sizeof(buffer) - 1;

	if (copy_from_user(buffer, buf, count > maxlen ? maxlen : count))
		return -EFAULT;
	p = get_proc_task(inode);
	if (!p)
		return -ESRCH;
	if (same_thread_group(current, p))
		__set_task_comm(p, buffer, false);
	else
		count = (size_t)-EINVAL;
	put_task_struct(p);
	return (ssize_t)count;
}

static int comm_show(struct seq_file *m, void *v)
{
	struct inode *inode = (struct inode *)m->private_;
	struct task_struct *p = get_proc_task(inode);

	if (!p)
		return -ESRCH;
	proc_task_name(m, p, false);
	seq_putc(m, '\n');
	put_task_struct(p);
	return 0;
}

static int comm_open(struct inode *inode, struct file *filp)
{
	return single_open(filp, comm_show, inode);
}

const struct file_operations proc_pid_set_comm_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = comm_write,
	.open = comm_open,
	.release = single_release,
};

/* "sched": the scheduler's report of the task; any write clears its statistics. */
static int sched_show(struct seq_file *m, void *v)
{
	struct inode *inode = (struct inode *)m->private_;
	struct pid_namespace *ns = (struct pid_namespace *)inode->i_sb->s_fs_info;
	struct task_struct *p = get_proc_task(inode);

	if (!p)
		return -ESRCH;
	proc_sched_show_task(p, ns, m);
	put_task_struct(p);
	return 0;
}

static ssize_t sched_write(struct file *file, const char __user *buf, size_t count, loff_t *offset)
{
	struct task_struct *p = get_proc_task(file_inode(file));

	if (!p)
		return -ESRCH;
	proc_sched_set_task(p);
	put_task_struct(p);
	return (ssize_t)count;
}

static int sched_open(struct inode *inode, struct file *filp)
{
	return single_open(filp, sched_show, inode);
}

const struct file_operations proc_pid_sched_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = sched_write,
	.open = sched_open,
	.release = single_release,
};

/* A thread of the same process may always read and write a thread's comm. */
static int proc_tid_comm_permission(struct inode *inode, int mask)
{
	struct task_struct *task = get_proc_task(inode);
	bool is_same_tgroup;

	if (!task)
		return -ESRCH;
	is_same_tgroup = same_thread_group(current, task);
	put_task_struct(task);
	if (likely(is_same_tgroup && !(mask & MASK_EXEC)))
		return 0;
	return generic_permission(inode, mask);
}

const struct inode_operations proc_tid_comm_inode_operations = {
	.permission = proc_tid_comm_permission,
};

extern "C" int proc_pid_wchan(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			      struct task_struct *task)
{
	char symname[KSYM_NAME_LEN];
	unsigned long wchan;

	if (!ptrace_may_access(task, PTRACE_MODE_READ_FSCREDS))
		goto print0;
	wchan = get_wchan(task);
	if (wchan && !lookup_symbol_name(wchan, symname)) {
		seq_puts(m, symname);
		return 0;
	}
print0:
	seq_putc(m, '0');
	return 0;
}

extern "C" int proc_pid_schedstat(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
				  struct task_struct *task)
{
	seq_printf(m, "%llu %llu %lu\n", (unsigned long long)task->se.sum_exec_runtime,
		   task->sched_info.run_delay, task->sched_info.pcount);
	return 0;
}

static int do_io_accounting(struct task_struct *task, struct seq_file *m, int whole)
	__no_thread_safety_analysis
{
	struct task_io_accounting acct = task->ioac;
	unsigned long flags;
	int result;

	result = mutex_lock_killable(&task->signal->cred_guard_mutex);
	if (result)
		return result;
	if (!ptrace_may_access(task, PTRACE_MODE_READ_FSCREDS)) {
		result = -EACCES;
		goto out_unlock;
	}
	if (whole) {
		rcu_read_lock();
		if (__lock_task_sighand(task, &flags)) {
			struct task_struct *t;

			/* Exited threads' counters are not kept: the live threads' sum. */
			for_each_thread(task, t) {
				if (t == task)
					continue;
				acct.rchar += t->ioac.rchar;
				acct.wchar += t->ioac.wchar;
				acct.syscr += t->ioac.syscr;
				acct.syscw += t->ioac.syscw;
			}
			unlock_task_sighand(task, &flags);
		}
		rcu_read_unlock();
	}
	/* No storage accounting exists: the block counters read 0. */
	seq_printf(m,
		   "rchar: %llu\nwchar: %llu\nsyscr: %llu\nsyscw: %llu\n"
		   "read_bytes: %llu\nwrite_bytes: %llu\ncancelled_write_bytes: %llu\n",
		   (unsigned long long)acct.rchar, (unsigned long long)acct.wchar,
		   (unsigned long long)acct.syscr, (unsigned long long)acct.syscw, 0ULL, 0ULL,
		   0ULL);
	result = 0;
out_unlock:
	mutex_unlock(&task->signal->cred_guard_mutex);
	return result;
}

extern "C" int proc_tid_io_accounting(struct seq_file *m, struct pid_namespace *ns,
				      struct pid *pid, struct task_struct *task)
{
	return do_io_accounting(task, m, 0);
}

extern "C" int proc_tgid_io_accounting(struct seq_file *m, struct pid_namespace *ns,
				       struct pid *pid, struct task_struct *task)
{
	return do_io_accounting(task, m, 1);
}

static ssize_t timerslack_ns_write(struct file *file, const char __user *buf, size_t count,
				   loff_t *offset)
{
	struct inode *inode = file_inode(file);
	struct task_struct *p;
	u64 slack_ns;
	int err;

	err = kstrtoull_from_user(buf, count, 10, &slack_ns);
	if (err < 0)
		return err;
	p = get_proc_task(inode);
	if (!p)
		return -ESRCH;
	if (p != current) {
		if (!ns_capable(&init_user_ns, CAP_SYS_NICE)) {
			count = (size_t)-EPERM;
			goto out;
		}
		err = security_task_setscheduler(p);
		if (err) {
			count = (size_t)err;
			goto out;
		}
	}
	task_lock(p);
	if (slack_ns == 0)
		p->timer_slack_ns = p->default_timer_slack_ns;
	else
		p->timer_slack_ns = slack_ns;
	task_unlock(p);
out:
	put_task_struct(p);
	return (ssize_t)count;
}

static int timerslack_ns_show(struct seq_file *m, void *v)
{
	struct inode *inode = (struct inode *)m->private_;
	struct task_struct *p = get_proc_task(inode);
	int err = 0;

	if (!p)
		return -ESRCH;
	if (p != current) {
		if (!ns_capable(&init_user_ns, CAP_SYS_NICE)) {
			err = -EPERM;
			goto out;
		}
		err = security_task_getscheduler(p);
		if (err)
			goto out;
	}
	task_lock(p);
	seq_printf(m, "%llu\n", (unsigned long long)p->timer_slack_ns);
	task_unlock(p);
out:
	put_task_struct(p);
	return err;
}

static int timerslack_ns_open(struct inode *inode, struct file *filp)
{
	return single_open(filp, timerslack_ns_show, inode);
}

const struct file_operations proc_pid_set_timerslack_ns_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.write = timerslack_ns_write,
	.open = timerslack_ns_open,
	.release = single_release,
};

/* personality: the task's personality word, under the trace lock. */
extern "C" int proc_pid_personality(struct seq_file *m, struct pid_namespace *ns,
				    struct pid *pid, struct task_struct *task)
{
	int err = lock_trace(task);

	if (!err) {
		seq_printf(m, "%08x\n", task->personality);
		unlock_trace(task);
	}
	return err;
}

/* The system call a task is in: its number, arguments, stack pointer and program counter. */
extern "C" int proc_pid_syscall(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
				struct task_struct *task)
{
	unsigned long args[6], sp, pc;
	long nr;
	int res = lock_trace(task);

	if (res)
		return res;
	if (task_current_syscall(task, &nr, args, 6, &sp, &pc))
		seq_puts(m, "running\n");
	else if (nr < 0)
		seq_printf(m, "%ld 0x%lx 0x%lx\n", nr, sp, pc);
	else
		seq_printf(m, "%ld 0x%lx 0x%lx 0x%lx 0x%lx 0x%lx 0x%lx 0x%lx 0x%lx\n", nr, args[0],
			   args[1], args[2], args[3], args[4], args[5], sp, pc);
	unlock_trace(task);
	return 0;
}
