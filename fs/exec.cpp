// SPDX-License-Identifier: GPL-2.0
/*
 * execve and execveat, and the kernel's own exec: one request is built
 * (credentials, file, new address space with the argument strings) and
 * offered to the binary-format loaders. Until a loader passes the point
 * of no return every failure leaves the caller's program running.
 */
#include <norva/binfmts.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/file.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/kasprintf.h>
#include <norva/mutex.h>
#include <norva/namei.h>
#include <norva/pid_namespace.h>
#include <norva/printk.h>
#include <norva/ptrace.h>
#include <norva/rcupdate.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/string.h>
#include "exec_internal.h"

namespace {

/* Takes cred_guard_mutex (held until install_exec_creds or free_bprm) and the new credentials. */
int prepare_bprm_creds(struct norva_binprm *bprm) __no_thread_safety_analysis /* held past return */
{
	if (mutex_lock_interruptible(&current->signal->cred_guard_mutex))
		return -ERESTARTNOINTR;

	bprm->cred = prepare_exec_creds();
	if (likely(bprm->cred))
		return 0;

	mutex_unlock(&current->signal->cred_guard_mutex);
	return -ENOMEM;
}

void free_bprm(struct norva_binprm *bprm)
	__no_thread_safety_analysis /* cred_guard_mutex is held while bprm->cred is set */
{
	if (bprm->cred) {
		mutex_unlock(&current->signal->cred_guard_mutex);
		abort_creds(bprm->cred);
	}
	if (bprm->file) {
		allow_write_access(bprm->file);
		fput(bprm->file);
	}
	if (bprm->interp != bprm->filename)
		kfree(bprm->interp);
	kfree(bprm);
}

/* Whether the security modules must treat the exec as unsafe, and marks fs in exec. */
void check_unsafe_exec(struct norva_binprm *bprm)
{
	struct task_struct *p = current, *t;
	struct fs_struct *fs = p->fs;
	int n_fs = 0;

	if (p->ptrace)
		bprm->unsafe |= NSM_UNSAFE_PTRACE;
	if (task_no_new_privs(current))
		bprm->unsafe |= NSM_UNSAFE_NO_NEW_PRIVS;

	spin_lock(&fs->lock);
	rcu_read_lock();
	for_each_thread(p, t) {
		if (t->fs == fs)
			n_fs++;
	}
	rcu_read_unlock();
	/* A sharer outside the group could change root or cwd under a set-id program. */
	if (fs->users > n_fs)
		bprm->unsafe |= NSM_UNSAFE_SHARE;
	else
		fs->in_exec = 1;
	spin_unlock(&fs->lock);
}

/* Whether descriptor fd of the caller closes at exec. */
bool fd_close_on_exec(int fd)
{
	struct fdtable *fdt;
	bool res;

	rcu_read_lock();
	fdt = files_fdtable(current->files);
	res = (unsigned int)fd < fdt->max_fds &&
	      (fdt->close_on_exec[(unsigned int)fd / BITS_PER_LONG] >>
	       ((unsigned int)fd % BITS_PER_LONG)) & 1;
	rcu_read_unlock();
	return res;
}

int __do_execve_file(int fd, struct filename *filename, struct user_arg_ptr argv,
		     struct user_arg_ptr envp, int flags, struct file *file)
{
	char *pathbuf = NULL;
	struct norva_binprm *bprm;
	struct files_struct *displaced;
	pid_t old_vpid;
	int retval;

	if (IS_ERR(filename))
		return (int)PTR_ERR(filename);

	/*
	 * A fork past the process limit is refused here rather than at fork,
	 * where a set-user-ID caller would still count as the old user.
	 */
	if ((current->flags & PF_NPROC_EXCEEDED) &&
	    (unsigned long)atomic_read(&current_user()->processes) > rlimit(RLIMIT_NPROC)) {
		retval = -EAGAIN;
		goto out_ret;
	}
	current->flags &= ~PF_NPROC_EXCEEDED;

	retval = unshare_files(&displaced);
	if (retval)
		goto out_ret;

	retval = -ENOMEM;
	bprm = (struct norva_binprm *)kzalloc(sizeof(*bprm), GFP_KERNEL);
	if (!bprm)
		goto out_files;

	retval = prepare_bprm_creds(bprm);
	if (retval)
		goto out_free;

	check_unsafe_exec(bprm);
	current->in_execve = 1;

	if (!file)
		file = do_open_execat(fd, filename, flags);
	retval = (int)PTR_ERR(file);
	if (IS_ERR(file))
		goto out_unmark;

