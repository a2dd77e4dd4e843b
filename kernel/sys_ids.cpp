// SPDX-License-Identifier: GPL-2.0
/*
 * The user and group identity calls. Every change edits a private copy of
 * the current credentials, which commit_creds installs or abort_creds
 * drops; IDs are checked for a mapping before anything is allocated.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/security.h>
#include <norva/sys.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>

extern "C" {

static inline bool id_given(u32 id)
{
	return id != (u32)-1;
}

/*
 * Moves new_cred to the user_struct of its uid. Reaching the process limit
 * of the new user only marks the task (its next exec fails); root is never
 * marked.
 */
static int set_user(struct cred *new_cred)
{
	struct user_struct *new_user = alloc_uid(new_cred->uid);

	if (!new_user)
		return -EAGAIN;
	if ((unsigned long)atomic_read(&new_user->processes) >= rlimit(RLIMIT_NPROC) && new_user != &root_user)
		current->flags |= PF_NPROC_EXCEEDED;
	else
		current->flags &= ~PF_NPROC_EXCEEDED;
	free_uid(new_cred->user);
	new_cred->user = new_user;
	return 0;
}

/* Installs new_cred after the security modules saw the user-ID change of kind flags. */
static long commit_uid_change(struct cred *new_cred, const struct cred *old, int flags)
{
	int retval = security_task_fix_setuid(new_cred, old, flags);

	if (retval < 0) {
		abort_creds(new_cred);
		return retval;
	}
	return commit_creds(new_cred);
}

static long abort_with(struct cred *new_cred, long retval)
{
	abort_creds(new_cred);
	return retval;
}

long __sys_setuid(uid_t uid)
{
	const struct cred *old = current_cred();
	kuid_t kuid = make_kuid(old->user_ns, uid);
	struct cred *new_cred;
	int retval;

	if (!uid_valid(kuid))
		return -EINVAL;
	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;

	if (ns_capable(old->user_ns, CAP_SETUID)) {
		new_cred->suid = new_cred->uid = kuid;
		if (!uid_eq(kuid, old->uid)) {
			retval = set_user(new_cred);
			if (retval < 0)
				return abort_with(new_cred, retval);
		}
	} else if (!uid_eq(kuid, old->uid) && !uid_eq(kuid, old->suid)) {
		return abort_with(new_cred, -EPERM);
	}
	new_cred->fsuid = new_cred->euid = kuid;
	return commit_uid_change(new_cred, old, NSM_SETID_ID);
}

long __sys_setgid(gid_t gid)
{
	const struct cred *old = current_cred();
	kgid_t kgid = make_kgid(old->user_ns, gid);
	struct cred *new_cred;

	if (!gid_valid(kgid))
		return -EINVAL;
	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;

	if (ns_capable(old->user_ns, CAP_SETGID))
		new_cred->gid = new_cred->egid = new_cred->sgid = new_cred->fsgid = kgid;
	else if (gid_eq(kgid, old->gid) || gid_eq(kgid, old->sgid))
		new_cred->egid = new_cred->fsgid = kgid;
	else
		return abort_with(new_cred, -EPERM);
	return commit_creds(new_cred);
}

long __sys_setreuid(uid_t ruid, uid_t euid)
{
	const struct cred *old = current_cred();
	struct user_namespace *ns = old->user_ns;
	kuid_t kruid = make_kuid(ns, ruid), keuid = make_kuid(ns, euid);
	struct cred *new_cred;
	int retval;

	if (id_given(ruid) && !uid_valid(kruid))
		return -EINVAL;
	if (id_given(euid) && !uid_valid(keuid))
		return -EINVAL;
	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;

	if (id_given(ruid)) {
		new_cred->uid = kruid;
		if (!uid_eq(old->uid, kruid) && !uid_eq(old->euid, kruid) && !ns_capable(ns, CAP_SETUID))
			return abort_with(new_cred, -EPERM);
	}
	if (id_given(euid)) {
		new_cred->euid = keuid;
		if (!uid_eq(old->uid, keuid) && !uid_eq(old->euid, keuid) && !uid_eq(old->suid, keuid) &&
		    !ns_capable(ns, CAP_SETUID))
			return abort_with(new_cred, -EPERM);
	}
	if (!uid_eq(new_cred->uid, old->uid)) {
		retval = set_user(new_cred);
		if (retval < 0)
			return abort_with(new_cred, retval);
	}
	if (id_given(ruid) || (id_given(euid) && !uid_eq(keuid, old->uid)))
		new_cred->suid = new_cred->euid;
	new_cred->fsuid = new_cred->euid;
	return commit_uid_change(new_cred, old, NSM_SETID_RE);
}

