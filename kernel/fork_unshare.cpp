// SPDX-License-Identifier: GPL-2.0
/*
 * unshare: the calling task takes private copies of the resources it
 * shares with others (file-system context, descriptor table) and new
 * namespaces. Unsharing threads, signal handlers or the address space is
 * accepted only when there is nothing to unshare.
 */
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/fs_struct.h>
#include <norva/guard.h>
#include <norva/nsproxy.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/user_namespace.h>
#include <uapi/norva/sched.h>

namespace {

int check_unshare_flags(unsigned long unshare_flags)
{
	if (unshare_flags & ~(CLONE_THREAD | CLONE_FS | CLONE_NEWNS | CLONE_SIGHAND | CLONE_VM | CLONE_FILES |
			      CLONE_SYSVSEM | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWNET | CLONE_NEWUSER |
			      CLONE_NEWPID | CLONE_NEWCGROUP))
		return -EINVAL;
	/* Threads, handlers and the address space can only be "unshared" when nobody shares them. */
	if ((unshare_flags & (CLONE_THREAD | CLONE_SIGHAND | CLONE_VM)) && !thread_group_empty(current))
		return -EINVAL;
	if ((unshare_flags & (CLONE_SIGHAND | CLONE_VM)) && atomic_read(&current->sighand->count) > 1)
		return -EINVAL;
	if ((unshare_flags & CLONE_VM) && !current_is_single_threaded())
		return -EINVAL;
	return 0;
}

/* A copy of a shared file-system context. */
int unshare_fs(unsigned long unshare_flags, struct fs_struct **new_fsp)
{
	struct fs_struct *fs = current->fs;

	if (!(unshare_flags & CLONE_FS) || !fs || fs->users == 1)
		return 0;
	*new_fsp = copy_fs_struct(fs);
	return *new_fsp ? 0 : -ENOMEM;
}

/* A copy of a shared descriptor table. */
int unshare_fd(unsigned long unshare_flags, struct files_struct **new_fdp)
{
	struct files_struct *fd = current->files;
	int error = 0;

	if ((unshare_flags & CLONE_FILES) && fd && atomic_read(&fd->count) > 1) {
		*new_fdp = dup_fd(fd, &error);
		if (!*new_fdp)
			return error;
	}
	return 0;
}

} /* namespace */

extern "C" {

int ksys_unshare(unsigned long unshare_flags)
{
	struct fs_struct *fs, *new_fs = NULL;
	struct files_struct *fd, *new_fd = NULL;
	struct cred *new_cred = NULL;
	struct nsproxy *new_nsproxy = NULL;
	int err;

	/* What each flag implies. */
	if (unshare_flags & CLONE_NEWUSER)
		unshare_flags |= CLONE_THREAD | CLONE_FS;
	if (unshare_flags & CLONE_VM)
		unshare_flags |= CLONE_SIGHAND;
	if (unshare_flags & CLONE_SIGHAND)
		unshare_flags |= CLONE_THREAD;
	if (unshare_flags & CLONE_NEWNS)
		unshare_flags |= CLONE_FS;
	if ((unshare_flags & CLONE_NEWUSER) && !unprivileged_userns_clone && !capable(CAP_SYS_ADMIN))
		return -EPERM;

	err = check_unshare_flags(unshare_flags);
	if (err)
		return err;
	/* No System V semaphores exist, so there are no undo lists to detach. */
	err = unshare_fs(unshare_flags, &new_fs);
	if (err)
		return err;
	err = unshare_fd(unshare_flags, &new_fd);
	if (err)
		goto out_fs;
	err = unshare_userns(unshare_flags, &new_cred);
	if (err)
		goto out_fd;
	err = unshare_nsproxy_namespaces(unshare_flags, &new_nsproxy, new_cred, new_fs);
	if (err)
		goto out_cred;

	if (new_nsproxy)
		switch_task_namespaces(current, new_nsproxy);
	task_lock(current);
	if (new_fs) {
		fs = current->fs;
		nv::guard<spinlock_t> g(&fs->lock);
		current->fs = new_fs;
		/* The old context is freed below once its last user is gone. */
		new_fs = --fs->users ? NULL : fs;
	}
	if (new_fd) {
		fd = current->files;
		current->files = new_fd;
		new_fd = fd;
	}
	task_unlock(current);
	if (new_cred) {
		commit_creds(new_cred);
		new_cred = NULL;
	}

out_cred:
	if (new_cred)
		put_cred(new_cred);
out_fd:
	if (new_fd)
		put_files_struct(new_fd);
out_fs:
	if (new_fs)
		free_fs_struct(new_fs);
	return err;
}

long sys_unshare(unsigned long unshare_flags)
{
	return ksys_unshare(unshare_flags);
}

} /* extern "C" */
