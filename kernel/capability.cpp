// SPDX-License-Identifier: GPL-2.0
/*
 * Capability checks and the capget/capset calls. Every check asks the
 * security modules (the capability module compares the sets); the checks
 * of the current task mark it as having used privilege when they grant.
 * capget and capset speak three versions of the user record: version 1
 * with one 32-bit word per set, versions 2 and 3 with two.
 */
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/fs.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include <asm/uaccess.h>

extern "C" {

int file_caps_enabled = 1;

static int __init file_caps_disable(char *str)
{
	file_caps_enabled = 0;
	return 1;
}
__setup("no_file_caps", file_caps_disable);

static void warn_legacy_capability_use(void)
{
	static bool warned;

	if (!warned) {
		warned = true;
		pr_info("capability: warning: `%s' uses 32-bit capabilities (legacy support in use)\n",
			current->comm);
	}
}

static void warn_deprecated_v2(void)
{
	static bool warned;

	if (!warned) {
		warned = true;
		pr_info("capability: warning: `%s' uses deprecated v2 capabilities in a way that may be insecure\n",
			current->comm);
	}
}

/* The number of data records of the header's version; an unknown one gets the preferred written back. */
static int cap_validate_magic(cap_user_header_t header, unsigned *tocopy)
{
	u32 version;

	if (copy_from_user(&version, &header->version, sizeof(version)))
		return -EFAULT;
	switch (version) {
	case _NORVA_CAPABILITY_VERSION_1:
		warn_legacy_capability_use();
		*tocopy = _NORVA_CAPABILITY_U32S_1;
		return 0;
	case _NORVA_CAPABILITY_VERSION_2:
		warn_deprecated_v2();
		*tocopy = _NORVA_CAPABILITY_U32S_2;
		return 0;
	case _NORVA_CAPABILITY_VERSION_3:
		*tocopy = _NORVA_CAPABILITY_U32S_3;
		return 0;
	default:
		version = _NORVA_CAPABILITY_VERSION_3;
		if (copy_to_user(&header->version, &version, sizeof(version)))
			return -EFAULT;
		return -EINVAL;
	}
}

static int cap_get_target_pid(pid_t pid, kernel_cap_t *effective, kernel_cap_t *inheritable,
			      kernel_cap_t *permitted)
{
	struct task_struct *target;
	int ret;

	if (pid && pid != current->pid) {
		rcu_read_lock();
		target = find_task_by_vpid(pid);
		ret = target ? security_capget(target, effective, inheritable, permitted) : -ESRCH;
		rcu_read_unlock();
		return ret;
	}
	return security_capget(current, effective, inheritable, permitted);
}

long sys_capget(cap_user_header_t header, cap_user_data_t dataptr)
{
	struct __user_cap_data_struct kdata[_KERNEL_CAPABILITY_U32S];
	kernel_cap_t pE, pI, pP;
	unsigned tocopy;
	pid_t pid;
	int ret;

	ret = cap_validate_magic(header, &tocopy);
	if (!dataptr || ret != 0)
		/* A probe of the version: success once the preferred one is written back. */
		return (!dataptr && ret == -EINVAL) ? 0 : ret;
	if (copy_from_user(&pid, &header->pid, sizeof(pid)))
		return -EFAULT;
	if (pid < 0)
		return -EINVAL;
	ret = cap_get_target_pid(pid, &pE, &pI, &pP);
	if (ret)
		return ret;
	for (unsigned i = 0; i < tocopy; i++) {
		kdata[i].effective = pE.cap[i];
		kdata[i].permitted = pP.cap[i];
		kdata[i].inheritable = pI.cap[i];
	}
	/* Version 1 silently drops capabilities 32 and up. */
	if (copy_to_user(dataptr, kdata, tocopy * sizeof(struct __user_cap_data_struct)))
		return -EFAULT;
	return 0;
}

long sys_capset(cap_user_header_t header, const cap_user_data_t data)
{
	struct __user_cap_data_struct kdata[_KERNEL_CAPABILITY_U32S];
	kernel_cap_t inheritable, permitted, effective;
	struct cred *new_cred;
	unsigned tocopy;
	pid_t pid;
	int ret;

	ret = cap_validate_magic(header, &tocopy);
	if (ret != 0)
		return ret;
	if (copy_from_user(&pid, &header->pid, sizeof(pid)))
		return -EFAULT;
	/* Only the caller's own sets can change. */
	if (pid != 0 && pid != current->pid)
		return -EPERM;
	if (copy_from_user(kdata, data, tocopy * sizeof(kdata[0])))
		return -EFAULT;
	for (unsigned i = 0; i < _KERNEL_CAPABILITY_U32S; i++) {
		effective.cap[i] = i < tocopy ? kdata[i].effective : 0;
		permitted.cap[i] = i < tocopy ? kdata[i].permitted : 0;
		inheritable.cap[i] = i < tocopy ? kdata[i].inheritable : 0;
	}
	effective.cap[1] &= CAP_LAST_U32_VALID_MASK;
	permitted.cap[1] &= CAP_LAST_U32_VALID_MASK;
	inheritable.cap[1] &= CAP_LAST_U32_VALID_MASK;

	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;
	ret = security_capset(new_cred, current_cred(), &effective, &inheritable, &permitted);
	if (ret < 0) {
		abort_creds(new_cred);
		return ret;
	}
	/* No audit context exists until the audit code does. */
	return commit_creds(new_cred);
}

bool has_ns_capability(struct task_struct *t, struct user_namespace *ns, int cap)
{
	int ret;

	rcu_read_lock();
	ret = security_capable(__task_cred(t), ns, cap, CAP_OPT_NONE);
	rcu_read_unlock();
	return ret == 0;
}

bool has_capability(struct task_struct *t, int cap)
{
	return has_ns_capability(t, &init_user_ns, cap);
}
EXPORT_SYMBOL(has_capability);

bool has_ns_capability_noaudit(struct task_struct *t, struct user_namespace *ns, int cap)
{
	int ret;

	rcu_read_lock();
	ret = security_capable(__task_cred(t), ns, cap, CAP_OPT_NOAUDIT);
	rcu_read_unlock();
	return ret == 0;
}

bool has_capability_noaudit(struct task_struct *t, int cap)
{
	return has_ns_capability_noaudit(t, &init_user_ns, cap);
}

static bool ns_capable_common(struct user_namespace *ns, int cap, unsigned int opts)
{
	if (unlikely((unsigned int)cap > CAP_LAST_CAP)) {
		pr_crit("capability: capable() called with invalid cap=%u\n", cap);
		BUG();
	}
	if (security_capable(current_cred(), ns, cap, opts) == 0) {
		current->flags |= PF_SUPERPRIV;
		return true;
	}
	return false;
}

bool ns_capable(struct user_namespace *ns, int cap)
{
	return ns_capable_common(ns, cap, CAP_OPT_NONE);
}
EXPORT_SYMBOL(ns_capable);

bool ns_capable_noaudit(struct user_namespace *ns, int cap)
{
	return ns_capable_common(ns, cap, CAP_OPT_NOAUDIT);
}
EXPORT_SYMBOL(ns_capable_noaudit);

/* Whether the opener of file had cap in ns (the credentials kept with the file). */
bool file_ns_capable(const struct file *file, struct user_namespace *ns, int cap)
{
	if (WARN_ON_ONCE((unsigned int)cap > CAP_LAST_CAP))
		return false;
	return security_capable(file->f_cred, ns, cap, CAP_OPT_NONE) == 0;
}
EXPORT_SYMBOL(file_ns_capable);

bool capable(int cap)
{
	return ns_capable(&init_user_ns, cap);
}
EXPORT_SYMBOL(capable);

bool ptracer_capable(struct task_struct *tsk, struct user_namespace *ns)
{
	const struct cred *cred;
	int ret = 0; /* no tracer: no restriction */

	rcu_read_lock();
	cred = (const struct cred *)READ_ONCE(tsk->ptracer_cred);
	if (cred)
		ret = security_capable(cred, ns, CAP_SYS_PTRACE, CAP_OPT_NOAUDIT);
	rcu_read_unlock();
	return ret == 0;
}

} /* extern "C" */