long __sys_setregid(gid_t rgid, gid_t egid)
{
	const struct cred *old = current_cred();
	struct user_namespace *ns = old->user_ns;
	kgid_t krgid = make_kgid(ns, rgid), kegid = make_kgid(ns, egid);
	struct cred *new_cred;

	if (id_given(rgid) && !gid_valid(krgid))
		return -EINVAL;
	if (id_given(egid) && !gid_valid(kegid))
		return -EINVAL;
	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;

	if (id_given(rgid)) {
		new_cred->gid = krgid;
		if (!gid_eq(old->gid, krgid) && !gid_eq(old->egid, krgid) && !ns_capable(ns, CAP_SETGID))
			return abort_with(new_cred, -EPERM);
	}
	if (id_given(egid)) {
		new_cred->egid = kegid;
		if (!gid_eq(old->gid, kegid) && !gid_eq(old->egid, kegid) && !gid_eq(old->sgid, kegid) &&
		    !ns_capable(ns, CAP_SETGID))
			return abort_with(new_cred, -EPERM);
	}
	if (id_given(rgid) || (id_given(egid) && !gid_eq(kegid, old->gid)))
		new_cred->sgid = new_cred->egid;
	new_cred->fsgid = new_cred->egid;
	return commit_creds(new_cred);
}

/* Whether id is one of the three the caller holds (the unprivileged res rule). */
static bool uid_held(const struct cred *old, kuid_t id)
{
	return uid_eq(id, old->uid) || uid_eq(id, old->euid) || uid_eq(id, old->suid);
}

static bool gid_held(const struct cred *old, kgid_t id)
{
	return gid_eq(id, old->gid) || gid_eq(id, old->egid) || gid_eq(id, old->sgid);
}

long __sys_setresuid(uid_t ruid, uid_t euid, uid_t suid)
{
	const struct cred *old = current_cred();
	struct user_namespace *ns = old->user_ns;
	kuid_t kruid = make_kuid(ns, ruid), keuid = make_kuid(ns, euid), ksuid = make_kuid(ns, suid);
	struct cred *new_cred;
	int retval;

	if ((id_given(ruid) && !uid_valid(kruid)) || (id_given(euid) && !uid_valid(keuid)) ||
	    (id_given(suid) && !uid_valid(ksuid)))
		return -EINVAL;
	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;

	if (!ns_capable(ns, CAP_SETUID)) {
		if ((id_given(ruid) && !uid_held(old, kruid)) || (id_given(euid) && !uid_held(old, keuid)) ||
		    (id_given(suid) && !uid_held(old, ksuid)))
			return abort_with(new_cred, -EPERM);
	}
	if (id_given(ruid)) {
		new_cred->uid = kruid;
		if (!uid_eq(kruid, old->uid)) {
			retval = set_user(new_cred);
			if (retval < 0)
				return abort_with(new_cred, retval);
		}
	}
	if (id_given(euid))
		new_cred->euid = keuid;
	if (id_given(suid))
		new_cred->suid = ksuid;
	new_cred->fsuid = new_cred->euid;
	return commit_uid_change(new_cred, old, NSM_SETID_RES);
}

