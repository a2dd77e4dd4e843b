/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Namespaces as files: each kind's operations, the namespace file system
 * that gives every live namespace one inode, and the lookups the proc links,
 * setns and the namespace ioctls use.
 */
#ifndef _NORVA_PROC_NS_H
#define _NORVA_PROC_NS_H

#include <norva/compiler.h>
#include <norva/types.h>

struct dentry;
struct file;
struct inode;
struct nsproxy;
struct ns_common;
struct path;
struct task_struct;
struct user_namespace;

struct proc_ns_operations {
	const char *name;
	const char *real_ns_name; /* the name in link texts when set */
	int type;		  /* the kind's clone flag */
	struct ns_common *(*get)(struct task_struct *task);
	void (*put)(struct ns_common *ns);
	int (*install)(struct nsproxy *nsproxy, struct ns_common *ns);
	struct user_namespace *(*owner)(struct ns_common *ns);
	struct ns_common *(*get_parent)(struct ns_common *ns);
};

/* The initial namespaces' fixed inode numbers. */
#define PROC_IPC_INIT_INO 0xEFFFFFFFU
#define PROC_UTS_INIT_INO 0xEFFFFFFEU
#define PROC_USER_INIT_INO 0xEFFFFFFDU
#define PROC_PID_INIT_INO 0xEFFFFFFCU
#define PROC_CGROUP_INIT_INO 0xEFFFFFFBU

#define NSFS_MAGIC 0x6E736673

__BEGIN_DECLS
/* The kinds this kernel has (network, IPC and control-group namespaces are not built). */
extern const struct proc_ns_operations mntns_operations;
extern const struct proc_ns_operations utsns_operations;
extern const struct proc_ns_operations pidns_operations;
extern const struct proc_ns_operations pidns_for_children_operations;
extern const struct proc_ns_operations userns_operations;

/* Inode numbers of namespace files (proc's number space). */
int proc_alloc_inum(unsigned int *inum);
void proc_free_inum(unsigned int inum);

/* The namespace file system (fs/nsfs.cpp). */
void nsfs_init(void);
typedef struct ns_common *ns_get_path_helper_t(void *data);
/* nullptr with path set (a counted mount and dentry), or an error pointer. */
void *ns_get_path_cb(struct path *path, ns_get_path_helper_t *ns_get_cb, void *private_data);
void *ns_get_path(struct path *path, struct task_struct *task, const struct proc_ns_operations *ns_ops);
int open_related_ns(struct ns_common *ns, struct ns_common *(*get_ns)(struct ns_common *ns));
/* "name:[inum]" into buf, snprintf's count; -ENOENT when the task has no such namespace. */
int ns_get_name(char *buf, size_t size, struct task_struct *task, const struct proc_ns_operations *ns_ops);
/* Whether the dentry is a namespace file's. */
bool is_nsfs_dentry(const struct dentry *dentry);
/* The descriptor's namespace file with a reference, or an error pointer. */
struct file *proc_ns_fget(int fd);
/* The owner user namespace with a reference, if the caller's namespace is it or above it. */
struct ns_common *ns_get_owner(struct ns_common *ns);

long sys_setns(int fd, int nstype);
__END_DECLS

#endif /* _NORVA_PROC_NS_H */
