// SPDX-License-Identifier: GPL-2.0
/*
 * Per-process directories: /proc/<tgid> and the files in it are made on
 * demand from a fixed table, a fresh inode per lookup, with the owner
 * recomputed from the task whenever the dentry is revalidated.
 */
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/libfs.h>
#include <norva/mm_types.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/ptrace.h>
#include <norva/readdir.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/sched/signal.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <norva/stat.h>
#include <norva/string.h>
#include <norva/time.h>
#include <norva/wait.h>

#include "internal.h"
#include "array.h"
#include "pid_entry.h"

/* Position after the last possible process: 258 plus the PID limit. */
#define TGID_OFFSET (FIRST_PROCESS_ENTRY + 2)

static u8 nlink_tgid;

static const struct inode_operations proc_def_inode_operations = {
	.setattr = proc_setattr,
};

extern "C" {

void task_dump_owner(struct task_struct *task, umode_t mode, kuid_t *ruid, kgid_t *rgid)
{
	const struct cred *cred;

	if (unlikely(task->flags & PF_KTHREAD)) {
		*ruid = GLOBAL_ROOT_UID;
		*rgid = GLOBAL_ROOT_GID;
		return;
	}
	rcu_read_lock();
	cred = __task_cred(task);
	*ruid = cred->euid;
	*rgid = cred->egid;
	rcu_read_unlock();
	/* Process and thread directories always show the effective IDs. */
	if (mode == (S_IFDIR | S_IRUGO | S_IXUGO))
		return;
	task_lock(task);
	if (!task->mm) {
		*ruid = GLOBAL_ROOT_UID;
		*rgid = GLOBAL_ROOT_GID;
	} else if (get_dumpable(task->mm) != SUID_DUMP_USER) {
		/* Not dumpable by its user: owned by root of the address space's namespace. */
		struct user_namespace *user_ns = task->mm->user_ns;
		kuid_t uid = make_kuid(user_ns, 0);
		kgid_t gid = make_kgid(user_ns, 0);

		*ruid = uid_valid(uid) ? uid : GLOBAL_ROOT_UID;
		*rgid = gid_valid(gid) ? gid : GLOBAL_ROOT_GID;
	}
	task_unlock(task);
}

void pid_update_inode(struct task_struct *task, struct inode *inode)
{
	task_dump_owner(task, inode->i_mode, &inode->i_uid, &inode->i_gid);
	inode->i_mode &= ~(S_ISUID | S_ISGID);
}

struct inode *proc_pid_make_inode(struct super_block *sb, struct task_struct *task, umode_t mode)
{
	struct inode *inode = new_inode(sb);
	struct proc_inode *ei;

	if (!inode)
		return nullptr;
	ei = PROC_I(inode);
	inode->i_mode = mode;
	inode->i_ino = get_next_ino();
	inode->i_mtime = inode->i_atime = inode->i_ctime = current_time(inode);
	inode->i_op = &proc_def_inode_operations;
	ei->pid = get_task_pid(task, PIDTYPE_PID);
	if (!ei->pid) {
		iput(inode);
		return nullptr;
	}
	task_dump_owner(task, 0, &inode->i_uid, &inode->i_gid);
	return inode;
}

bool has_pid_permissions(struct pid_namespace *pid, struct task_struct *task, int hide_pid_min)
{
	if (pid->hide_pid < hide_pid_min)
		return true;
	if (in_group_p(pid->pid_gid))
		return true;
	return ptrace_may_access(task, PTRACE_MODE_READ_FSCREDS);
}

int proc_pid_permission(struct inode *inode, int mask)
{
	struct pid_namespace *ns = (struct pid_namespace *)inode->i_sb->s_fs_info;
	struct task_struct *task = get_proc_task(inode);
	bool has_perms;

	if (!task)
		return -ESRCH;
	has_perms = has_pid_permissions(ns, task, HIDEPID_NO_ACCESS);
	put_task_struct(task);
	if (!has_perms)
		return ns->hide_pid == HIDEPID_INVISIBLE ? -ENOENT : -EPERM;
	return generic_permission(inode, mask);
}

int proc_setattr(struct dentry *dentry, struct iattr *attr)
{
	struct inode *inode = d_inode(dentry);
	int error;

	if (attr->ia_valid & IAV_MODE)
		return -EPERM;
	error = setattr_prepare(dentry, attr);
	if (error)
		return error;
	setattr_copy(inode, attr);
	mark_inode_dirty(inode);
	return 0;
}

int pid_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
		unsigned int query_flags)
{
	struct inode *inode = d_inode(path->dentry);
	struct pid_namespace *ns = (struct pid_namespace *)inode->i_sb->s_fs_info;
	struct task_struct *task;

	generic_fillattr(inode, stat);
	stat->uid = GLOBAL_ROOT_UID;
	stat->gid = GLOBAL_ROOT_GID;
	rcu_read_lock();
	task = pid_task(proc_pid(inode), PIDTYPE_PID);
	if (task) {
		if (!has_pid_permissions(ns, task, HIDEPID_INVISIBLE)) {
			rcu_read_unlock();
			return -ENOENT;
		}
		task_dump_owner(task, inode->i_mode, &stat->uid, &stat->gid);
	}
	rcu_read_unlock();
	return 0;
}

} /* extern "C" */