long __sys_setresgid(gid_t rgid, gid_t egid, gid_t sgid)
{
	const struct cred *old = current_cred();
	struct user_namespace *ns = old->user_ns;
	kgid_t krgid = make_kgid(ns, rgid), kegid = make_kgid(ns, egid), ksgid = make_kgid(ns, sgid);
	struct cred *new_cred;

	if ((id_given(rgid) && !gid_valid(krgid)) || (id_given(egid) && !gid_valid(kegid)) ||
	    (id_given(sgid) && !gid_valid(ksgid)))
		return -EINVAL;
	new_cred = prepare_creds();
	if (!new_cred)
		return -ENOMEM;

	if (!ns_capable(ns, CAP_SETGID)) {
		if ((id_given(rgid) && !gid_held(old, krgid)) || (id_given(egid) && !gid_held(old, kegid)) ||
		    (id_given(sgid) && !gid_held(old, ksgid)))
			return abort_with(new_cred, -EPERM);
	}
	if (id_given(rgid))
		new_cred->gid = krgid;
	if (id_given(egid))
		new_cred->egid = kegid;
	if (id_given(sgid))
		new_cred->sgid = ksgid;
	new_cred->fsgid = new_cred->egid;
	return commit_creds(new_cred);
}

/* The result is the previous file-system ID in every case, a refusal included. */
long __sys_setfsuid(uid_t uid)
{
	const struct cred *old = current_cred();
	uid_t old_fsuid = from_kuid_munged(old->user_ns, old->fsuid);
	kuid_t kuid = make_kuid(old->user_ns, uid);
	struct cred *new_cred;

	if (!uid_valid(kuid))
		return old_fsuid;
	new_cred = prepare_creds();
	if (!new_cred)
		return old_fsuid;

	if ((uid_held(old, kuid) || uid_eq(kuid, old->fsuid) || ns_capable(old->user_ns, CAP_SETUID)) &&
	    !uid_eq(kuid, old->fsuid)) {
		new_cred->fsuid = kuid;
		if (security_task_fix_setuid(new_cred, old, NSM_SETID_FS) == 0) {
			commit_creds(new_cred);
			return old_fsuid;
		}
	}
	abort_creds(new_cred);
	return old_fsuid;
}

long __sys_setfsgid(gid_t gid)
{
	const struct cred *old = current_cred();
	gid_t old_fsgid = from_kgid_munged(old->user_ns, old->fsgid);
	kgid_t kgid = make_kgid(old->user_ns, gid);
	struct cred *new_cred;

	if (!gid_valid(kgid))
		return old_fsgid;
	new_cred = prepare_creds();
	if (!new_cred)
		return old_fsgid;

	if ((gid_held(old, kgid) || gid_eq(kgid, old->fsgid) || ns_capable(old->user_ns, CAP_SETGID)) &&
	    !gid_eq(kgid, old->fsgid)) {
		new_cred->fsgid = kgid;
		commit_creds(new_cred);
		return old_fsgid;
	}
	abort_creds(new_cred);
	return old_fsgid;
}

long sys_setuid(uid_t uid)
{
	return __sys_setuid(uid);
}

long sys_setgid(gid_t gid)
{
	return __sys_setgid(gid);
}

long sys_setreuid(uid_t ruid, uid_t euid)
{
	return __sys_setreuid(ruid, euid);
}

long sys_setregid(gid_t rgid, gid_t egid)
{
	return __sys_setregid(rgid, egid);
}

long sys_setresuid(uid_t ruid, uid_t euid, uid_t suid)
{
	return __sys_setresuid(ruid, euid, suid);
}

long sys_setresgid(gid_t rgid, gid_t egid, gid_t sgid)
{
	return __sys_setresgid(rgid, egid, sgid);
}

long sys_setfsuid(uid_t uid)
{
	return __sys_setfsuid(uid);
}

long sys_setfsgid(gid_t gid)
{
	return __sys_setfsgid(gid);
}

/*
 * Stores the real, effective and saved IDs in order, 4 or 2 bytes each (a
 * 2-byte slot gets overflow for an ID above 65535); the first fault ends it.
 */
long put_resids(void __user *r, void __user *e, void __user *s, const u32 ids[3], unsigned int width, u32 overflow)
{
	void __user *dst[3] = {r, e, s};

	for (int i = 0; i < 3; i++) {
		u16 id16 = (ids[i] & ~0xFFFFu) ? (u16)overflow : (u16)ids[i];

		if (copy_to_user(dst[i], width == 2 ? (const void *)&id16 : (const void *)&ids[i], width))
			return -EFAULT;
	}
	return 0;
}

