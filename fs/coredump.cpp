// SPDX-License-Identifier: GPL-2.0
/*
 * Core dumps: stopping the other threads of the dumping process, naming
 * the dump from the "core_pattern" template, opening the file (or the
 * pipe of a helper program), the checks a file must pass, the loader's
 * writer with its output helpers, and the exit status's core bit.
 */
#include <norva/argv_split.h>
#include <norva/binfmts.h>
#include <norva/coredump.h>
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fdtable.h>
#include <norva/file.h>
#include <norva/freezer.h>
#include <norva/fs.h>
#include <norva/fs_struct.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/printk.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/signal.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/syscalls.h>
#include <norva/sysctl.h>
#include <norva/time.h>
#include <norva/timekeeping.h>
#include <norva/umh.h>
#include <norva/utsname.h>
#include <uapi/norva/fcntl.h>
#include <uapi/norva/resource.h>
#include <asm/switch_to.h>

#include "coredump_name.h"

extern "C" {
char core_pattern[CORENAME_MAX_SIZE] = "core";
int core_uses_pid;
unsigned int core_pipe_limit;
}

namespace {

/* The dumping process's ID as the warnings name it. */
pid_t current_tgid_vnr(void)
{
	return __task_pid_nr_ns(current, PIDTYPE_TGID, NULL);
}

/* Pipe dumps in progress, for core_pipe_limit. */
atomic_t core_dump_count = ATOMIC_INIT(0);

/* Kills process start for the dump: SIGKILL to each other thread with memory. */
int zap_process(struct task_struct *start, int exit_code, int flags) __requires(start->sighand->siglock)
{
	struct task_struct *t;
	int nr = 0;

	start->signal->flags = SIGNAL_GROUP_COREDUMP | flags;
	start->signal->group_exit_code = exit_code;
	start->signal->group_stop_count = 0;
	for_each_thread(start, t) {
		t->jobctl &= ~JOBCTL_PENDING_MASK;
		if (t != current && t->mm) {
			sigaddset(&t->pending.signal, SIGKILL);
			signal_wake_up_state(t, ST_KILLABLE);
			nr++;
		}
	}
	return nr;
}

/* mmap_sem held for writing: the dump's threads are told to park; their number or -EAGAIN. */
int zap_threads(struct task_struct *tsk, struct mm_struct *mm, struct core_state *core_state, int exit_code)
{
	struct task_struct *g, *p;
	int nr = -EAGAIN;

	spin_lock_irq(&tsk->sighand->siglock);
	if (!(tsk->signal->flags & SIGNAL_GROUP_EXIT) && !tsk->signal->group_exit_task) {
		mm->core_state = core_state;
		tsk->signal->group_exit_task = tsk;
		nr = zap_process(tsk, exit_code, 0);
		clear_tsk_thread_flag(tsk, TIF_SIGPENDING);
	}
	spin_unlock_irq(&tsk->sighand->siglock);
	if (unlikely(nr < 0))
		return nr;

	tsk->flags |= PF_DUMPCORE;
	if (atomic_read(&mm->mm_users) == nr + 1)
		goto done;
	/* Processes sharing the address space without being threads of this one die too. */
	rcu_read_lock();
	for_each_process(g) {
		if (g == tsk->group_leader)
			continue;
		if (g->flags & PF_KTHREAD)
			continue;
		for_each_thread(g, p) {
			if (unlikely(!p->mm))
				continue;
			if (unlikely(p->mm == mm)) {
				spin_lock_irq(&p->sighand->siglock);
				nr += zap_process(p, exit_code, SIGNAL_GROUP_EXIT);
				spin_unlock_irq(&p->sighand->siglock);
			}
			break;
		}
	}
	rcu_read_unlock();
done:
	atomic_set(&core_state->nr_threads, nr);
	return nr;
}

int coredump_wait(int exit_code, struct core_state *core_state)
{
	struct task_struct *tsk = current;
	struct mm_struct *mm = tsk->mm;
	int core_waiters = -EBUSY;

	init_completion(&core_state->startup);
	core_state->dumper.task = tsk;
	core_state->dumper.next = NULL;

	if (down_write_killable(&mm->mmap_sem))
		return -EINTR;
	if (!mm->core_state)
		core_waiters = zap_threads(tsk, mm, core_state, exit_code);
	up_write(&mm->mmap_sem);

	if (core_waiters > 0) {
		struct core_thread *ptr;

		/* The dumper does not hold up a freeze while it waits, and freezes after. */
		freezer_do_not_count();
		wait_for_completion(&core_state->startup);
		freezer_count();
		/* Each parked thread off its CPU: its registers are in memory. */
		for (ptr = core_state->dumper.next; ptr; ptr = ptr->next)
			wait_task_inactive(ptr->task, 0);
	}
	return core_waiters;
}

void coredump_finish(struct mm_struct *mm, bool core_dumped)
{
	struct core_thread *curr, *next;
	struct task_struct *task;

	spin_lock_irq(&current->sighand->siglock);
	if (core_dumped && !__fatal_signal_pending(current))
		current->signal->group_exit_code |= 0x80;
	current->signal->group_exit_task = NULL;
	current->signal->flags = SIGNAL_GROUP_EXIT;
	spin_unlock_irq(&current->sighand->siglock);

	next = mm->core_state->dumper.next;
	while ((curr = next) != NULL) {
		next = curr->next;
		task = curr->task;
		/* The parked thread may free its entry once task is cleared. */
		smp_mb();
		curr->task = NULL;
		wake_up_process(task);
	}
	mm->core_state = NULL;
}

bool dump_interrupted(void)
{
	return signal_pending(current);
}

/* The dump file passes only as a fresh regular file of ours, linked once, writable. */
bool dump_file_acceptable(struct file *file)
{
	struct inode *inode = file_inode(file);

	if (inode->i_nlink > 1 || d_unhashed(file->f_path.dentry) || !S_ISREG(inode->i_mode))
		return false;
	if (!uid_eq(inode->i_uid, current_fsuid()) || (inode->i_mode & 0677) != 0600)
		return false;
	return (file->f_mode & FM_CAN_WRITE) != 0;
}

/* Opens the dump file: relative to the working directory, or from the first process's root. */
struct file *open_dump_file(const char *name, bool need_suid_safe)
{
	int open_flags = O_CREAT | O_RDWR | O_NOFOLLOW | O_LARGEFILE | O_EXCL;
	struct file *file;