	bprm->file = file;
	if (!filename) {
		bprm->filename = "none";
	} else if (fd == AT_FDCWD || filename->name[0] == '/') {
		bprm->filename = filename->name;
	} else {
		if (filename->name[0] == '\0')
			pathbuf = kasprintf(GFP_KERNEL, "/dev/fd/%d", fd);
		else
			pathbuf = kasprintf(GFP_KERNEL, "/dev/fd/%d/%s", fd, filename->name);
		if (!pathbuf) {
			retval = -ENOMEM;
			goto out_unmark;
		}
		/* The new program could not open this path: the descriptor closes at exec. */
		if (fd_close_on_exec(fd))
			bprm->interp_flags |= BINPRM_FLAGS_PATH_INACCESSIBLE;
		bprm->filename = pathbuf;
	}
	bprm->interp = bprm->filename;

	retval = bprm_mm_init(bprm);
	if (retval)
		goto out_unmark;

	retval = count_strings(argv, MAX_ARG_STRINGS);
	if (retval < 0)
		goto out;
	bprm->argc = retval;
	if (bprm->argc == 0)
		pr_warn_once("process '%s' launched '%s' with NULL argv: empty string added\n",
			     current->comm, bprm->filename);

	retval = count_strings(envp, MAX_ARG_STRINGS);
	if (retval < 0)
		goto out;
	bprm->envc = retval;

	retval = prepare_binprm(bprm);
	if (retval < 0)
		goto out;

	retval = copy_strings_kernel(1, &bprm->filename, bprm);
	if (retval < 0)
		goto out;

	bprm->exec = bprm->p;
	retval = copy_strings(bprm->envc, envp, bprm);
	if (retval < 0)
		goto out;

	retval = copy_strings(bprm->argc, argv, bprm);
	if (retval < 0)
		goto out;

	/* Every program sees an argv[0]. */
	if (bprm->argc == 0) {
		static const char *const empty[] = { "" };

		retval = copy_strings_kernel(1, empty, bprm);
		if (retval < 0)
			goto out;
		bprm->argc = 1;
	}

	/* The thread ID the tracer knew before a multi-threaded exec takes the leader's. */
	rcu_read_lock();
	old_vpid = task_pid_nr_ns(current, task_active_pid_ns(rcu_dereference(current->parent)));
	rcu_read_unlock();
	retval = search_binary_handler(bprm);
	if (retval < 0)
		goto out;

	/* No audit, tracepoint or process-connector service takes the event yet. */
	ptrace_event(PTRACE_EVENT_EXEC, (unsigned long)old_vpid);
	current->fs->in_exec = 0;
	current->in_execve = 0;
	free_bprm(bprm);
	kfree(pathbuf);
	if (filename)
		putname(filename);
	if (displaced)
		put_files_struct(displaced);
	return retval;

out:
	if (bprm->mm) {
		acct_arg_size(bprm, 0);
		mmput(bprm->mm);
	}

out_unmark:
	current->fs->in_exec = 0;
	current->in_execve = 0;

out_free:
	free_bprm(bprm);
	kfree(pathbuf);

out_files:
	if (displaced)
		reset_files_struct(displaced);
out_ret:
	if (filename)
		putname(filename);
	return retval;
}

} /* namespace */

extern "C" {

int bprm_change_interp(const char *interp, struct norva_binprm *bprm)
{
	/* The first change leaves filename alone; later ones free their copy. */
	if (bprm->interp != bprm->filename)
		kfree(bprm->interp);
	bprm->interp = kstrdup(interp, GFP_KERNEL);
	if (!bprm->interp)
		return -ENOMEM;
	return 0;
}

int do_execve(struct filename *filename, const char __user *const __user *__argv,
	      const char __user *const __user *__envp)
{
	struct user_arg_ptr argv = { __argv };
	struct user_arg_ptr envp = { __envp };

	return __do_execve_file(AT_FDCWD, filename, argv, envp, 0, NULL);
}

int do_execveat(int fd, struct filename *filename, const char __user *const __user *__argv,
		const char __user *const __user *__envp, int flags)
{
	struct user_arg_ptr argv = { __argv };
	struct user_arg_ptr envp = { __envp };

	return __do_execve_file(fd, filename, argv, envp, flags, NULL);
}

int do_execve_file(struct file *file, const char __user *const __user *__argv,
		   const char __user *const __user *__envp)
{
	struct user_arg_ptr argv = { __argv };
	struct user_arg_ptr envp = { __envp };

	return __do_execve_file(AT_FDCWD, NULL, argv, envp, 0, file);
}

long sys_execve(const char __user *filename, const char __user *const __user *argv,
		const char __user *const __user *envp)
{
	return do_execve(getname(filename), argv, envp);
}

long sys_execveat(int fd, const char __user *filename, const char __user *const __user *argv,
		  const char __user *const __user *envp, int flags)
{
	int lookup_flags = (flags & ATF_EMPTY_PATH) ? LK_EMPTY : 0;

	return do_execveat(fd, getname_flags(filename, lookup_flags, NULL), argv, envp, flags);
}

} /* extern "C" */
