// SPDX-License-Identifier: GPL-2.0
/*
 * Per-task root and working directory: setting them, copying and sharing
 * the structure at fork, dropping it at exit and moving every task off an
 * old root.
 */
#include <norva/fs_struct.h>
#include <norva/fs.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/sched/signal.h>
#include <norva/slab.h>
#include <norva/guard.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <uapi/norva/sched.h>

struct fs_struct init_fs = {
	.users = 1,
	.lock = __SPIN_LOCK_UNLOCKED(init_fs.lock),
	.seq = SEQCNT_ZERO(init_fs.seq),
	.umask = 0022,
	.in_exec = 0,
	.root = {},
	.pwd = {},
};

struct kmem_cache *fs_cachep;

extern "C" int current_umask(void)
{
	return current->fs->umask;
}
EXPORT_SYMBOL(current_umask);

/* Replace root or pwd by path; the old references are put after the lock. */
static void set_fs_path(struct fs_struct *fs, bool root, const struct path *path)
{
	struct path old;

	path_get(path);
	{
		nv::guard<spinlock_t> g(&fs->lock);
		struct path *slot = root ? &fs->root : &fs->pwd;
		old = *slot;
		write_seqcount_begin(&fs->seq);
		*slot = *path;
		write_seqcount_end(&fs->seq);
	}
	if (old.dentry)
		path_put(&old);
}

extern "C" void set_fs_root(struct fs_struct *fs, const struct path *path)
{
	set_fs_path(fs, true, path);
}

extern "C" void set_fs_pwd(struct fs_struct *fs, const struct path *path)
{
	set_fs_path(fs, false, path);
}

extern "C" void get_fs_root(struct fs_struct *fs, struct path *root)
{
	nv::guard<spinlock_t> g(&fs->lock);
	*root = fs->root;
	path_get(root);
}

extern "C" void get_fs_pwd(struct fs_struct *fs, struct path *pwd)
{
	nv::guard<spinlock_t> g(&fs->lock);
	*pwd = fs->pwd;
	path_get(pwd);
}

/* Readers under RCU take no lock: the sequence count makes the copy consistent. */
extern "C" void get_fs_root_rcu(struct fs_struct *fs, struct path *root) __no_thread_safety_analysis
{
	unsigned seq;

	do {
		seq = read_seqcount_begin(&fs->seq);
		*root = fs->root;
	} while (read_seqcount_retry(&fs->seq, seq));
}

extern "C" void get_fs_root_and_pwd_rcu(struct fs_struct *fs, struct path *root, struct path *pwd)
	__no_thread_safety_analysis
{
	unsigned seq;

	do {
		seq = read_seqcount_begin(&fs->seq);
		*root = fs->root;
		*pwd = fs->pwd;
	} while (read_seqcount_retry(&fs->seq, seq));
}

static int replace_path(struct path *p, const struct path *old, const struct path *new_path)
{
	if (likely(!path_equal(p, old)))
		return 0;
	*p = *new_path;
	return 1;
}

extern "C" void chroot_fs_refs(const struct path *old_root, const struct path *new_root)
{
	struct task_struct *g, *p;
	int count = 0;

	read_lock(&tasklist_lock);
	for_each_process(g) for_each_thread(g, p) {
		task_lock(p);
		struct fs_struct *fs = p->fs;
		if (fs) {
			int hits = 0;
			nv::guard<spinlock_t> gd(&fs->lock);
			write_seqcount_begin(&fs->seq);
			hits += replace_path(&fs->root, old_root, new_root);
			hits += replace_path(&fs->pwd, old_root, new_root);
			write_seqcount_end(&fs->seq);
			while (hits--) {
				count++;
				path_get(new_root);
			}
		}
		task_unlock(p);
	}
	read_unlock(&tasklist_lock);
	while (count--)
		path_put(old_root);
}

extern "C" void free_fs_struct(struct fs_struct *fs) __no_thread_safety_analysis
{
	/* The last user: nobody else can reach root and pwd. */
	path_put(&fs->root);
	path_put(&fs->pwd);
	kmem_cache_free(fs_cachep, fs);
}

extern "C" void exit_fs(struct task_struct *tsk)
{
	struct fs_struct *fs = tsk->fs;
	int kill;

	if (!fs)
		return;
	task_lock(tsk);
	{
		nv::guard<spinlock_t> g(&fs->lock);
		tsk->fs = nullptr;
		kill = !--fs->users;
	}
	task_unlock(tsk);
	if (kill)
		free_fs_struct(fs);
}

/* The new structure is not reachable by anyone else until it is returned. */
extern "C" struct fs_struct *copy_fs_struct(struct fs_struct *old) __no_thread_safety_analysis
{
	struct fs_struct *fs = (struct fs_struct *)kmem_cache_alloc(fs_cachep, GFP_KERNEL);

	if (!fs)
		return nullptr;
	fs->users = 1;
	fs->in_exec = 0;
	spin_lock_init(&fs->lock);
	seqcount_init(&fs->seq);
	fs->umask = old->umask;

	nv::guard<spinlock_t> g(&old->lock);
	fs->root = old->root;
	path_get(&fs->root);
	fs->pwd = old->pwd;
	path_get(&fs->pwd);
	return fs;
}

extern "C" int unshare_fs_struct(void)
{
	struct fs_struct *fs = current->fs;
	struct fs_struct *new_fs = copy_fs_struct(fs);
	int kill;

	if (!new_fs)
		return -ENOMEM;
	task_lock(current);
	{
		nv::guard<spinlock_t> g(&fs->lock);
		kill = !--fs->users;
		current->fs = new_fs;
	}
	task_unlock(current);
	if (kill)
		free_fs_struct(fs);
	return 0;
}
EXPORT_SYMBOL_GPL(unshare_fs_struct);

extern "C" int copy_fs(unsigned long clone_flags, struct task_struct *tsk)
{
	struct fs_struct *fs = current->fs;

	if (clone_flags & CLONE_FS) {
		nv::guard<spinlock_t> g(&fs->lock);
		if (fs->in_exec)
			return -EAGAIN;
		fs->users++;
		return 0;
	}
	tsk->fs = copy_fs_struct(fs);
	if (!tsk->fs)
		return -ENOMEM;
	return 0;
}
