// SPDX-License-Identifier: GPL-2.0
/*
 * The text of /proc/<pid>/stat, status and statm: a snapshot of the task
 * taken block by block, each block under its own lock.
 */
#include <norva/capability.h>
#include <norva/cpumask.h>
#include <norva/cred.h>
#include <norva/fdtable.h>
#include <norva/fs_struct.h>
#include <norva/hugetlb.h>
#include <norva/jiffies.h>
#include <norva/mm.h>
#include <norva/mm_types.h>
#include <norva/pid_namespace.h>
#include <norva/ptrace.h>
#include <norva/sched.h>
#include <norva/sched/cputime.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/user_namespace.h>

#include "array.h"
#include "pid_entry.h"

/* The index of a task's state into task_state_array. */
static const char *const task_state_array[] = {
	"R (running)",	   /* 0x00 */
	"S (sleeping)",	   /* 0x01 */
	"D (disk sleep)",  /* 0x02 */
	"T (stopped)",	   /* 0x04 */
	"t (tracing stop)", /* 0x08 */
	"X (dead)",	   /* 0x10 */
	"Z (zombie)",	   /* 0x20 */
	"P (parked)",	   /* 0x40 */
	"I (idle)",	   /* 0x402: uninterruptible without load */
};

/* The task's signal state under its handler lock; false when the task is released. */
static bool task_sighand_lock(struct task_struct *p, unsigned long *flags)
	__no_thread_safety_analysis
{
	bool locked;

	rcu_read_lock();
	locked = __lock_task_sighand(p, flags) != nullptr;
	rcu_read_unlock();
	return locked;
}

static struct pid *task_group_pid(struct task_struct *p, enum pid_type type)
{
	return p->signal ? p->signal->pids[type] : nullptr;
}

#define TASK_REPORT_IDLE_STATE 0x402
#define TASK_REPORT_MASK 0x7f

extern "C" unsigned int task_state_index_of(long state, int exit_state)
{
	unsigned int bits = (unsigned int)(state | exit_state) & TASK_REPORT_MASK;

	if (state == TASK_REPORT_IDLE_STATE)
		return 8;
	return bits ? fls(bits) : 0;
}

static const char *get_task_state(struct task_struct *tsk)
{
	return task_state_array[task_state_index_of(READ_ONCE(tsk->state), tsk->exit_state)];
}

extern "C" void proc_task_name(struct seq_file *m, struct task_struct *p, bool escape)
{
	char tcomm[64];
	char *buf = m->buf + m->count;
	size_t size = m->count < m->size ? m->size - m->count : 0;
	size_t ret = 0;

	strscpy(tcomm, p->comm, TASK_COMM_LEN);
	for (const char *s = tcomm; *s; s++) {
		bool two = escape && (*s == '\n' || *s == '\\');

		if (ret + (two ? 2 : 1) > size) {
			/* Too long for the free space: produce the record again, larger. */
			seq_set_overflow(m);
			return;
		}
		if (two) {
			buf[ret++] = '\\';
			buf[ret++] = *s == '\n' ? 'n' : '\\';
		} else {
			buf[ret++] = *s;
		}
	}
	m->count += ret;
}

extern "C" void render_sigset_t(struct seq_file *m, const char *header, sigset_t *set)
{
	int i;

	seq_puts(m, header);
	i = _NSIG;
	do {
		int x = 0;

		i -= 4;
		if (sigismember(set, i + 1))
			x |= 1;
		if (sigismember(set, i + 2))
			x |= 2;
		if (sigismember(set, i + 3))
			x |= 4;
		if (sigismember(set, i + 4))
			x |= 8;
		seq_putc(m, "0123456789abcdef"[x]);
	} while (i >= 4);
	seq_putc(m, '\n');
}

static void collect_sigign_sigcatch(struct task_struct *p, sigset_t *sigign, sigset_t *sigcatch)
{
	struct k_sigaction *k = p->sighand->action;

	for (int i = 1; i <= _NSIG; ++i, ++k) {
		if (k->sa.sa_handler == SIG_IGN)
			sigaddset(sigign, i);
		else if (k->sa.sa_handler != SIG_DFL)
			sigaddset(sigcatch, i);
	}
}

static void render_cap_t(struct seq_file *m, const char *header, const kernel_cap_t *a)
{
	seq_puts(m, header);
	seq_printf(m, "%08x%08x\n", a->cap[1], a->cap[0]);
}

