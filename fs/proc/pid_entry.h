/* SPDX-License-Identifier: GPL-2.0 */
/* Rows of the per-process directory tables and the services of their files. */
#ifndef _FS_PROC_PID_ENTRY_H
#define _FS_PROC_PID_ENTRY_H

#include <norva/pid.h>
#include <norva/sched.h>

#include "internal.h"
#include "array.h"

struct pid_entry {
	const char *name;
	unsigned int len;
	umode_t mode;
	const struct inode_operations *iop;
	const struct file_operations *fop;
	union proc_op op;
};

#define NOD(NAME, MODE, IOP, FOP, OP) \
	{ .name = (NAME), .len = sizeof(NAME) - 1, .mode = (MODE), .iop = (IOP), .fop = (FOP), .op = OP }

#define DIR(NAME, MODE, iops, fops) NOD(NAME, (S_IFDIR | (MODE)), &iops, &fops, {})
#define REG(NAME, MODE, fops) NOD(NAME, (S_IFREG | (MODE)), nullptr, &fops, {})
#define LNK(NAME, get_link) \
	NOD(NAME, (S_IFLNK | 0777), &proc_pid_link_inode_operations, nullptr, \
	    { .proc_get_link = get_link })
#define ONE(NAME, MODE, show) \
	NOD(NAME, (S_IFREG | (MODE)), nullptr, &proc_single_file_operations, { .proc_show = show })

typedef struct dentry *(*instantiate_t)(struct dentry *, struct task_struct *, const void *);

__BEGIN_DECLS
extern const struct file_operations proc_single_file_operations;
extern const struct dentry_operations pid_dentry_operations;

struct inode *proc_pid_make_inode(struct super_block *sb, struct task_struct *task, umode_t mode);
void pid_update_inode(struct task_struct *task, struct inode *inode);
void task_dump_owner(struct task_struct *task, umode_t mode, kuid_t *ruid, kgid_t *rgid);
bool proc_fill_cache(struct file *file, struct dir_context *ctx, const char *name,
		     unsigned int len, instantiate_t instantiate, struct task_struct *task,
		     const void *ptr);
bool has_pid_permissions(struct pid_namespace *pid, struct task_struct *task, int hide_pid_min);
int proc_pid_permission(struct inode *inode, int mask);
int proc_setattr(struct dentry *dentry, struct iattr *attr);
int pid_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
		unsigned int query_flags);

/* Status files. */
int proc_tgid_stat(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		   struct task_struct *task);
int proc_pid_status(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		    struct task_struct *task);
int proc_pid_statm(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		   struct task_struct *task);
int pid_delete_dentry(const struct dentry *dentry);

/* Links: cwd, root, exe and the descriptor links. */
extern const struct inode_operations proc_pid_link_inode_operations;
int proc_cwd_link(struct dentry *dentry, struct path *path);
int proc_root_link(struct dentry *dentry, struct path *path);
int proc_exe_link(struct dentry *dentry, struct path *exe_path);

/* The namespace links. */
extern const struct file_operations proc_ns_dir_operations;
extern const struct inode_operations proc_ns_dir_inode_operations;

/* Descriptor directories. */
extern const struct file_operations proc_fd_operations;
extern const struct inode_operations proc_fd_inode_operations;
extern const struct file_operations proc_map_files_operations;
extern const struct file_operations proc_pid_attr_operations;
extern const struct file_operations proc_tid_children_operations;
extern const struct inode_operations proc_map_files_inode_operations;
extern const struct file_operations proc_fdinfo_operations;
extern const struct inode_operations proc_fdinfo_inode_operations;
int proc_fd_permission(struct inode *inode, int mask);

/* Memory-access files; the opener pins the target's memory descriptor (not its mappings). */
struct mm_struct *proc_mem_open(struct inode *inode, unsigned int mode);
int mem_release(struct inode *inode, struct file *file);
loff_t mem_lseek(struct file *file, loff_t offset, int orig);
extern const struct file_operations proc_pid_cmdline_ops;
extern const struct file_operations proc_environ_operations;
extern const struct file_operations proc_auxv_operations;
extern const struct file_operations proc_mem_operations;
extern const struct file_operations proc_coredump_filter_operations;

/* Memory-map files. */
extern const struct file_operations proc_pid_maps_operations;
extern const struct file_operations proc_pid_smaps_operations;
extern const struct file_operations proc_pid_smaps_rollup_operations;
extern const struct file_operations proc_clear_refs_operations;
extern const struct file_operations proc_pagemap_operations;

/* Scheduling, limits, OOM, accounting and timer files. */
int lock_trace(struct task_struct *task);
void unlock_trace(struct task_struct *task);
int proc_pid_limits(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		    struct task_struct *task);
int proc_pid_wchan(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		   struct task_struct *task);
int proc_pid_schedstat(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		       struct task_struct *task);
int proc_tid_io_accounting(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			   struct task_struct *task);
int proc_tgid_io_accounting(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			    struct task_struct *task);
int proc_pid_personality(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			 struct task_struct *task);
int proc_pid_syscall(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		     struct task_struct *task);
extern const struct file_operations proc_pid_set_comm_operations;
extern const struct file_operations proc_pid_sched_operations;
extern const struct inode_operations proc_tid_comm_inode_operations;
int proc_oom_score(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
		   struct task_struct *task);
extern const struct file_operations proc_oom_adj_operations;
extern const struct file_operations proc_oom_score_adj_operations;
extern const struct file_operations proc_pid_set_timerslack_ns_operations;

/* Identity files: the login identity and the user namespace's maps. */
extern const struct file_operations proc_loginuid_operations;
extern const struct file_operations proc_sessionid_operations;
extern const struct file_operations proc_uid_map_operations;
extern const struct file_operations proc_gid_map_operations;
extern const struct file_operations proc_projid_map_operations;
extern const struct file_operations proc_setgroups_operations;
__END_DECLS

static inline struct task_struct *get_proc_task(const struct inode *inode)
{
	return get_pid_task(proc_pid(inode), PIDTYPE_PID);
}

#endif