static int pid_revalidate(struct dentry *dentry, unsigned int flags)
{
	struct inode *inode;
	struct task_struct *task;

	if (flags & LK_RCU)
		return -ECHILD;
	inode = d_inode(dentry);
	task = get_proc_task(inode);
	if (!task)
		return 0;
	pid_update_inode(task, inode);
	put_task_struct(task);
	return 1;
}

extern "C" int pid_delete_dentry(const struct dentry *dentry)
{
	/* A dentry of a task that is gone is useless: drop it at its last use. */
	return !proc_pid(d_inode(dentry)) || !pid_task(proc_pid(d_inode(dentry)), PIDTYPE_PID);
}

const struct dentry_operations pid_dentry_operations = {
	.d_revalidate = pid_revalidate,
	.d_delete = pid_delete_dentry,
};

extern "C" bool proc_fill_cache(struct file *file, struct dir_context *ctx, const char *name,
				unsigned int len, instantiate_t instantiate,
				struct task_struct *task, const void *ptr)
{
	struct dentry *child, *dir = file->f_path.dentry;
	struct qstr qname = QSTR_INIT((const unsigned char *)name, len);
	struct inode *inode;
	unsigned int type = DT_UNKNOWN;
	u64 ino = 1;

	child = d_hash_and_lookup(dir, &qname);
	if (!child) {
		DECLARE_WAIT_QUEUE_HEAD(wq);

		child = d_alloc_parallel(dir, &qname, &wq);
		if (IS_ERR(child))
			goto end_instantiate;
		if (d_in_lookup(child)) {
			struct dentry *res = instantiate(child, task, ptr);

			d_lookup_done(child);
			if (unlikely(res)) {
				dput(child);
				child = res;
				if (IS_ERR(child))
					goto end_instantiate;
			}
		}
	}
	inode = d_inode(child);
	if (inode) {
		ino = inode->i_ino;
		type = inode->i_mode >> 12;
	}
	dput(child);
end_instantiate:
	return dir_emit(ctx, name, len, ino, type);
}

static struct dentry *proc_pident_instantiate(struct dentry *dentry, struct task_struct *task,
					      const void *ptr);
static struct dentry *proc_pident_lookup(struct inode *dir, struct dentry *dentry,
					 const struct pid_entry *p, const struct pid_entry *end);
static int proc_pident_readdir(struct file *file, struct dir_context *ctx,
			       const struct pid_entry *ents, unsigned int nents);

static u8 nlink_tid;