/* Each level's number of pid as seen from ns down to the pid's own level. */
static void render_ns_numbers(struct seq_file *m, const char *header, struct pid *pid,
			      struct pid_namespace *ns)
{
	seq_puts(m, header);
	if (!pid)
		return;
	for (unsigned int g = ns->level; g <= pid->level; g++)
		seq_printf(m, "\t%d", pid->numbers[g].nr);
}

static void task_state(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		       struct task_struct *p)
{
	struct user_namespace *user_ns = &init_user_ns;
	struct group_info *group_info;
	int g, umask = -1;
	struct task_struct *tracer = nullptr;
	const struct cred *cred;
	pid_t ppid, tpid = 0, tgid;
	unsigned int max_fds = 0;

	rcu_read_lock();
	ppid = p->thread_pid ? __task_pid_nr_ns(p->real_parent, PIDTYPE_TGID, ns) : 0;
	if (p->ptrace)
		tracer = p->parent;
	if (tracer)
		tpid = __task_pid_nr_ns(tracer, PIDTYPE_PID, ns);
	tgid = __task_pid_nr_ns(p, PIDTYPE_TGID, ns);
	cred = get_task_cred(p);

	task_lock(p);
	if (p->fs)
		umask = p->fs->umask;
	if (p->files)
		max_fds = files_fdtable(p->files)->max_fds;
	task_unlock(p);
	rcu_read_unlock();

	if (umask >= 0)
		seq_printf(m, "Umask:\t%#04o\n", umask);
	seq_puts(m, "State:\t");
	seq_puts(m, get_task_state(p));

	seq_printf(m, "\nTgid:\t%d", tgid);
	seq_printf(m, "\nNgid:\t%d", 0);
	seq_printf(m, "\nPid:\t%d", pid_nr_ns(pid, ns));
	seq_printf(m, "\nPPid:\t%d", ppid);
	seq_printf(m, "\nTracerPid:\t%d", tpid);
	seq_printf(m, "\nUid:\t%u\t%u\t%u\t%u", from_kuid_munged(user_ns, cred->uid),
		   from_kuid_munged(user_ns, cred->euid), from_kuid_munged(user_ns, cred->suid),
		   from_kuid_munged(user_ns, cred->fsuid));
	seq_printf(m, "\nGid:\t%u\t%u\t%u\t%u", from_kgid_munged(user_ns, cred->gid),
		   from_kgid_munged(user_ns, cred->egid), from_kgid_munged(user_ns, cred->sgid),
		   from_kgid_munged(user_ns, cred->fsgid));
	seq_printf(m, "\nFDSize:\t%u", max_fds);

	seq_puts(m, "\nGroups:\t");
	group_info = cred->group_info;
	for (g = 0; g < group_info->ngroups; g++)
		seq_printf(m, "%s%u", g ? " " : "", from_kgid_munged(user_ns, group_info->gid[g]));
	put_cred(cred);
	/* A trailing space, also after an empty list. */
	seq_putc(m, ' ');

	rcu_read_lock();
	render_ns_numbers(m, "\nNStgid:", task_group_pid(p, PIDTYPE_TGID), ns);
	render_ns_numbers(m, "\nNSpid:", pid, ns);
	render_ns_numbers(m, "\nNSpgid:", task_group_pid(p, PIDTYPE_PGID), ns);
	render_ns_numbers(m, "\nNSsid:", task_group_pid(p, PIDTYPE_SID), ns);
	rcu_read_unlock();
	seq_putc(m, '\n');
}

static unsigned long counter_or_zero(struct mm_struct *mm, int member)
{
	long v = (long)get_mm_counter(mm, member);

	return v < 0 ? 0 : (unsigned long)v;
}

