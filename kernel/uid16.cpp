// SPDX-License-Identifier: GPL-2.0
/*
 * The 16-bit identity calls of old programs: 0xFFFF given means unchanged
 * (-1), and an ID above 65535 is reported as the overflow ID.
 */
#include <norva/cred.h>
#include <norva/errno.h>
#include <uapi/norva/fcntl.h>
#include <norva/sched.h>
#include <norva/syscalls.h>
#include <norva/sys.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>

extern "C" {

/* The setters get the whole argument register: only its low 16 bits are the ID. */
static inline u32 low2highuid(unsigned int uid)
{
	return (old_uid_t)uid == (old_uid_t)-1 ? (u32)-1 : (u32)(old_uid_t)uid;
}

static inline u32 low2highgid(unsigned int gid)
{
	return (old_gid_t)gid == (old_gid_t)-1 ? (u32)-1 : (u32)(old_gid_t)gid;
}

static inline old_uid_t high2lowuid(u32 uid)
{
	return (uid & ~0xFFFFu) ? (old_uid_t)overflowuid : (old_uid_t)uid;
}

static inline old_gid_t high2lowgid(u32 gid)
{
	return (gid & ~0xFFFFu) ? (old_gid_t)overflowgid : (old_gid_t)gid;
}

long sys_setuid16(unsigned int uid)
{
	return __sys_setuid(low2highuid(uid));
}

long sys_setgid16(unsigned int gid)
{
	return __sys_setgid(low2highgid(gid));
}

long sys_setreuid16(unsigned int ruid, unsigned int euid)
{
	return __sys_setreuid(low2highuid(ruid), low2highuid(euid));
}

long sys_setregid16(unsigned int rgid, unsigned int egid)
{
	return __sys_setregid(low2highgid(rgid), low2highgid(egid));
}

long sys_setresuid16(unsigned int ruid, unsigned int euid, unsigned int suid)
{
	return __sys_setresuid(low2highuid(ruid), low2highuid(euid), low2highuid(suid));
}

long sys_setresgid16(unsigned int rgid, unsigned int egid, unsigned int sgid)
{
	return __sys_setresgid(low2highgid(rgid), low2highgid(egid), low2highgid(sgid));
}

long sys_setfsuid16(unsigned int uid)
{
	return __sys_setfsuid(low2highuid(uid));
}

long sys_setfsgid16(unsigned int gid)
{
	return __sys_setfsgid(low2highgid(gid));
}

/* Stores three 16-bit IDs in order; the first fault ends it. */
static long put_three_ids16(u16 __user *a, u16 __user *b, u16 __user *c, const u16 ids[3])
{
	u16 __user *dst[3] = {a, b, c};

	for (int i = 0; i < 3; i++)
		if (copy_to_user(dst[i], &ids[i], sizeof(u16)))
			return -EFAULT;
	return 0;
}

long sys_getresuid16(old_uid_t __user *ruidp, old_uid_t __user *euidp, old_uid_t __user *suidp)
{
	const struct cred *cred = current_cred();
	struct user_namespace *ns = cred->user_ns;
	const u16 ids[3] = {high2lowuid(from_kuid_munged(ns, cred->uid)), high2lowuid(from_kuid_munged(ns, cred->euid)),
			    high2lowuid(from_kuid_munged(ns, cred->suid))};

	return put_three_ids16(ruidp, euidp, suidp, ids);
}

long sys_getresgid16(old_gid_t __user *rgidp, old_gid_t __user *egidp, old_gid_t __user *sgidp)
{
	const struct cred *cred = current_cred();
	struct user_namespace *ns = cred->user_ns;
	const u16 ids[3] = {high2lowgid(from_kgid_munged(ns, cred->gid)), high2lowgid(from_kgid_munged(ns, cred->egid)),
			    high2lowgid(from_kgid_munged(ns, cred->sgid))};

	return put_three_ids16(rgidp, egidp, sgidp, ids);
}

long sys_getuid16(void)
{
	return high2lowuid(from_kuid_munged(current_user_ns(), current_uid()));
}

long sys_geteuid16(void)
{
	return high2lowuid(from_kuid_munged(current_user_ns(), current_euid()));
}

long sys_getgid16(void)
{
	return high2lowgid(from_kgid_munged(current_user_ns(), current_gid()));
}

long sys_getegid16(void)
{
	return high2lowgid(from_kgid_munged(current_user_ns(), current_egid()));
}

long sys_getgroups16(int gidsetsize, old_gid_t __user *grouplist)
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
		old_gid_t gid = high2lowgid(from_kgid_munged(cred->user_ns, gi->gid[i]));

		if (copy_to_user(grouplist + i, &gid, sizeof(gid)))
			return -EFAULT;
	}
	return gi->ngroups;
}

long sys_setgroups16(int gidsetsize, old_gid_t __user *grouplist)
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
		old_gid_t gid;
		kgid_t kgid;

		if (copy_from_user(&gid, grouplist + i, sizeof(gid))) {
			put_group_info(group_info);
			return -EFAULT;
		}
		/* 0xFFFF becomes -1, which maps to no group. */
		kgid = make_kgid(ns, low2highgid(gid));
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

long sys_chown16(const char __user *filename, unsigned int user, unsigned int group)
{
	return do_fchownat(AT_FDCWD, filename, low2highuid(user), low2highgid(group), 0);
}

long sys_lchown16(const char __user *filename, unsigned int user, unsigned int group)
{
	return do_fchownat(AT_FDCWD, filename, low2highuid(user), low2highgid(group), AT_SYMLINK_NOFOLLOW);
}

long sys_fchown16(unsigned int fd, unsigned int user, unsigned int group)
{
	return ksys_fchown(fd, low2highuid(user), low2highgid(group));
}

} /* extern "C" */