/* The listing, lookup and file table of a directory made from a row table. */
#define PIDENT_DIR(prefix, table)                                                           \
	static int prefix##_readdir(struct file *file, struct dir_context *ctx)               \
	{                                                                                     \
		return proc_pident_readdir(file, ctx, table, ARRAY_SIZE(table));              \
	}                                                                                     \
	static struct dentry *prefix##_lookup(struct inode *dir, struct dentry *dentry,      \
					      unsigned int flags)                             \
	{                                                                                     \
		return proc_pident_lookup(dir, dentry, table, table + ARRAY_SIZE(table));    \
	}                                                                                     \
	static const struct file_operations prefix##_operations = {                          \
		.llseek = generic_file_llseek,                                                \
		.read = generic_read_dir,                                                     \
		.iterate_shared = prefix##_readdir,                                           \
	}

/* The security modules' attributes, all through the one file table. */
static const struct pid_entry attr_dir_stuff[] = {
	REG("current", S_IRUGO | S_IWUGO, proc_pid_attr_operations),
	REG("prev", S_IRUGO, proc_pid_attr_operations),
	REG("exec", S_IRUGO | S_IWUGO, proc_pid_attr_operations),
	REG("fscreate", S_IRUGO | S_IWUGO, proc_pid_attr_operations),
	REG("keycreate", S_IRUGO | S_IWUGO, proc_pid_attr_operations),
	REG("sockcreate", S_IRUGO | S_IWUGO, proc_pid_attr_operations),
};

PIDENT_DIR(proc_attr_dir, attr_dir_stuff);

static const struct inode_operations proc_attr_dir_inode_operations = {
	.lookup = proc_attr_dir_lookup,
	.setattr = proc_setattr,
	.getattr = pid_getattr,
};

/*
 * Thread directories. Rows whose services do not exist yet (network,
 * mount lists, audit identities, user-namespace maps, control
 * groups, stack traces, the OOM badness score) are left out, not faked.
 */
static const struct pid_entry tid_base_stuff[] = {
	DIR("fd", S_IRUSR | S_IXUSR, proc_fd_inode_operations, proc_fd_operations),
	DIR("fdinfo", S_IRUSR | S_IXUSR, proc_fdinfo_inode_operations, proc_fdinfo_operations),
	DIR("ns", S_IRUSR | S_IXUGO, proc_ns_dir_inode_operations, proc_ns_dir_operations),
	REG("environ", S_IRUSR, proc_environ_operations),
	REG("auxv", S_IRUSR, proc_auxv_operations),
	ONE("status", S_IRUGO, proc_pid_status),
	ONE("personality", S_IRUSR, proc_pid_personality),
	ONE("limits", S_IRUGO, proc_pid_limits),
	NOD("comm", S_IFREG | S_IRUGO | S_IWUSR, &proc_tid_comm_inode_operations,
	    &proc_pid_set_comm_operations, {}),
	ONE("syscall", S_IRUSR, proc_pid_syscall),
	REG("cmdline", S_IRUGO, proc_pid_cmdline_ops),
	ONE("stat", S_IRUGO, proc_tid_stat),
	ONE("statm", S_IRUGO, proc_pid_statm),
	REG("maps", S_IRUGO, proc_pid_maps_operations),
	REG("children", S_IRUGO, proc_tid_children_operations),
	REG("mem", S_IRUSR | S_IWUSR, proc_mem_operations),
	LNK("cwd", proc_cwd_link),
	LNK("root", proc_root_link),
	LNK("exe", proc_exe_link),
	REG("mounts", S_IRUGO, proc_mounts_operations),
	REG("mountinfo", S_IRUGO, proc_mountinfo_operations),
	REG("clear_refs", S_IWUSR, proc_clear_refs_operations),
	REG("smaps", S_IRUGO, proc_pid_smaps_operations),
	REG("smaps_rollup", S_IRUGO, proc_pid_smaps_rollup_operations),
	REG("pagemap", S_IRUSR, proc_pagemap_operations),
	DIR("attr", S_IRUGO | S_IXUGO, proc_attr_dir_inode_operations, proc_attr_dir_operations),
	ONE("wchan", S_IRUGO, proc_pid_wchan),
	REG("sched", S_IRUGO | S_IWUSR, proc_pid_sched_operations),
	ONE("schedstat", S_IRUGO, proc_pid_schedstat),
	ONE("oom_score", S_IRUGO, proc_oom_score),
	REG("oom_adj", S_IRUGO | S_IWUSR, proc_oom_adj_operations),
	REG("oom_score_adj", S_IRUGO | S_IWUSR, proc_oom_score_adj_operations),
	REG("loginuid", S_IWUSR | S_IRUGO, proc_loginuid_operations),
	REG("sessionid", S_IRUGO, proc_sessionid_operations),
	ONE("io", S_IRUSR, proc_tid_io_accounting),
	REG("uid_map", S_IRUGO | S_IWUSR, proc_uid_map_operations),
	REG("gid_map", S_IRUGO | S_IWUSR, proc_gid_map_operations),
	REG("projid_map", S_IRUGO | S_IWUSR, proc_projid_map_operations),
	REG("setgroups", S_IRUGO | S_IWUSR, proc_setgroups_operations),
};