extern "C" void task_mem(struct seq_file *m, struct mm_struct *mm)
{
	unsigned long text, lib, swap, anon, file, shmem;
	unsigned long hiwater_vm, total_vm, hiwater_rss, total_rss;

	anon = counter_or_zero(mm, MM_ANONPAGES);
	file = counter_or_zero(mm, MM_FILEPAGES);
	shmem = counter_or_zero(mm, MM_SHMEMPAGES);
	hiwater_vm = total_vm = mm->total_vm;
	if (hiwater_vm < mm->hiwater_vm)
		hiwater_vm = mm->hiwater_vm;
	hiwater_rss = total_rss = anon + file + shmem;
	if (hiwater_rss < mm->hiwater_rss)
		hiwater_rss = mm->hiwater_rss;
	text = PAGE_ALIGN(mm->end_code) - (mm->start_code & PAGE_MASK);
	text = min(text, mm->exec_vm << PAGE_SHIFT);
	lib = (mm->exec_vm << PAGE_SHIFT) - text;
	swap = counter_or_zero(mm, MM_SWAPENTS);

	seq_printf(m, "VmPeak:\t%8lu kB\nVmSize:\t%8lu kB\nVmLck:\t%8lu kB\nVmPin:\t%8lu kB\n",
		   hiwater_vm << 2, total_vm << 2, mm->locked_vm << 2, mm->pinned_vm << 2);
	seq_printf(m, "VmHWM:\t%8lu kB\nVmRSS:\t%8lu kB\nRssAnon:\t%8lu kB\nRssFile:\t%8lu kB\n",
		   hiwater_rss << 2, total_rss << 2, anon << 2, file << 2);
	seq_printf(m, "RssShmem:\t%8lu kB\nVmData:\t%8lu kB\nVmStk:\t%8lu kB\n", shmem << 2,
		   mm->data_vm << 2, mm->stack_vm << 2);
	seq_printf(m, "VmExe:\t%8lu kB\nVmLib:\t%8lu kB\nVmPTE:\t%8lu kB\nVmSwap:\t%8lu kB\n",
		   text >> 10, lib >> 10, (unsigned long)atomic_long_read(&mm->pgtables_bytes) >> 10,
		   swap << 2);
	hugetlb_report_usage(m, mm);
}

extern "C" unsigned long task_vsize(struct mm_struct *mm)
{
	return PAGE_SIZE * mm->total_vm;
}

extern "C" unsigned long task_statm(struct mm_struct *mm, unsigned long *shared,
				    unsigned long *text, unsigned long *data,
				    unsigned long *resident)
{
	*shared = counter_or_zero(mm, MM_FILEPAGES) + counter_or_zero(mm, MM_SHMEMPAGES);
	*text = (PAGE_ALIGN(mm->end_code) - (mm->start_code & PAGE_MASK)) >> PAGE_SHIFT;
	*data = mm->data_vm + mm->stack_vm;
	*resident = *shared + counter_or_zero(mm, MM_ANONPAGES);
	return mm->total_vm;
}

static void task_sig(struct seq_file *m, struct task_struct *p)
{
	unsigned long flags;
	sigset_t pending, shpending, blocked, ignored, caught;
	int num_threads = 0;

	sigemptyset(&pending);
	sigemptyset(&shpending);
	sigemptyset(&blocked);
	sigemptyset(&ignored);
	sigemptyset(&caught);

	if (task_sighand_lock(p, &flags)) {
		pending = p->pending.signal;
		shpending = p->signal->shared_pending.signal;
		blocked = p->blocked;
		collect_sigign_sigcatch(p, &ignored, &caught);
		num_threads = get_nr_threads(p);
		unlock_task_sighand(p, &flags);
	}

	seq_printf(m, "Threads:\t%d", num_threads);
	/* Queued signals are not counted per user: no signal queue limit exists yet. */
	seq_printf(m, "\nSigQ:\t%u/%lu", 0U, task_rlimit(p, RLIMIT_SIGPENDING));
	render_sigset_t(m, "\nSigPnd:\t", &pending);
	render_sigset_t(m, "ShdPnd:\t", &shpending);
	render_sigset_t(m, "SigBlk:\t", &blocked);
	render_sigset_t(m, "SigIgn:\t", &ignored);
	render_sigset_t(m, "SigCgt:\t", &caught);
}

static void task_cap(struct seq_file *m, struct task_struct *p)
{
	const struct cred *cred = get_task_cred(p);

	render_cap_t(m, "CapInh:\t", &cred->cap_inheritable);
	render_cap_t(m, "CapPrm:\t", &cred->cap_permitted);
	render_cap_t(m, "CapEff:\t", &cred->cap_effective);
	render_cap_t(m, "CapBnd:\t", &cred->cap_bset);
	render_cap_t(m, "CapAmb:\t", &cred->cap_ambient);
	put_cred(cred);
}

static void task_seccomp(struct seq_file *m, struct task_struct *p)
{
	seq_printf(m, "NoNewPrivs:\t%d", task_no_new_privs(p) ? 1 : 0);
	/* No seccomp filtering exists: every task is in mode 0. */
	seq_printf(m, "\nSeccomp:\t%d", 0);
	/* This processor family answers the store-bypass query with -EINVAL. */
	seq_puts(m, "\nSpeculation_Store_Bypass:\tunknown\n");
}

