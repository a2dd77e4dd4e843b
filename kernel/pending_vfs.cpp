// SPDX-License-Identifier: GPL-2.0
/*
 * Replaced by the real ones when the credentials, capability, namespace
 * and task-work code lands (weak: the real definitions take over). Until
 * then there is only the initial user namespace, whose IDs map to
 * themselves, no task runs task work, and no capability is granted.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/sched.h>
#include <norva/task_work.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>

extern "C" {

__weak struct user_namespace init_user_ns;

__weak int in_group_p(kgid_t grp)
{
	const struct cred *cred = current_cred();
	const struct group_info *gi = cred->group_info;

	if (gid_eq(grp, cred->fsgid))
		return 1;
	for (int i = 0; gi && i < gi->ngroups; i++)
		if (gid_eq(grp, gi->gid[i]))
			return 1;
	return 0;
}

__weak kuid_t make_kuid(struct user_namespace *from, uid_t uid) { return KUIDT_INIT(uid); }
__weak kgid_t make_kgid(struct user_namespace *from, gid_t gid) { return KGIDT_INIT(gid); }
__weak bool kuid_has_mapping(struct user_namespace *ns, kuid_t uid) { return uid_valid(uid); }
__weak void __put_user_ns(struct user_namespace *ns) {}
__weak void __put_cred(struct cred *cred) {}
__weak bool ns_capable(struct user_namespace *ns, int cap) { return false; }
__weak bool capable_wrt_inode_uidgid(const struct inode *inode, int cap) { return false; }
/* No task runs task work yet: the caller takes its fallback. */
__weak int task_work_add(struct task_struct *task, struct callback_head *twork, bool notify)
{
	return -ESRCH;
}

} /* extern "C" */