PIDENT_DIR(proc_tid_base, tid_base_stuff);

static const struct inode_operations proc_tid_base_inode_operations = {
	.lookup = proc_tid_base_lookup,
	.setattr = proc_setattr,
	.getattr = pid_getattr,
};

static struct dentry *proc_task_instantiate(struct dentry *dentry, struct task_struct *task,
					    const void *ptr)
{
	struct inode *inode = proc_pid_make_inode(dentry->d_sb, task,
						  S_IFDIR | S_IRUGO | S_IXUGO);

	if (!inode)
		return (struct dentry *)ERR_PTR(-ENOENT);
	inode->i_op = &proc_tid_base_inode_operations;
	inode->i_fop = &proc_tid_base_operations;
	inode->i_flags |= IFLAG_IMMUTABLE;
	set_nlink(inode, nlink_tid);
	pid_update_inode(task, inode);
	d_set_d_op(dentry, &pid_dentry_operations);
	return d_splice_alias(inode, dentry);
}

static struct dentry *proc_task_lookup(struct inode *dir, struct dentry *dentry,
				       unsigned int flags)
{
	struct task_struct *task, *leader = get_proc_task(dir);
	struct pid_namespace *ns = (struct pid_namespace *)dentry->d_sb->s_fs_info;
	struct dentry *result = (struct dentry *)ERR_PTR(-ENOENT);
	unsigned int tid;

	if (!leader)
		return result;
	tid = name_to_int(&dentry->d_name);
	if (tid == ~0U)
		goto out;
	rcu_read_lock();
	task = find_task_by_pid_ns(tid, ns);
	if (task && same_thread_group(leader, task))
		get_task_struct(task);
	else
		task = nullptr;
	rcu_read_unlock();
	if (!task)
		goto out;
	result = proc_task_instantiate(dentry, task, nullptr);
	put_task_struct(task);
out:
	put_task_struct(leader);
	return result;
}

/*
 * The thread to list at position 2 + f_pos: the one that did not fit last
 * time (tid, when it still belongs to the group and f_pos is not 0), else
 * the f_pos-th from the leader. With a reference, or NULL at the end.
 */
static struct task_struct *first_tid(struct pid *pid, int tid, loff_t f_pos,
				     struct pid_namespace *ns)
{
	struct task_struct *pos, *task;
	unsigned long nr = (unsigned long)f_pos;

	if (nr != f_pos)
		return nullptr;
	rcu_read_lock();
	task = pid_task(pid, PIDTYPE_PID);
	if (!task)
		goto fail;
	if (tid && nr) {
		pos = find_task_by_pid_ns(tid, ns);
		if (pos && same_thread_group(pos, task))
			goto found;
	}
	if (nr >= (unsigned long)get_nr_threads(task))
		goto fail;
	pos = nullptr;
	for_each_thread(task, pos) {
		if (!nr--)
			goto found;
	}
fail:
	pos = nullptr;
	goto out;
found:
	get_task_struct(pos);
out:
	rcu_read_unlock();
	return pos;
}

