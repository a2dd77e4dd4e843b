// SPDX-License-Identifier: GPL-2.0
/*
 * Temporary stand-ins for the process services the path code calls, until
 * they land (each replaced by the real one): no capability is granted, no
 * ID maps, task work cannot be queued.
 */
#include <norva/capability.h>
#include <norva/task_work.h>
#include <norva/uidgid.h>
#include <norva/user_namespace.h>
#include <norva/errno.h>

extern "C" {
struct user_namespace init_user_ns;

bool capable_wrt_inode_uidgid(const struct inode *inode, int cap) { return false; }
int task_work_add(struct task_struct *task, struct callback_head *twork, bool notify) { return -ESRCH; }
void __put_user_ns(struct user_namespace *ns) {}
bool kuid_has_mapping(struct user_namespace *ns, kuid_t uid) { return false; }
bool kgid_has_mapping(struct user_namespace *ns, kgid_t gid) { return false; }
}
