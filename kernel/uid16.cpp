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

long sys_getresuid16(old_uid_t __user *ruidp, old_uid_t __user *euidp, old_uid_t __user *suidp)
{
	u32 ids[3];

	current_resuids(ids);
	return put_resids(ruidp, euidp, suidp, ids, sizeof(old_uid_t), overflowuid);
}

long sys_getresgid16(old_gid_t __user *rgidp, old_gid_t __user *egidp, old_gid_t __user *sgidp)
{
	u32 ids[3];

	current_resgids(ids);
	return put_resids(rgidp, egidp, sgidp, ids, sizeof(old_gid_t), overflowgid);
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
	return getgroups_to_user(gidsetsize, grouplist, sizeof(old_gid_t));
}

long sys_setgroups16(int gidsetsize, old_gid_t __user *grouplist)
{
	return setgroups_from_user(gidsetsize, grouplist, sizeof(old_gid_t));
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