extern "C" int proc_pid_status(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			       struct task_struct *task)
{
	struct mm_struct *mm = get_task_mm(task);

	seq_puts(m, "Name:\t");
	proc_task_name(m, task, true);
	seq_putc(m, '\n');

	task_state(m, ns, pid, task);
	if (mm) {
		task_mem(m, mm);
		seq_printf(m, "CoreDumping:\t%d\n", mm->core_state ? 1 : 0);
		mmput(mm);
	}
	task_sig(m, task);
	task_cap(m, task);
	task_seccomp(m, task);
	seq_printf(m, "Cpus_allowed:\t%*pb\n", cpumask_pr_args(&task->cpus_allowed));
	seq_printf(m, "Cpus_allowed_list:\t%*pbl\n", cpumask_pr_args(&task->cpus_allowed));
	seq_printf(m, "voluntary_ctxt_switches:\t%lu\nnonvoluntary_ctxt_switches:\t%lu\n",
		   task->nvcsw, task->nivcsw);
	return 0;
}

static int do_task_stat(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			struct task_struct *task, int whole)
{
	unsigned long vsize = 0, eip = 0, esp = 0, wchan = 0, rsslim = 0, flags;
	unsigned long min_flt = 0, maj_flt = 0, cmin_flt = 0, cmaj_flt = 0;
	u64 cutime = 0, cstime = 0, utime = 0, stime = 0, gtime = 0, cgtime = 0;
	int priority, nice, tty_pgrp = -1, tty_nr = 0, num_threads = 0;
	sigset_t sigign, sigcatch;
	char state;
	pid_t ppid = 0, pgid = -1, sid = -1;
	struct mm_struct *mm;
	unsigned long long start_time;
	bool permitted;

	state = *get_task_state(task);
	permitted = ptrace_may_access(task, PTRACE_MODE_READ_FSCREDS | PTRACE_MODE_NOAUDIT);
	mm = get_task_mm(task);
	if (mm)
		vsize = task_vsize(mm);
	/* The saved user registers of an exiting task are not kept apart yet: eip, esp 0. */

	sigemptyset(&sigign);
	sigemptyset(&sigcatch);

	if (task_sighand_lock(task, &flags)) {
		struct signal_struct *sig = task->signal;

		num_threads = get_nr_threads(task);
		collect_sigign_sigcatch(task, &sigign, &sigcatch);
		cmin_flt = sig->cmin_flt;
		cmaj_flt = sig->cmaj_flt;
		cutime = sig->cutime;
		cstime = sig->cstime;
		cgtime = sig->cgtime;
		rsslim = READ_ONCE(sig->rlim[RLIMIT_RSS].rlim_cur);
		if (whole) {
			struct task_struct *t;

			min_flt = sig->min_flt;
			maj_flt = sig->maj_flt;
			gtime = sig->gtime;
			for_each_thread(task, t) {
				min_flt += t->min_flt;
				maj_flt += t->maj_flt;
				gtime += t->gtime;
			}
			thread_group_cputime_adjusted(task, &utime, &stime);
		}
		sid = pid_nr_ns(task_group_pid(task, PIDTYPE_SID), ns);
		ppid = __task_pid_nr_ns(task->real_parent, PIDTYPE_TGID, ns);
		pgid = pid_nr_ns(task_group_pid(task, PIDTYPE_PGID), ns);
		unlock_task_sighand(task, &flags);
	}

	if (!whole) {
		min_flt = task->min_flt;
		maj_flt = task->maj_flt;
		task_cputime_adjusted(task, &utime, &stime);
		gtime = task->gtime;
	}

	priority = task->prio - MAX_RT_PRIO;
	nice = task->static_prio - DEFAULT_PRIO;
	start_time = nsec_to_clock_t(task->real_start_time);

	seq_printf(m, "%d (", pid_nr_ns(pid, ns));
	proc_task_name(m, task, false);
	seq_printf(m, ") %c", state);
	seq_printf(m, " %d %d %d %d %d", ppid, pgid, sid, tty_nr, tty_pgrp);
	seq_printf(m, " %u %lu %lu %lu %lu", task->flags, min_flt, cmin_flt, maj_flt, cmaj_flt);
	seq_printf(m, " %llu %llu %lld %lld", nsec_to_clock_t(utime), nsec_to_clock_t(stime),
		   (long long)nsec_to_clock_t(cutime), (long long)nsec_to_clock_t(cstime));
	seq_printf(m, " %d %d %d 0 %llu %lu", priority, nice, num_threads, start_time, vsize);
	if (mm)
		seq_printf(m, " %lu", get_mm_rss(mm));
	else
		seq_puts(m, " 0");
	seq_printf(m, " %lu", rsslim);
	if (mm) {
		seq_printf(m, " %lu %lu %lu", permitted ? mm->start_code : 1,
			   permitted ? mm->end_code : 1, permitted ? mm->start_stack : 0);
	} else {
		seq_puts(m, " 0 0 0");
	}
	seq_printf(m, " %lu %lu", esp, eip);
	/* Only signals 1 to 31 fit the old fields. */
	seq_printf(m, " %lu %lu %lu %lu", task->pending.signal.sig[0] & 0x7fffffffUL,
		   task->blocked.sig[0] & 0x7fffffffUL, sigign.sig[0] & 0x7fffffffUL,
		   sigcatch.sig[0] & 0x7fffffffUL);
	/* No wait-channel lookup exists, so the flag field is always 0. */
	seq_puts(m, wchan ? " 1" : " 0");
	seq_printf(m, " 0 0 %d %d %u %u", task->exit_signal, (int)task_cpu(task),
		   task->rt_priority, task->policy);
	/* No block-I/O delay accounting: its field is 0. */
	seq_printf(m, " %llu %llu %lld", 0ULL, nsec_to_clock_t(gtime),
		   (long long)nsec_to_clock_t(cgtime));
	if (mm && permitted) {
		seq_printf(m, " %lu %lu %lu %lu %lu %lu %lu", mm->start_data, mm->end_data,
			   mm->start_brk, mm->arg_start, mm->arg_end, mm->env_start, mm->env_end);
	} else {
		seq_puts(m, " 0 0 0 0 0 0 0");
	}
	if (permitted)
		seq_printf(m, " %d", task->exit_code);
	else
		seq_puts(m, " 0");
	seq_putc(m, '\n');
	if (mm)
		mmput(mm);
	return 0;
}