	if (need_suid_safe) {
		struct path root;

		task_lock(&init_task);
		get_fs_root(init_task.fs, &root);
		task_unlock(&init_task);
		file = file_open_root(root.dentry, root.mnt, name, open_flags, 0600);
		path_put(&root);
		return file;
	}
	/* A stale dump (or anything of that name) goes first; errors do not matter. */
	do_unlinkat(AT_FDCWD, getname_kernel(name));
	return filp_open(name, open_flags, 0600);
}

/*
 * A helper program would read the dump from its standard input. Helpers
 * cannot be started on this system, so a pipe dump fails here.
 */
int start_dump_helper(char **helper_argv, struct coredump_params *cprm)
{
	return -ENOSYS;
}

void dump_to_pipe(struct core_name *cn, struct coredump_params *cprm, int argc)
{
	char **helper_argv;
	int dump_count, retval;

	if (cprm->limit == 1) {
		/* Only a helper's own set-up gives a core-size limit of 1: a helper crashed. */
		pr_warn("Process %d(%s) has RLIMIT_CORE set to 1\n", current_tgid_vnr(), current->comm);
		pr_warn("Aborting core\n");
		return;
	}
	cprm->limit = RLIM_INFINITY;
	dump_count = atomic_inc_return(&core_dump_count);
	if (core_pipe_limit && core_pipe_limit < (unsigned int)dump_count) {
		pr_warn("Pid %d(%s) over core_pipe_limit\n", current_tgid_vnr(), current->comm);
		pr_warn("Skipping core dump\n");
		goto out;
	}
	helper_argv = (char **)kmalloc_array(argc + 1, sizeof(*helper_argv), GFP_KERNEL);
	if (!helper_argv) {
		pr_warn("%s failed to allocate memory\n", __func__);
		goto out;
	}
	for (int i = 0; i < argc; i++)
		helper_argv[i] = cn->corename + cn->argv[i];
	helper_argv[argc] = NULL;
	retval = start_dump_helper(helper_argv, cprm);
	kfree(helper_argv);
	if (retval)
		pr_info("Core dump to |%s pipe failed\n", cn->corename);
out:
	atomic_dec(&core_dump_count);
}

void dump_to_file(struct norva_binfmt *binfmt, struct core_name *cn, struct coredump_params *cprm,
		  bool need_suid_safe, bool *core_dumped)
{
	struct files_struct *displaced;

	if (cprm->limit < binfmt->min_coredump)
		return;
	if (need_suid_safe && cn->corename[0] != '/') {
		pr_warn("Pid %d(%s) can only dump core to fully qualified path!\n", current_tgid_vnr(),
			current->comm);
		pr_warn("Skipping core dump\n");
		return;
	}
	cprm->file = open_dump_file(cn->corename, need_suid_safe);
	if (IS_ERR(cprm->file)) {
		cprm->file = NULL;
		return;
	}
	if (!dump_file_acceptable(cprm->file) || do_truncate(cprm->file->f_path.dentry, 0, 0, cprm->file))
		goto close;
	/* The writer must not see descriptors another thread could change. */
	if (unshare_files(&displaced))
		goto close;
	if (displaced)
		put_files_struct(displaced);
	if (!dump_interrupted()) {
		struct super_block *sb = file_inode(cprm->file)->i_sb;

		sb_start_write(sb);
		*core_dumped = binfmt->core_dump(cprm) != 0;
		sb_end_write(sb);
	}
close:
	filp_close(cprm->file, NULL);
	cprm->file = NULL;
}

} /* namespace */

