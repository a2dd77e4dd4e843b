/* SPDX-License-Identifier: GPL-2.0 */
/*
 * A task's root directory, working directory and file-creation mask.
 * Tasks cloned with the sharing flag share one fs_struct; others get a
 * copy at fork. Writers of root and pwd hold lock and bump seq, so that
 * lock-free readers under RCU can retry.
 */
#ifndef _NORVA_FS_STRUCT_H
#define _NORVA_FS_STRUCT_H

#include <norva/compiler.h>
#include <norva/path.h>
#include <norva/seqlock.h>
#include <norva/spinlock_types.h>

struct task_struct;
struct kmem_cache;

struct fs_struct {
	int users;         /* tasks that point here */
	spinlock_t lock;   /* guards users, in_exec, root and pwd against writers */
	seqcount_t seq;    /* odd while root or pwd changes */
	int umask;         /* bits removed from the mode of new files */
	int in_exec;       /* a program is being executed: no new sharers */
	struct path root __guarded_by(lock);
	struct path pwd __guarded_by(lock);
};

/* The initial task's structure, shared by the tasks cloned from it. */
extern struct fs_struct init_fs;
/* The "fs_cache" object cache; created by the process code at start-up. */
extern struct kmem_cache *fs_cachep;

__BEGIN_DECLS
int current_umask(void);
void set_fs_root(struct fs_struct *fs, const struct path *path);
void set_fs_pwd(struct fs_struct *fs, const struct path *path);
void chroot_fs_refs(const struct path *old_root, const struct path *new_root);
struct fs_struct *copy_fs_struct(struct fs_struct *old);
void free_fs_struct(struct fs_struct *fs);
void exit_fs(struct task_struct *tsk);
int unshare_fs_struct(void);
/* The fork step: share (CLONE_FS) or copy the parent's structure. */
int copy_fs(unsigned long clone_flags, struct task_struct *tsk);

/* Readers: a referenced copy under the lock. */
void get_fs_root(struct fs_struct *fs, struct path *root);
void get_fs_pwd(struct fs_struct *fs, struct path *pwd);
/* Readers under RCU: unreferenced copies, consistent with one moment. */
void get_fs_root_rcu(struct fs_struct *fs, struct path *root);
void get_fs_root_and_pwd_rcu(struct fs_struct *fs, struct path *root, struct path *pwd);
__END_DECLS

#endif