extern "C" int proc_tid_stat(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			     struct task_struct *task)
{
	return do_task_stat(m, ns, pid, task, 0);
}

extern "C" int proc_tgid_stat(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			      struct task_struct *task)
{
	return do_task_stat(m, ns, pid, task, 1);
}

extern "C" int proc_pid_statm(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			      struct task_struct *task)
{
	unsigned long size = 0, resident = 0, shared = 0, text = 0, data = 0;
	struct mm_struct *mm = get_task_mm(task);

	if (mm) {
		size = task_statm(mm, &shared, &text, &data, &resident);
		mmput(mm);
	}
	seq_printf(m, "%lu %lu %lu %lu 0 %lu 0\n", size, resident, shared, text, data);
	return 0;
}

/*
 * The child at position pos of the inode's thread, with a reference; from
 * the previously shown child its next sibling when that child is still
 * this thread's, else a walk from the first.
 */
static struct pid *get_children_pid(const struct inode *inode, struct pid *pid_prev, loff_t pos)
{
	struct task_struct *start, *task;
	struct pid *pid = nullptr;

	read_lock(&tasklist_lock);
	start = pid_task(proc_pid(inode), PIDTYPE_PID);
	if (!start)
		goto out;
	if (pid_prev) {
		task = pid_task(pid_prev, PIDTYPE_PID);
		if (task && task->real_parent == start && !list_empty(&task->sibling)) {
			if (list_is_last(&task->sibling, &start->children))
				goto out;
			task = list_first_entry(&task->sibling, struct task_struct, sibling);
			pid = get_pid(task->thread_pid);
			goto out;
		}
	}
	list_for_each_entry (task, &start->children, sibling) {
		if (pos-- == 0) {
			pid = get_pid(task->thread_pid);
			break;
		}
	}
out:
	read_unlock(&tasklist_lock);
	return pid;
}

static int children_seq_show(struct seq_file *seq, void *v)
{
	const struct inode *inode = file_inode(seq->file);

	seq_printf(seq, "%d ",
		   pid_nr_ns((struct pid *)v, (struct pid_namespace *)inode->i_sb->s_fs_info));
	return 0;
}

static void *children_seq_start(struct seq_file *seq, loff_t *pos)
{
	return get_children_pid(file_inode(seq->file), nullptr, *pos);
}

static void *children_seq_next(struct seq_file *seq, void *v, loff_t *pos)
{
	struct pid *pid = get_children_pid(file_inode(seq->file), (struct pid *)v, *pos + 1);

	put_pid((struct pid *)v);
	++*pos;
	return pid;
}

static void children_seq_stop(struct seq_file *seq, void *v)
{
	put_pid((struct pid *)v);
}

static const struct seq_operations children_seq_ops = {
	.start = children_seq_start,
	.stop = children_seq_stop,
	.next = children_seq_next,
	.show = children_seq_show,
};

static int children_seq_open(struct inode *inode, struct file *file)
{
	return seq_open(file, &children_seq_ops);
}

const struct file_operations proc_tid_children_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = children_seq_open,
	.release = seq_release,
};