/* The thread after start in its group, with a reference; start's is dropped. */
static struct task_struct *next_tid(struct task_struct *start)
{
	struct task_struct *pos = nullptr;

	rcu_read_lock();
	if (READ_ONCE(start->thread_pid) != nullptr) {
		pos = next_thread(start);
		if (thread_group_leader(pos))
			pos = nullptr;
		else
			get_task_struct(pos);
	}
	rcu_read_unlock();
	put_task_struct(start);
	return pos;
}

static int proc_task_readdir(struct file *file, struct dir_context *ctx)
{
	struct inode *inode = file_inode(file);
	struct pid_namespace *ns = (struct pid_namespace *)inode->i_sb->s_fs_info;
	struct task_struct *task;
	int tid;

	if (!pid_task(proc_pid(inode), PIDTYPE_PID))
		return -ENOENT;
	if (!dir_emit_dots(file, ctx))
		return 0;
	/* The thread that did not fit last time; a seek to another position clears it. */
	tid = (int)(u32)file->f_version;
	file->f_version = 0;
	for (task = first_tid(proc_pid(inode), tid, ctx->pos - 2, ns); task;
	     task = next_tid(task), ctx->pos++) {
		char name[10 + 1];
		unsigned int len;

		tid = task_pid_nr_ns(task, ns);
		len = snprintf(name, sizeof(name), "%u", tid);
		if (!proc_fill_cache(file, ctx, name, len, proc_task_instantiate, task, nullptr)) {
			file->f_version = (u64)tid;
			put_task_struct(task);
			break;
		}
	}
	return 0;
}

static int proc_task_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
			     unsigned int query_flags)
{
	struct inode *inode = d_inode(path->dentry);
	struct task_struct *p = get_proc_task(inode);

	generic_fillattr(inode, stat);
	if (p) {
		stat->nlink += get_nr_threads(p);
		put_task_struct(p);
	}
	return 0;
}

static const struct inode_operations proc_task_inode_operations = {
	.lookup = proc_task_lookup,
	.permission = proc_pid_permission,
	.setattr = proc_setattr,
	.getattr = proc_task_getattr,
};

static const struct file_operations proc_task_operations = {
	.llseek = generic_file_llseek,
	.read = generic_read_dir,
	.iterate_shared = proc_task_readdir,
};