void current_resuids(u32 ids[3])
{
	const struct cred *cred = current_cred();

	ids[0] = from_kuid_munged(cred->user_ns, cred->uid);
	ids[1] = from_kuid_munged(cred->user_ns, cred->euid);
	ids[2] = from_kuid_munged(cred->user_ns, cred->suid);
}

void current_resgids(u32 ids[3])
{
	const struct cred *cred = current_cred();

	ids[0] = from_kgid_munged(cred->user_ns, cred->gid);
	ids[1] = from_kgid_munged(cred->user_ns, cred->egid);
	ids[2] = from_kgid_munged(cred->user_ns, cred->sgid);
}

long sys_getresuid(uid_t __user *ruidp, uid_t __user *euidp, uid_t __user *suidp)
{
	u32 ids[3];

	current_resuids(ids);
	return put_resids(ruidp, euidp, suidp, ids, sizeof(uid_t), 0);
}

long sys_getresgid(gid_t __user *rgidp, gid_t __user *egidp, gid_t __user *sgidp)
{
	u32 ids[3];

	current_resgids(ids);
	return put_resids(rgidp, egidp, sgidp, ids, sizeof(gid_t), 0);
}

long sys_getuid(void)
{
	return from_kuid_munged(current_user_ns(), current_uid());
}

long sys_geteuid(void)
{
	return from_kuid_munged(current_user_ns(), current_euid());
}

long sys_getgid(void)
{
	return from_kgid_munged(current_user_ns(), current_gid());
}

long sys_getegid(void)
{
	return from_kgid_munged(current_user_ns(), current_egid());
}

/* Either width: the 16-bit slots get the overflow ID for a group above 65535. */
long getgroups_to_user(int gidsetsize, void __user *grouplist, unsigned int width)
{
	const struct cred *cred = current_cred();
	const struct group_info *gi = cred->group_info;

	if (gidsetsize < 0)
		return -EINVAL;
	if (gidsetsize == 0)
		return gi->ngroups;
	if (gi->ngroups > gidsetsize)
		return -EINVAL;
	for (int i = 0; i < gi->ngroups; i++) {
		u32 gid = from_kgid_munged(cred->user_ns, gi->gid[i]);
		u16 gid16 = (gid & ~0xFFFFu) ? (u16)overflowgid : (u16)gid;
		void __user *slot = (char __user *)grouplist + i * width;

		if (copy_to_user(slot, width == 2 ? (const void *)&gid16 : (const void *)&gid, width))
			return -EFAULT;
	}
	return gi->ngroups;
}

/* Either width: a 16-bit 0xFFFF is -1, which maps to no group. */
long setgroups_from_user(int gidsetsize, const void __user *grouplist, unsigned int width)
{
	struct user_namespace *ns = current_user_ns();
	struct group_info *group_info;
	long retval;

	if (!may_setgroups())
		return -EPERM;
	if ((unsigned int)gidsetsize > NGROUPS_MAX)
		return -EINVAL;
	group_info = groups_alloc(gidsetsize);
	if (!group_info)
		return -ENOMEM;
	for (int i = 0; i < gidsetsize; i++) {
		u32 gid = 0;
		u16 gid16 = 0;
		const void __user *slot = (const char __user *)grouplist + i * width;
		kgid_t kgid;

		if (copy_from_user(width == 2 ? (void *)&gid16 : (void *)&gid, slot, width)) {
			put_group_info(group_info);
			return -EFAULT;
		}
		if (width == 2)
			gid = gid16 == 0xFFFF ? (u32)-1 : gid16;
		kgid = make_kgid(ns, gid);
		if (!gid_valid(kgid)) {
			put_group_info(group_info);
			return -EINVAL;
		}
		group_info->gid[i] = kgid;
	}
	groups_sort(group_info);
	retval = set_current_groups(group_info);
	put_group_info(group_info);
	return retval;
}

long sys_getgroups(int gidsetsize, gid_t __user *grouplist)
{
	return getgroups_to_user(gidsetsize, grouplist, sizeof(gid_t));
}

long sys_setgroups(int gidsetsize, gid_t __user *grouplist)
{
	return setgroups_from_user(gidsetsize, grouplist, sizeof(gid_t));
}

} /* extern "C" */
