// SPDX-License-Identifier: GPL-2.0
/*
 * The files of /proc/PID/attr: the security modules' attributes of a
 * task, named like the file. Anyone allowed to inspect the task reads
 * them; only the task itself writes its own, in one write at position 0.
 */
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/libfs.h>
#include <norva/mm.h>
#include <norva/mutex.h>
#include <norva/ptrace.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/security.h>
#include <norva/slab.h>

#include "pid_entry.h"

/*
 * Records the opener's view of the target's memory (none when refused, the
 * open still succeeds): a later write must come from that address space.
 */
static int proc_pid_attr_open(struct inode *inode, struct file *file)
{
	struct mm_struct *mm = proc_mem_open(inode, PTRACE_MODE_READ_FSCREDS);

	file->private_data = IS_ERR(mm) ? nullptr : mm;
	return 0;
}

static ssize_t proc_pid_attr_read(struct file *file, char __user *buf, size_t count,
				  loff_t *ppos)
{
	struct task_struct *task = get_proc_task(file_inode(file));
	char *p = nullptr;
	ssize_t length;

	if (!task)
		return -ESRCH;
	length = security_getprocattr(task, (char *)file->f_path.dentry->d_name.name, &p);
	put_task_struct(task);
	if (length > 0)
		length = simple_read_from_buffer(buf, count, ppos, p, (size_t)length);
	kfree(p);
	return length;
}

static ssize_t proc_pid_attr_write(struct file *file, const char __user *buf, size_t count,
				   loff_t *ppos)
{
	struct inode *inode = file_inode(file);
	struct task_struct *task;
	void *page;
	int rv;

	/* Another process's attributes, or one's own from before an exec. */
	if (file->private_data != current->mm)
		return -EPERM;
	rcu_read_lock();
	task = pid_task(proc_pid(inode), PIDTYPE_PID);
	if (!task) {
		rcu_read_unlock();
		return -ESRCH;
	}
	/* Another thread of the same process. */
	if (current != task) {
		rcu_read_unlock();
		return -EACCES;
	}
	/* Not while the credentials are temporarily overridden. */
	if (current_cred() != current_real_cred()) {
		rcu_read_unlock();
		return -EBUSY;
	}
	rcu_read_unlock();

	if (count > PAGE_SIZE)
		count = PAGE_SIZE;
	if (*ppos != 0)
		return -EINVAL;
	page = memdup_user(buf, count);
	if (IS_ERR(page))
		return PTR_ERR(page);
	struct mutex *guard = &current->signal->cred_guard_mutex;

	rv = mutex_lock_interruptible(guard);
	if (rv) {
		kfree(page);
		return rv;
	}
	rv = security_setprocattr((const char *)file->f_path.dentry->d_name.name, page, count);
	mutex_unlock(guard);
	kfree(page);
	return rv;
}

const struct file_operations proc_pid_attr_operations = {
	.llseek = generic_file_llseek,
	.read = proc_pid_attr_read,
	.write = proc_pid_attr_write,
	.open = proc_pid_attr_open,
	.release = mem_release,
};
