// SPDX-License-Identifier: GPL-2.0
/*
 * /proc/PID/loginuid and sessionid: a task's login identity, read by
 * anyone in the reader's user namespace; only the task itself sets its
 * own login user ID, in one write at position 0.
 */
#include <norva/audit.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/kstrtox.h>
#include <norva/libfs.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/sprintf.h>
#include <norva/user_namespace.h>

#include "pid_entry.h"

/* Room for a decimal u32. */
#define ID_TEXT_LEN 11

static ssize_t read_u32_text(char __user *buf, size_t count, loff_t *ppos, u32 value)
{
	char text[ID_TEXT_LEN];
	int len = scnprintf(text, sizeof(text), "%u", value);

	return simple_read_from_buffer(buf, count, ppos, text, (size_t)len);
}

static ssize_t proc_loginuid_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct task_struct *task = get_proc_task(file_inode(file));
	uid_t uid;

	if (!task)
		return -ESRCH;
	uid = from_kuid(file->f_cred->user_ns, audit_get_loginuid(task));
	put_task_struct(task);
	return read_u32_text(buf, count, ppos, uid);
}

static ssize_t proc_loginuid_write(struct file *file, const char __user *buf, size_t count,
				   loff_t *ppos)
{
	struct inode *inode = file_inode(file);
	unsigned int loginuid;
	kuid_t kloginuid;
	bool self;
	int rv;

	/* Kernel threads have no login; a task sets only its own. */
	if (current->flags & PF_KTHREAD)
		return -EPERM;
	rcu_read_lock();
	self = current == pid_task(proc_pid(inode), PIDTYPE_PID);
	rcu_read_unlock();
	if (!self)
		return -EPERM;
	if (*ppos != 0)
		return -EINVAL;
	rv = kstrtouint_from_user(buf, count, 10, &loginuid);
	if (rv < 0)
		return rv;
	if (loginuid == (unsigned int)-1) {
		kloginuid = INVALID_UID;
	} else {
		kloginuid = make_kuid(file->f_cred->user_ns, loginuid);
		if (!uid_valid(kloginuid))
			return -EINVAL;
	}
	rv = audit_set_loginuid(kloginuid);
	if (rv < 0)
		return rv;
	return (ssize_t)count;
}

static ssize_t proc_sessionid_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct task_struct *task = get_proc_task(file_inode(file));
	unsigned int sessionid;

	if (!task)
		return -ESRCH;
	sessionid = audit_get_sessionid(task);
	put_task_struct(task);
	return read_u32_text(buf, count, ppos, sessionid);
}

extern "C" {

const struct file_operations proc_loginuid_operations = {
	.llseek = generic_file_llseek,
	.read = proc_loginuid_read,
	.write = proc_loginuid_write,
};

const struct file_operations proc_sessionid_operations = {
	.llseek = generic_file_llseek,
	.read = proc_sessionid_read,
};

} /* extern "C" */
