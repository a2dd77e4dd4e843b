// SPDX-License-Identifier: GPL-2.0
/*
 * The capability module: whether credentials hold a capability in a user
 * namespace, what tracing and scheduling another task requires, how the
 * sets change with capset, set*id calls, the capability prctl options and
 * exec. It registers first, so its answer comes before every other
 * module's. It changes only credential copies its callers prepared (or, in
 * prctl, copies it prepares and commits itself).
 */
#include <norva/binfmts.h>
#include <norva/bug.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/nsm_hooks.h>
#include <norva/printk.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/security.h>
#include <norva/user_namespace.h>

#include "commoncap.h"

extern "C" {

/* securebits bits (each odd bit locks the one below it). */
#define SECURE_NOROOT 0
#define SECURE_NO_SETUID_FIXUP 2
#define SECURE_KEEP_CAPS 4
#define SECURE_NO_CAP_AMBIENT_RAISE 6
#define SECURE_ALL_BITS 0xffU
#define SECURE_ALL_LOCKS 0xaaU

/* prctl options this module answers. */
#define PR_GET_KEEPCAPS 7
#define PR_SET_KEEPCAPS 8
#define PR_CAPBSET_READ 23
#define PR_CAPBSET_DROP 24
#define PR_GET_SECUREBITS 27
#define PR_SET_SECUREBITS 28
#define PR_CAP_AMBIENT 47
#define PR_CAP_AMBIENT_IS_SET 1
#define PR_CAP_AMBIENT_RAISE 2
#define PR_CAP_AMBIENT_LOWER 3
#define PR_CAP_AMBIENT_CLEAR_ALL 4

static bool secure(const struct cred *cred, int bit)
{
	return cred->securebits & (1U << bit);
}

int cap_capable(const struct cred *cred, struct user_namespace *targ_ns, int cap, unsigned int opts)
{
	struct user_namespace *ns = targ_ns;

	for (;;) {
		if (ns == cred->user_ns)
			return cap_raised(cred->cap_effective, cap) ? 0 : -EPERM;
		/* A namespace not below the credentials' holds nothing for them. */
		if (ns->level <= cred->user_ns->level)
			return -EPERM;
		/* The owner of a child namespace holds every capability in it. */
		if (ns->parent == cred->user_ns && uid_eq(ns->owner, cred->euid))
			return 0;
		ns = ns->parent;
	}
}

int cap_settime(const struct timespec64 *ts, const struct timezone *tz)
{
	return capable(CAP_SYS_TIME) ? 0 : -EPERM;
}

int cap_ptrace_access_check(struct task_struct *child, unsigned int mode)
{
	const struct cred *cred = current_cred();
	const struct cred *child_cred;
	const kernel_cap_t *caller_caps = (mode & PTRACE_MODE_FSCREDS) ? &cred->cap_effective : &cred->cap_permitted;
	int ret = 0;

	rcu_read_lock();
	child_cred = __task_cred(child);
	if (cred->user_ns == child_cred->user_ns && cap_issubset(child_cred->cap_permitted, *caller_caps))
		goto out;
	if (ns_capable(child_cred->user_ns, CAP_SYS_PTRACE))
		goto out;
	ret = -EPERM;
out:
	rcu_read_unlock();
	return ret;
}

int cap_ptrace_traceme(struct task_struct *parent)
{
	const struct cred *cred = current_cred();
	const struct cred *child_cred = cred;
	const struct cred *parent_cred;
	int ret = 0;

	rcu_read_lock();
	parent_cred = __task_cred(parent);
	if (parent_cred->user_ns == child_cred->user_ns &&
	    cap_issubset(child_cred->cap_permitted, parent_cred->cap_permitted))
		goto out;
	if (has_ns_capability(parent, child_cred->user_ns, CAP_SYS_PTRACE))
		goto out;
	ret = -EPERM;
out:
	rcu_read_unlock();
	return ret;
}

int cap_capget(struct task_struct *target, kernel_cap_t *effective, kernel_cap_t *inheritable,
	       kernel_cap_t *permitted)
{
	const struct cred *cred;

	rcu_read_lock();
	cred = __task_cred(target);
	*effective = cred->cap_effective;
	*inheritable = cred->cap_inheritable;
	*permitted = cred->cap_permitted;
	rcu_read_unlock();
	return 0;
}

/* Whether the inheritable set is limited by the permitted one: unless CAP_SETPCAP in the own namespace. */
static bool cap_inh_is_capped(const struct cred *cred)
{
	return cap_capable(cred, cred->user_ns, CAP_SETPCAP, CAP_OPT_NONE) != 0;
}

int cap_capset(struct cred *new_cred, const struct cred *old, const kernel_cap_t *effective,
	       const kernel_cap_t *inheritable, const kernel_cap_t *permitted)
{
	if (cap_inh_is_capped(old) &&
	    !cap_issubset(*inheritable, cap_combine(old->cap_inheritable, old->cap_permitted)))
		return -EPERM;
	if (!cap_issubset(*inheritable, cap_combine(old->cap_inheritable, old->cap_bset)))
		return -EPERM;
	if (!cap_issubset(*permitted, old->cap_permitted))
		return -EPERM;
	if (!cap_issubset(*effective, *permitted))
		return -EPERM;

	new_cred->cap_effective = *effective;
	new_cred->cap_inheritable = *inheritable;
	new_cred->cap_permitted = *permitted;
	new_cred->cap_ambient = cap_intersect(new_cred->cap_ambient, cap_intersect(*permitted, *inheritable));
	return 0;
}

/* Root of the namespace of cred: its uid 0. */
static kuid_t ns_root_uid(const struct cred *cred)
{
	return make_kuid(cred->user_ns, 0);
}

/* The set*uid fix-up: root lost or gained in real, effective or saved ID. */
static void cap_emulate_setxuid(struct cred *new_cred, const struct cred *old)
{
	kuid_t root_uid = make_kuid(old->user_ns, 0);

	if ((uid_eq(old->uid, root_uid) || uid_eq(old->euid, root_uid) || uid_eq(old->suid, root_uid)) &&
	    !uid_eq(new_cred->uid, root_uid) && !uid_eq(new_cred->euid, root_uid) &&
	    !uid_eq(new_cred->suid, root_uid)) {
		if (!secure(old, SECURE_KEEP_CAPS)) {
			new_cred->cap_permitted = CAP_EMPTY_SET;
			new_cred->cap_effective = CAP_EMPTY_SET;
		}
		new_cred->cap_ambient = CAP_EMPTY_SET;
	}
	if (uid_eq(old->euid, root_uid) && !uid_eq(new_cred->euid, root_uid))
		new_cred->cap_effective = CAP_EMPTY_SET;
	if (!uid_eq(old->euid, root_uid) && uid_eq(new_cred->euid, root_uid))
		new_cred->cap_effective = new_cred->cap_permitted;
}

int cap_task_fix_setuid(struct cred *new_cred, const struct cred *old, int flags)
{
	kuid_t root_uid = make_kuid(old->user_ns, 0);

	switch (flags) {
	case NSM_SETID_RE:
	case NSM_SETID_ID:
	case NSM_SETID_RES:
		if (!secure(old, SECURE_NO_SETUID_FIXUP))
			cap_emulate_setxuid(new_cred, old);
		return 0;
	case NSM_SETID_FS:
		if (secure(old, SECURE_NO_SETUID_FIXUP))
			return 0;
		if (uid_eq(old->fsuid, root_uid) && !uid_eq(new_cred->fsuid, root_uid))
			new_cred->cap_effective = cap_drop_fs_set(new_cred->cap_effective);
		if (!uid_eq(old->fsuid, root_uid) && uid_eq(new_cred->fsuid, root_uid))
			new_cred->cap_effective = cap_raise_fs_set(new_cred->cap_effective, new_cred->cap_permitted);
		return 0;
	default:
		return -EINVAL;
	}
}

/* The nice rule: the target's permitted set within the caller's, or CAP_SYS_NICE in its namespace. */
static int cap_safe_nice(struct task_struct *p)
{
	bool is_subset;

	rcu_read_lock();
	is_subset = cap_issubset(__task_cred(p)->cap_permitted, current_cred()->cap_permitted);
	if (!is_subset && !ns_capable(__task_cred(p)->user_ns, CAP_SYS_NICE)) {
		rcu_read_unlock();
		return -EPERM;
	}
	rcu_read_unlock();
	return 0;
}

int cap_task_setscheduler(struct task_struct *p)
{
	return cap_safe_nice(p);
}

int cap_task_setioprio(struct task_struct *p, int ioprio)
{
	return cap_safe_nice(p);
}

int cap_task_setnice(struct task_struct *p, int nice)
{
	return cap_safe_nice(p);
}

/* Commits a changed copy of the caller's credentials. */
#define CAP_PRCTL_CHANGE(EDIT)                         \
	({                                             \
		struct cred *new_cred = prepare_creds(); \
		int __rc = -ENOMEM;                    \
		if (new_cred) {                        \
			EDIT;                          \
			__rc = commit_creds(new_cred); \
		}                                      \
		__rc;                                  \
	})

int cap_task_prctl(int option, unsigned long arg2, unsigned long arg3, unsigned long arg4, unsigned long arg5)
{
	const struct cred *old = current_cred();

	switch (option) {
	case PR_CAPBSET_READ:
		if (!cap_valid((long)arg2))
			return -EINVAL;
		return cap_raised(old->cap_bset, (int)arg2);

	case PR_CAPBSET_DROP:
		if (!ns_capable(old->user_ns, CAP_SETPCAP))
			return -EPERM;
		if (!cap_valid((long)arg2))
			return -EINVAL;
		return CAP_PRCTL_CHANGE(cap_lower(&new_cred->cap_bset, (int)arg2));

	case PR_SET_SECUREBITS:
		/* A locked bit may not change, a lock may not go, only bits 0-7 exist. */
		if ((((old->securebits & SECURE_ALL_LOCKS) >> 1) & (old->securebits ^ arg2)) ||
		    ((old->securebits & SECURE_ALL_LOCKS & ~arg2)) || (arg2 & ~(unsigned long)SECURE_ALL_BITS) ||
		    cap_capable(current_cred(), current_cred()->user_ns, CAP_SETPCAP, CAP_OPT_NONE) != 0)
			return -EPERM;
		return CAP_PRCTL_CHANGE(new_cred->securebits = (unsigned int)arg2);

	case PR_GET_SECUREBITS:
		return (int)old->securebits;

	case PR_GET_KEEPCAPS:
		return secure(old, SECURE_KEEP_CAPS);

	case PR_SET_KEEPCAPS:
		if (arg2 > 1)
			return -EINVAL;
		if (secure(old, SECURE_KEEP_CAPS + 1))
			return -EPERM;
		return CAP_PRCTL_CHANGE({
			if (arg2)
				new_cred->securebits |= 1U << SECURE_KEEP_CAPS;
			else
				new_cred->securebits &= ~(1U << SECURE_KEEP_CAPS);
		});

	case PR_CAP_AMBIENT:
		if (arg2 == PR_CAP_AMBIENT_CLEAR_ALL) {
			if (arg3 | arg4 | arg5)
				return -EINVAL;
			return CAP_PRCTL_CHANGE(new_cred->cap_ambient = CAP_EMPTY_SET);
		}
		if (((!cap_valid((long)arg3)) | arg4 | arg5))
			return -EINVAL;
		if (arg2 == PR_CAP_AMBIENT_IS_SET)
			return cap_raised(old->cap_ambient, (int)arg3);
		if (arg2 != PR_CAP_AMBIENT_RAISE && arg2 != PR_CAP_AMBIENT_LOWER)
			return -EINVAL;
		if (arg2 == PR_CAP_AMBIENT_RAISE &&
		    (!cap_raised(old->cap_permitted, (int)arg3) || !cap_raised(old->cap_inheritable, (int)arg3) ||
		     secure(old, SECURE_NO_CAP_AMBIENT_RAISE)))
			return -EPERM;
		return CAP_PRCTL_CHANGE({
			if (arg2 == PR_CAP_AMBIENT_RAISE)
				cap_raise(&new_cred->cap_ambient, (int)arg3);
			else
				cap_lower(&new_cred->cap_ambient, (int)arg3);
		});

	default:
		return -ENOSYS;
	}
}

int cap_vm_enough_memory(struct mm_struct *mm, long pages)
{
	return cap_capable(current_cred(), &init_user_ns, CAP_SYS_ADMIN, CAP_OPT_NOAUDIT) == 0;
}

int cap_mmap_addr(unsigned long addr)
{
	if (addr >= dac_mmap_min_addr)
		return 0;
	if (cap_capable(current_cred(), &init_user_ns, CAP_SYS_RAWIO, CAP_OPT_NONE))
		return -EPERM;
	current->flags |= PF_SUPERPRIV;
	return 0;
}

int cap_mmap_file(struct file *file, unsigned long reqprot, unsigned long prot, unsigned long flags)
{
	return 0;
}

/* The file's capabilities into the new permitted set: (bset & fP) | (pI & fI). */
static int bprm_caps_from_vfs_caps(const struct cpu_vfs_cap_data *caps, struct norva_binprm *bprm,
				   bool *effective, bool *has_fcap)
{
	struct cred *new_cred = bprm->cred;
	bool ret = true;

	*effective = caps->magic_etc & VFS_CAP_FLAGS_EFFECTIVE;
	*has_fcap = (caps->magic_etc & VFS_CAP_REVISION_MASK) != 0;
	for (int i = 0; i < _KERNEL_CAPABILITY_U32S; i++) {
		u32 permitted = caps->permitted.cap[i];
		u32 inheritable = caps->inheritable.cap[i];

		new_cred->cap_permitted.cap[i] = (new_cred->cap_bset.cap[i] & permitted) |
						 (new_cred->cap_inheritable.cap[i] & inheritable);
		if (permitted & ~new_cred->cap_permitted.cap[i])
			ret = false; /* a file-permitted capability that could not be granted */
	}
	/* A program that relies on its effective file capabilities would not run correctly. */
	return *effective && !ret ? -EPERM : 0;
}

static int get_file_caps(struct norva_binprm *bprm, bool *effective, bool *has_fcap)
{
	struct cpu_vfs_cap_data vcaps;
	int rc;

	bprm->cred->cap_permitted = CAP_EMPTY_SET;
	rc = bprm_read_file_caps(bprm, &vcaps);
	if (rc == -ENODATA)
		return 0;
	if (rc == 0)
		rc = bprm_caps_from_vfs_caps(&vcaps, bprm, effective, has_fcap);
	else if (rc == -EINVAL)
		pr_notice("Invalid argument reading file caps for %s\n", bprm->filename);
	if (rc)
		bprm->cred->cap_permitted = CAP_EMPTY_SET;
	return rc;
}

static bool root_privileged(const struct cred *old)
{
	return !secure(old, SECURE_NOROOT);
}

static void handle_privileged_root(struct norva_binprm *bprm, const struct cred *old, bool has_fcap,
				   bool *effective, kuid_t root_uid)
{
	static bool warned;
	struct cred *new_cred = bprm->cred;

	if (!root_privileged(old))
		return;
	/* A set-user-ID-root file with capabilities: its capabilities hold, not all of root's. */
	if (has_fcap && !uid_eq(new_cred->uid, root_uid) && uid_eq(new_cred->euid, root_uid)) {
		if (!warned) {
			warned = true;
			pr_info("warning: `%s' has both setuid-root and effective capabilities. "
				"Therefore not raising all capabilities.\n",
				bprm->filename);
		}
		return;
	}
	if (uid_eq(new_cred->euid, root_uid) || uid_eq(new_cred->uid, root_uid))
		new_cred->cap_permitted = cap_combine(old->cap_bset, old->cap_inheritable);
	if (uid_eq(new_cred->euid, root_uid))
		*effective = true;
}

/* Whether the raise is worth an audit record: capabilities beyond the ambient ones. */
static bool nonroot_raised_pE(const struct cred *new_cred, const struct cred *old, kuid_t root,
			      bool has_fcap)
{
	bool full = cap_isfull(new_cred->cap_effective);

	if (!cap_issubset(new_cred->cap_effective, new_cred->cap_ambient) &&
	    !(full && (uid_eq(new_cred->euid, root) || uid_eq(new_cred->uid, root)) && root_privileged(old)))
		return true;
	if (root_privileged(old) && !uid_eq(new_cred->uid, root) && uid_eq(new_cred->euid, root) && !full)
		return true;
	if (uid_eq(new_cred->euid, old->uid) &&
	    ((has_fcap && !cap_issubset(new_cred->cap_permitted, old->cap_permitted)) ||
	     !cap_issubset(new_cred->cap_ambient, old->cap_ambient)))
		return true;
	return false;
}

int cap_bprm_set_creds(struct norva_binprm *bprm)
{
	const struct cred *old = current_cred();
	struct cred *new_cred = bprm->cred;
	bool effective = false, has_fcap = false, is_setid;
	kuid_t root_uid;
	int ret;

	new_cred->cap_ambient = old->cap_ambient;
	if (WARN_ON(!cap_issubset(old->cap_ambient, cap_intersect(old->cap_permitted, old->cap_inheritable))))
		return -EPERM;

	ret = get_file_caps(bprm, &effective, &has_fcap);
	if (ret < 0)
		return ret;

	root_uid = ns_root_uid(new_cred);
	handle_privileged_root(bprm, old, has_fcap, &effective, root_uid);

	if (!cap_issubset(new_cred->cap_permitted, old->cap_permitted))
		bprm->per_clear |= PER_CLEAR_ON_SETID;

	is_setid = !uid_eq(new_cred->euid, old->uid) || !gid_eq(new_cred->egid, old->gid);
	if ((is_setid || !cap_issubset(new_cred->cap_permitted, old->cap_permitted)) &&
	    ((bprm->unsafe & ~NSM_UNSAFE_PTRACE) || !ptracer_capable(current, new_cred->user_ns))) {
		/* Traced by a tracer without the capabilities, or no new privileges: keep the old ones. */
		if (!ns_capable(new_cred->user_ns, CAP_SETUID) || (bprm->unsafe & NSM_UNSAFE_NO_NEW_PRIVS)) {
			new_cred->euid = new_cred->uid;
			new_cred->egid = new_cred->gid;
		}
		new_cred->cap_permitted = cap_intersect(new_cred->cap_permitted, old->cap_permitted);
	}

	new_cred->suid = new_cred->fsuid = new_cred->euid;
	new_cred->sgid = new_cred->fsgid = new_cred->egid;

	if (has_fcap || is_setid)
		new_cred->cap_ambient = CAP_EMPTY_SET;
	new_cred->cap_permitted = cap_combine(new_cred->cap_permitted, new_cred->cap_ambient);
	new_cred->cap_effective = effective ? new_cred->cap_permitted : new_cred->cap_ambient;

	if (WARN_ON(!cap_issubset(new_cred->cap_ambient,
				  cap_intersect(new_cred->cap_permitted, new_cred->cap_inheritable))))
		return -EPERM;

	/* There is no audit context until the audit code exists: nothing to log. */
	(void)nonroot_raised_pE(new_cred, old, root_uid, has_fcap);

	new_cred->securebits &= ~(1U << SECURE_KEEP_CAPS);

	bprm->cap_elevated = 0;
	if (is_setid || (!uid_eq(new_cred->uid, root_uid) &&
			 (effective || !cap_issubset(new_cred->cap_permitted, new_cred->cap_ambient))))
		bprm->cap_elevated = 1;
	return 0;
}

static struct security_hook_list capability_hooks[] __ro_after_init = {
	NSM_HOOK_INIT(capable, cap_capable),
	NSM_HOOK_INIT(settime, cap_settime),
	NSM_HOOK_INIT(ptrace_access_check, cap_ptrace_access_check),
	NSM_HOOK_INIT(ptrace_traceme, cap_ptrace_traceme),
	NSM_HOOK_INIT(capget, cap_capget),
	NSM_HOOK_INIT(capset, cap_capset),
	NSM_HOOK_INIT(bprm_set_creds, cap_bprm_set_creds),
	NSM_HOOK_INIT(mmap_addr, cap_mmap_addr),
	NSM_HOOK_INIT(mmap_file, cap_mmap_file),
	NSM_HOOK_INIT(task_fix_setuid, cap_task_fix_setuid),
	NSM_HOOK_INIT(task_prctl, cap_task_prctl),
	NSM_HOOK_INIT(task_setscheduler, cap_task_setscheduler),
	NSM_HOOK_INIT(task_setioprio, cap_task_setioprio),
	NSM_HOOK_INIT(task_setnice, cap_task_setnice),
	NSM_HOOK_INIT(vm_enough_memory, cap_vm_enough_memory),
};

void __init capability_add_hooks(void)
{
	security_add_hooks(capability_hooks, ARRAY_SIZE(capability_hooks), "capability");
}

} /* extern "C" */