/* Process directories: the rows of the thread table plus the process's own. */
static const struct pid_entry tgid_base_stuff[] = {
	DIR("task", S_IRUGO | S_IXUGO, proc_task_inode_operations, proc_task_operations),
	DIR("fd", S_IRUSR | S_IXUSR, proc_fd_inode_operations, proc_fd_operations),
	DIR("map_files", S_IRUSR | S_IXUSR, proc_map_files_inode_operations,
	    proc_map_files_operations),
	DIR("fdinfo", S_IRUSR | S_IXUSR, proc_fdinfo_inode_operations, proc_fdinfo_operations),
	DIR("ns", S_IRUSR | S_IXUGO, proc_ns_dir_inode_operations, proc_ns_dir_operations),
	REG("environ", S_IRUSR, proc_environ_operations),
	REG("auxv", S_IRUSR, proc_auxv_operations),
	ONE("status", S_IRUGO, proc_pid_status),
	ONE("personality", S_IRUSR, proc_pid_personality),
	ONE("limits", S_IRUGO, proc_pid_limits),
	REG("comm", S_IRUGO | S_IWUSR, proc_pid_set_comm_operations),
	ONE("syscall", S_IRUSR, proc_pid_syscall),
	REG("cmdline", S_IRUGO, proc_pid_cmdline_ops),
	ONE("stat", S_IRUGO, proc_tgid_stat),
	ONE("statm", S_IRUGO, proc_pid_statm),
	REG("maps", S_IRUGO, proc_pid_maps_operations),
	REG("mem", S_IRUSR | S_IWUSR, proc_mem_operations),
	LNK("cwd", proc_cwd_link),
	LNK("root", proc_root_link),
	LNK("exe", proc_exe_link),
	REG("mounts", S_IRUGO, proc_mounts_operations),
	REG("mountinfo", S_IRUGO, proc_mountinfo_operations),
	REG("mountstats", 0400, proc_mountstats_operations),
	REG("clear_refs", S_IWUSR, proc_clear_refs_operations),
	REG("smaps", S_IRUGO, proc_pid_smaps_operations),
	REG("smaps_rollup", S_IRUGO, proc_pid_smaps_rollup_operations),
	REG("pagemap", S_IRUSR, proc_pagemap_operations),
	DIR("attr", S_IRUGO | S_IXUGO, proc_attr_dir_inode_operations, proc_attr_dir_operations),
	ONE("wchan", S_IRUGO, proc_pid_wchan),
	REG("sched", S_IRUGO | S_IWUSR, proc_pid_sched_operations),
	ONE("schedstat", S_IRUGO, proc_pid_schedstat),
	ONE("oom_score", S_IRUGO, proc_oom_score),
	REG("oom_adj", S_IRUGO | S_IWUSR, proc_oom_adj_operations),
	REG("oom_score_adj", S_IRUGO | S_IWUSR, proc_oom_score_adj_operations),
	REG("loginuid", S_IWUSR | S_IRUGO, proc_loginuid_operations),
	REG("sessionid", S_IRUGO, proc_sessionid_operations),
	REG("coredump_filter", S_IRUGO | S_IWUSR, proc_coredump_filter_operations),
	ONE("io", S_IRUSR, proc_tgid_io_accounting),
	REG("uid_map", S_IRUGO | S_IWUSR, proc_uid_map_operations),
	REG("gid_map", S_IRUGO | S_IWUSR, proc_gid_map_operations),
	REG("projid_map", S_IRUGO | S_IWUSR, proc_projid_map_operations),
	REG("setgroups", S_IRUGO | S_IWUSR, proc_setgroups_operations),
	REG("timerslack_ns", S_IRUGO | S_IWUGO, proc_pid_set_timerslack_ns_operations),
};

static struct dentry *proc_pident_instantiate(struct dentry *dentry, struct task_struct *task,
					      const void *ptr)
{
	const struct pid_entry *p = (const struct pid_entry *)ptr;
	struct inode *inode = proc_pid_make_inode(dentry->d_sb, task, p->mode);
	struct proc_inode *ei;

	if (!inode)
		return (struct dentry *)ERR_PTR(-ENOENT);
	ei = PROC_I(inode);
	if (S_ISDIR(inode->i_mode))
		set_nlink(inode, 2);
	if (p->iop)
		inode->i_op = p->iop;
	if (p->fop)
		inode->i_fop = p->fop;
	ei->op = p->op;
	pid_update_inode(task, inode);
	d_set_d_op(dentry, &pid_dentry_operations);
	return d_splice_alias(inode, dentry);
}

static struct dentry *proc_pident_lookup(struct inode *dir, struct dentry *dentry,
					 const struct pid_entry *p, const struct pid_entry *end)
{
	struct task_struct *task = get_proc_task(dir);
	struct dentry *res = (struct dentry *)ERR_PTR(-ENOENT);

	if (!task)
		return res;
	for (; p < end; p++) {
		if (p->len != dentry->d_name.len)
			continue;
		if (!memcmp(dentry->d_name.name, p->name, p->len)) {
			res = proc_pident_instantiate(dentry, task, p);
			break;
		}
	}
	put_task_struct(task);
	return res;
}

static int proc_pident_readdir(struct file *file, struct dir_context *ctx,
			       const struct pid_entry *ents, unsigned int nents)
{
	struct task_struct *task = get_proc_task(file_inode(file));
	const struct pid_entry *p;

	if (!task)
		return -ENOENT;
	if (!dir_emit_dots(file, ctx))
		goto out;
	if (ctx->pos >= nents + 2)
		goto out;
	for (p = ents + (ctx->pos - 2); p < ents + nents; p++) {
		if (!proc_fill_cache(file, ctx, p->name, p->len, proc_pident_instantiate, task, p))
			break;
		ctx->pos++;
	}
out:
	put_task_struct(task);
	return 0;
}

