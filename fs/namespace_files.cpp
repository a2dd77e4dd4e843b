// SPDX-License-Identifier: GPL-2.0
/*
 * The namespace files of mount namespaces: entering one (setns) makes its
 * root, with whatever is mounted on it, the caller's root and working
 * directory.
 */
#include <norva/capability.h>
#include <norva/dcache.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/kernel.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/nsproxy.h>
#include <norva/path.h>
#include <norva/proc_ns.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <uapi/norva/sched.h>
#include "mount.h"

static inline struct mnt_namespace *to_mnt_ns(struct ns_common *ns)
{
	return container_of(ns, struct mnt_namespace, ns);
}

static struct ns_common *mntns_get(struct task_struct *task)
{
	struct mnt_namespace *ns = nullptr;

	task_lock(task);
	if (task->nsproxy && task->nsproxy->mnt_ns) {
		ns = task->nsproxy->mnt_ns;
		atomic_inc(&ns->count);
	}
	task_unlock(task);
	return ns ? &ns->ns : nullptr;
}

static void mntns_put(struct ns_common *ns)
{
	put_mnt_ns(to_mnt_ns(ns));
}

static int mntns_install(struct nsproxy *nsproxy, struct ns_common *ns)
{
	struct fs_struct *fs = current->fs;
	struct mnt_namespace *mnt_ns = to_mnt_ns(ns), *old_mnt_ns;
	struct path root;
	int err;

	if (!ns_capable(mnt_ns->user_ns, CAP_SYS_ADMIN) || !ns_capable(current_user_ns(), CAP_SYS_CHROOT) ||
	    !ns_capable(current_user_ns(), CAP_SYS_ADMIN))
		return -EPERM;
	if (fs->users != 1)
		return -EINVAL;

	/* Proxies hold no counts on their members (only the initial namespaces are shared). */
	old_mnt_ns = nsproxy->mnt_ns;
	nsproxy->mnt_ns = mnt_ns;

	/* The root, through whatever is mounted on top of it. */
	err = vfs_path_lookup(mnt_ns->root->mnt.mnt_root, &mnt_ns->root->mnt, "/", LK_DOWN, &root);
	if (err) {
		nsproxy->mnt_ns = old_mnt_ns;
		return err;
	}
	set_fs_pwd(fs, &root);
	set_fs_root(fs, &root);
	path_put(&root);
	return 0;
}

static struct user_namespace *mntns_owner(struct ns_common *ns)
{
	return to_mnt_ns(ns)->user_ns;
}

/*
 * A bind of a mount namespace's file that is not newer than the caller's own
 * namespace could make a namespace hold itself: refused.
 */
bool mnt_ns_loop(struct dentry *dentry)
{
	if (!is_nsfs_dentry(dentry) || dentry->d_fsdata != &mntns_operations)
		return false;
	struct mnt_namespace *mnt_ns = to_mnt_ns((struct ns_common *)d_inode(dentry)->i_private);
	return current->nsproxy->mnt_ns->seq >= mnt_ns->seq;
}

extern "C" const struct proc_ns_operations mntns_operations = {
	.name = "mnt",
	.real_ns_name = nullptr,
	.type = CLONE_NEWNS,
	.get = mntns_get,
	.put = mntns_put,
	.install = mntns_install,
	.owner = mntns_owner,
	.get_parent = nullptr,
};
