// SPDX-License-Identifier: GPL-2.0
/*
 * The OOM files of a process: oom_score (its badness now, in thousandths
 * of memory), oom_score_adj (-1000..1000, -1000 never killed) and the
 * legacy oom_adj scale (-17..15) mapped onto it. Lowering the adjustment
 * below the process's floor takes CAP_SYS_RESOURCE.
 */
#include <norva/capability.h>
#include <norva/fs.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/oom.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/swap.h>
#include <norva/uaccess.h>

#include "pid_entry.h"

#define OOM_DISABLE (-17)
#define OOM_ADJUST_MIN (-16)
#define OOM_ADJUST_MAX 15
/* The short decimal writes look at 12 bytes at most. */
#define PROC_NUMBUF 13

extern "C" int proc_oom_score(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			      struct task_struct *task)
{
	unsigned long totalpages = totalram_pages + (unsigned long)total_swap_pages;
	unsigned long points = 0;

	points = oom_badness_per_mille(oom_badness(task, nullptr, nullptr, totalpages), totalpages);
	seq_printf(m, "%lu\n", points);
	return 0;
}

static DEFINE_MUTEX(oom_adj_mutex);

static int __set_oom_adj(struct file *file, int oom_adj, bool legacy)
{
	struct mm_struct *mm = nullptr;
	struct task_struct *task;
	int err = 0;

	task = get_proc_task(file_inode(file));
	if (!task)
		return -ESRCH;
	mutex_lock(&oom_adj_mutex);
	if (legacy) {
		if (oom_adj < task->signal->oom_score_adj && !capable(CAP_SYS_RESOURCE)) {
			err = -EACCES;
			goto err_unlock;
		}
		pr_warn_once("%s (%d): /proc/%d/oom_adj is deprecated, please use /proc/%d/oom_score_adj instead.\n",
			     current->comm, current->pid, task->pid, task->pid);
	} else if ((short)oom_adj < task->signal->oom_score_adj_min &&
		   !capable(CAP_SYS_RESOURCE)) {
		err = -EACCES;
		goto err_unlock;
	}
	/* An address space other processes share gets the same adjustment in all of them. */
	if (!task->vfork_done) {
		struct mm_struct *p_mm = get_task_mm(task);

		if (p_mm) {
			if (atomic_read(&p_mm->mm_users) > get_nr_threads(task)) {
				mm = p_mm;
				mmgrab(mm);
			}
			mmput(p_mm);
		}
	}
	task->signal->oom_score_adj = (short)oom_adj;
	if (!legacy && has_capability_noaudit(current, CAP_SYS_RESOURCE))
		task->signal->oom_score_adj_min = (short)oom_adj;
	if (mm) {
		struct task_struct *p;

		rcu_read_lock();
		for_each_process(p) {
			if (same_thread_group(task, p) || (p->flags & PF_KTHREAD) ||
			    p->tgid == 1 || p->vfork_done)
				continue;
			task_lock(p);
			if (p->mm == mm) {
				p->signal->oom_score_adj = (short)oom_adj;
				if (!legacy && has_capability_noaudit(current, CAP_SYS_RESOURCE))
					p->signal->oom_score_adj_min = (short)oom_adj;
			}
			task_unlock(p);
		}
		rcu_read_unlock();
		mmdrop(mm);
	}
err_unlock:
	mutex_unlock(&oom_adj_mutex);
	put_task_struct(task);
	return err;
}

/* Parses a short signed decimal write of at most 12 bytes. */
static int get_short_int(const char __user *buf, size_t *count, int *value)
{
	char buffer[PROC_NUMBUF] = {};

	if (*count > sizeof(buffer) - 1)
		*count = sizeof(buffer) - 1;
	if (copy_from_user(buffer, buf, *count))
		return -EFAULT;
	return kstrtoint(strim(buffer), 0, value);
}

static ssize_t oom_adj_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct task_struct *task = get_proc_task(file_inode(file));
	char buffer[PROC_NUMBUF];
	int oom_adj;
	size_t len;

	if (!task)
		return -ESRCH;
	if (task->signal->oom_score_adj == OOM_SCORE_ADJ_MAX)
		oom_adj = OOM_ADJUST_MAX;
	else
		oom_adj = (task->signal->oom_score_adj * -OOM_DISABLE) / OOM_SCORE_ADJ_MAX;
	put_task_struct(task);
	len = (size_t)snprintf(buffer, sizeof(buffer), "%d\n", oom_adj);
	return simple_read_from_buffer(buf, count, ppos, buffer, len);
}

static ssize_t oom_adj_write(struct file *file, const char __user *buf, size_t count,
			     loff_t *ppos)
{
	int oom_adj, err;

	err = get_short_int(buf, &count, &oom_adj);
	if (err)
		return err;
	if ((oom_adj < OOM_ADJUST_MIN || oom_adj > OOM_ADJUST_MAX) && oom_adj != OOM_DISABLE)
		return -EINVAL;
	/* The legacy scale maps onto the score scale; 15 is its top. */
	if (oom_adj == OOM_ADJUST_MAX)
		oom_adj = OOM_SCORE_ADJ_MAX;
	else
		oom_adj = (oom_adj * OOM_SCORE_ADJ_MAX) / -OOM_DISABLE;
	err = __set_oom_adj(file, oom_adj, true);
	return err < 0 ? err : (ssize_t)count;
}

const struct file_operations proc_oom_adj_operations = {
	.llseek = generic_file_llseek,
	.read = oom_adj_read,
	.write = oom_adj_write,
};

static ssize_t oom_score_adj_read(struct file *file, char __user *buf, size_t count,
				  loff_t *ppos)
{
	struct task_struct *task = get_proc_task(file_inode(file));
	char buffer[PROC_NUMBUF];
	short oom_score_adj;
	size_t len;

	if (!task)
		return -ESRCH;
	oom_score_adj = task->signal->oom_score_adj;
	put_task_struct(task);
	len = (size_t)snprintf(buffer, sizeof(buffer), "%hd\n", oom_score_adj);
	return simple_read_from_buffer(buf, count, ppos, buffer, len);
}

static ssize_t oom_score_adj_write(struct file *file, const char __user *buf, size_t count,
				   loff_t *ppos)
{
	int oom_score_adj, err;

	err = get_short_int(buf, &count, &oom_score_adj);
	if (err)
		return err;
	if (oom_score_adj < OOM_SCORE_ADJ_MIN || oom_score_adj > OOM_SCORE_ADJ_MAX)
		return -EINVAL;
	err = __set_oom_adj(file, oom_score_adj, false);
	return err < 0 ? err : (ssize_t)count;
}

const struct file_operations proc_oom_score_adj_operations = {
	.llseek = default_llseek,
	.read = oom_score_adj_read,
	.write = oom_score_adj_write,
};