PIDENT_DIR(proc_tgid_base, tgid_base_stuff);

static const struct inode_operations proc_tgid_base_inode_operations = {
	.lookup = proc_tgid_base_lookup,
	.permission = proc_pid_permission,
	.setattr = proc_setattr,
	.getattr = pid_getattr,
};

static struct dentry *proc_pid_instantiate(struct dentry *dentry, struct task_struct *task,
					   const void *ptr)
{
	struct inode *inode = proc_pid_make_inode(dentry->d_sb, task,
						  S_IFDIR | S_IRUGO | S_IXUGO);

	if (!inode)
		return (struct dentry *)ERR_PTR(-ENOENT);
	inode->i_op = &proc_tgid_base_inode_operations;
	inode->i_fop = &proc_tgid_base_operations;
	inode->i_flags |= IFLAG_IMMUTABLE;
	set_nlink(inode, nlink_tgid);
	pid_update_inode(task, inode);
	d_set_d_op(dentry, &pid_dentry_operations);
	return d_splice_alias(inode, dentry);
}

extern "C" {

struct dentry *proc_pid_lookup(struct dentry *dentry, unsigned int flags)
{
	struct task_struct *task;
	unsigned int tgid;
	struct pid_namespace *ns;
	struct dentry *result = (struct dentry *)ERR_PTR(-ENOENT);

	tgid = name_to_int(&dentry->d_name);
	if (tgid == ~0U)
		goto out;
	ns = (struct pid_namespace *)dentry->d_sb->s_fs_info;
	rcu_read_lock();
	task = find_task_by_pid_ns(tgid, ns);
	if (task)
		get_task_struct(task);
	rcu_read_unlock();
	if (!task)
		goto out;
	result = proc_pid_instantiate(dentry, task, nullptr);
	put_task_struct(task);
out:
	return result;
}

} /* extern "C" */

/* The next process leader at or above tgid in ns, with a reference; NULL at the end. */
static struct task_struct *next_tgid(struct pid_namespace *ns, int *tgid)
{
	for (;;) {
		struct task_struct *task = nullptr;
		struct pid *pid;
		int nr = *tgid;

		spin_lock_irq(&pidmap_lock);
		pid = (struct pid *)idr_get_next(&ns->idr, &nr);
		spin_unlock_irq(&pidmap_lock);
		if (!pid)
			return nullptr;
		*tgid = nr;
		rcu_read_lock();
		task = pid_task(pid, PIDTYPE_PID);
		if (task && thread_group_leader(task))
			get_task_struct(task);
		else
			task = nullptr;
		rcu_read_unlock();
		if (task)
			return task;
		*tgid = nr + 1;
	}
}

extern "C" int proc_pid_readdir(struct file *file, struct dir_context *ctx)
{
	struct pid_namespace *ns = (struct pid_namespace *)file_inode(file)->i_sb->s_fs_info;
	loff_t pos = ctx->pos;
	int tgid;

	if (pos >= PID_MAX_LIMIT + TGID_OFFSET)
		return 0;
	if (pos == TGID_OFFSET - 2) {
		struct inode *inode = d_inode(ns->proc_self);

		if (!dir_emit(ctx, "self", 4, inode->i_ino, DT_LNK))
			return 0;
		ctx->pos = pos = pos + 1;
	}
	if (pos == TGID_OFFSET - 1) {
		struct inode *inode = d_inode(ns->proc_thread_self);

		if (!dir_emit(ctx, "thread-self", 11, inode->i_ino, DT_LNK))
			return 0;
		ctx->pos = pos = pos + 1;
	}
	tgid = pos - TGID_OFFSET;
	for (;;) {
		struct task_struct *task = next_tgid(ns, &tgid);
		char name[10 + 1];
		unsigned int len;

		if (!task)
			break;
		cond_resched();
		if (!has_pid_permissions(ns, task, HIDEPID_INVISIBLE)) {
			put_task_struct(task);
			tgid++;
			continue;
		}
		len = snprintf(name, sizeof(name), "%u", tgid);
		ctx->pos = tgid + TGID_OFFSET;
		if (!proc_fill_cache(file, ctx, name, len, proc_pid_instantiate, task, nullptr)) {
			put_task_struct(task);
			return 0;
		}
		put_task_struct(task);
		tgid++;
	}
	ctx->pos = PID_MAX_LIMIT + TGID_OFFSET;
	return 0;
}