extern "C" {

void do_coredump(const struct kernel_siginfo *siginfo)
{
	struct mm_struct *mm = current->mm;
	struct core_state core_state;
	struct norva_binfmt *binfmt;
	const struct cred *old_cred;
	bool need_suid_safe = false;
	bool core_dumped = false;
	struct core_name cn;
	struct cred *cred;
	int ispipe;
	struct coredump_params cprm = {
		.siginfo = siginfo,
		.regs = task_pt_regs(current),
		.file = NULL,
		.limit = rlimit(RLIMIT_CORE),
		.mm_flags = mm->flags,
		.written = 0,
		.pos = 0,
	};

	binfmt = mm->binfmt;
	if (!binfmt || !binfmt->core_dump)
		return;
	if (!__get_dumpable(cprm.mm_flags))
		return;
	cred = prepare_creds();
	if (!cred)
		return;
	/* A set-id program's dump belongs to root, and only at a path no user chose relative to. */
	if (__get_dumpable(cprm.mm_flags) == SUID_DUMP_ROOT) {
		cred->fsuid = GLOBAL_ROOT_UID;
		need_suid_safe = true;
	}
	if (coredump_wait(siginfo->si_signo, &core_state) < 0) {
		put_cred(cred);
		return;
	}
	old_cred = override_creds(cred);

	ispipe = format_corename(&cn, &cprm);
	if (ispipe < 0) {
		pr_warn("format_corename failed\n");
		pr_warn("Aborting core\n");
	} else if (ispipe) {
		dump_to_pipe(&cn, &cprm, ispipe);
	} else {
		dump_to_file(binfmt, &cn, &cprm, need_suid_safe, &core_dumped);
	}
	core_name_free(&cn);
	coredump_finish(mm, core_dumped);
	revert_creds(old_cred);
	put_cred(cred);
}

int dump_emit(struct coredump_params *cprm, const void *addr, int nr)
{
	struct file *file = cprm->file;
	loff_t pos = file->f_pos;
	ssize_t n;

	if (cprm->written + nr > (loff_t)cprm->limit)
		return 0;
	while (nr) {
		if (dump_interrupted())
			return 0;
		n = __kernel_write(file, addr, nr, &pos);
		if (n <= 0)
			return 0;
		file->f_pos = pos;
		cprm->written += n;
		cprm->pos += n;
		nr -= (int)n;
		addr = (const char *)addr + n;
	}
	return 1;
}
EXPORT_SYMBOL(dump_emit);

int dump_skip(struct coredump_params *cprm, size_t nr)
{
	static char zeroes[PAGE_SIZE];
	struct file *file = cprm->file;

	if (file->f_op->llseek && file->f_op->llseek != no_llseek) {
		if (dump_interrupted() || file->f_op->llseek(file, nr, SEEK_CUR) < 0)
			return 0;
		cprm->pos += nr;
		return 1;
	}
	while (nr > PAGE_SIZE) {
		if (!dump_emit(cprm, zeroes, PAGE_SIZE))
			return 0;
		nr -= PAGE_SIZE;
	}
	return dump_emit(cprm, zeroes, (int)nr);
}
EXPORT_SYMBOL(dump_skip);

int dump_align(struct coredump_params *cprm, int align)
{
	unsigned int mod = (unsigned int)cprm->pos & (align - 1);

	if (align & (align - 1))
		return 0;
	return mod ? dump_skip(cprm, align - mod) : 1;
}
EXPORT_SYMBOL(dump_align);

void dump_truncate(struct coredump_params *cprm)
{
	struct file *file = cprm->file;
	loff_t offset;

	if (file->f_op->llseek && file->f_op->llseek != no_llseek) {
		offset = file->f_op->llseek(file, 0, SEEK_CUR);
		if (i_size_read(file->f_mapping->host) < offset)
			do_truncate(file->f_path.dentry, offset, 0, file);
	}
}
EXPORT_SYMBOL(dump_truncate);

} /* extern "C" */

namespace {

int zero_int;
int two_int = 2;

struct ctl_table coredump_sysctls[] = {
	{
		.procname = "core_uses_pid",
		.data = &core_uses_pid,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "core_pattern",
		.data = core_pattern,
		.maxlen = CORENAME_MAX_SIZE,
		.mode = 0644,
		.proc_handler = proc_dostring,
	},
	{
		.procname = "core_pipe_limit",
		.data = &core_pipe_limit,
		.maxlen = sizeof(unsigned int),
		.mode = 0644,
		.proc_handler = proc_dointvec,
	},
	{
		.procname = "suid_dumpable",
		.data = &suid_dumpable,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero_int,
		.extra2 = &two_int,
	},
	{}
};

} /* namespace */

static int __init init_coredump_sysctls(void)
{
	register_sysctl("kernel", coredump_sysctls);
	return 0;
}
fs_initcall(init_coredump_sysctls);