/* One-record files: the row's show function with the task of the inode. */
static int proc_single_show(struct seq_file *m, void *v)
{
	struct inode *inode = (struct inode *)m->private_;
	struct pid_namespace *ns = (struct pid_namespace *)inode->i_sb->s_fs_info;
	struct pid *pid = proc_pid(inode);
	struct task_struct *task = get_pid_task(pid, PIDTYPE_PID);
	int ret;

	if (!task)
		return -ESRCH;
	ret = PROC_I(inode)->op.proc_show(m, ns, pid, task);
	put_task_struct(task);
	return ret;
}

static int proc_single_open(struct inode *inode, struct file *filp)
{
	return single_open(filp, proc_single_show, inode);
}

const struct file_operations proc_single_file_operations = {
	.llseek = seq_lseek,
	.read = seq_read,
	.open = proc_single_open,
	.release = single_release,
};

static unsigned int pid_entry_nlink(const struct pid_entry *entries, unsigned int n)
{
	unsigned int count = 2;

	for (unsigned int i = 0; i < n; ++i)
		if (S_ISDIR(entries[i].mode))
			++count;
	return count;
}

extern "C" void __init set_proc_pid_nlink(void)
{
	nlink_tid = pid_entry_nlink(tid_base_stuff, ARRAY_SIZE(tid_base_stuff));
	nlink_tgid = pid_entry_nlink(tgid_base_stuff, ARRAY_SIZE(tgid_base_stuff));
}

/* Invalidates the cached dentry name under dir, if any. */
static void proc_flush_name(struct dentry *dir, const char *name)
{
	struct qstr qname = QSTR_INIT((const unsigned char *)name, (unsigned int)strlen(name));
	struct dentry *dentry = d_hash_and_lookup(dir, &qname);

	if (dentry && !IS_ERR(dentry)) {
		d_invalidate(dentry);
		dput(dentry);
	}
}

/*
 * A released task's directories, /proc/<pid> and for a thread
 * /proc/<tgid>/task/<tid>, are dropped from every namespace's proc at once
 * rather than at their next lookup.
 */
extern "C" void proc_flush_task(struct task_struct *task)
{
	struct pid *pid = task->thread_pid, *tgid;
	char buf[11];

	if (!pid)
		return;
	tgid = task->signal ? task->signal->pids[PIDTYPE_TGID] : nullptr;
	for (unsigned int i = 0; i <= pid->level; i++) {
		struct upid *upid = &pid->numbers[i];
		struct vfsmount *mnt = upid->ns->proc_mnt;
		struct dentry *leader, *dir;
		struct qstr name;

		if (!mnt)
			continue;
		snprintf(buf, sizeof(buf), "%u", upid->nr);
		proc_flush_name(mnt->mnt_root, buf);
		if (!tgid || tgid == pid || i > tgid->level)
			continue;
		snprintf(buf, sizeof(buf), "%u", tgid->numbers[i].nr);
		name = QSTR_INIT((const unsigned char *)buf, (unsigned int)strlen(buf));
		leader = d_hash_and_lookup(mnt->mnt_root, &name);
		if (!leader || IS_ERR(leader))
			continue;
		name = QSTR_INIT((const unsigned char *)"task", 4);
		dir = d_hash_and_lookup(leader, &name);
		if (dir && !IS_ERR(dir)) {
			snprintf(buf, sizeof(buf), "%u", upid->nr);
			proc_flush_name(dir, buf);
			dput(dir);
		}
		dput(leader);
	}
}
