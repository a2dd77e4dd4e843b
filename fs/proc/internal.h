/* SPDX-License-Identifier: GPL-2.0 */
/* The proc file system's own objects: registered entries and proc inodes. */
#ifndef _FS_PROC_INTERNAL_H
#define _FS_PROC_INTERNAL_H

#include <norva/atomic.h>
#include <norva/completion.h>
#include <norva/fs.h>
#include <norva/list.h>
#include <norva/proc_fs.h>
#include <norva/proc_ns.h>
#include <norva/rbtree.h>
#include <norva/refcount.h>
#include <norva/rwlock.h>
#include <norva/spinlock.h>
#include <norva/uidgid.h>

#ifndef S_IRUGO
#define S_IRUGO 0444
#define S_IWUGO 0222
#define S_IXUGO 0111
#endif
#ifndef S_IRUSR
#define S_IRUSR 0400
#define S_IWUSR 0200
#define S_IXUSR 0100
#endif

struct ctl_table_header;
struct ctl_table;
struct pid;
struct pid_namespace;
struct task_struct;
struct seq_file;
struct proc_ns_operations;

__BEGIN_DECLS
/* Guards every entry's subdir tree, subdir_node and parent link. */
extern rwlock_t proc_subdir_lock;
__END_DECLS

/* Names of at most 15 bytes live inside the entry. */
#define PROC_INLINE_NAME 16

struct proc_dir_entry {
	/* Callers inside the operations; biased negative once removal begins. */
	atomic_t in_use;
	refcount_t refcnt;
	struct list_head pde_openers __guarded_by(pde_unload_lock);
	spinlock_t pde_unload_lock;
	struct completion *pde_unload_completion;
	const struct inode_operations *proc_iops;
	const struct file_operations *proc_fops;
	const struct dentry_operations *proc_dops;
	union {
		const struct seq_operations *seq_ops;
		int (*single_show)(struct seq_file *, void *);
	};
	proc_write_t write;
	void *data;
	unsigned int state_size;
	unsigned int low_ino;
	nlink_t nlink;
	kuid_t uid;
	kgid_t gid;
	loff_t size;
	struct proc_dir_entry *parent;
	struct rb_root subdir;
	struct rb_node subdir_node;
	char *name;
	umode_t mode;
	u8 namelen;
	char inline_name[PROC_INLINE_NAME];
};

union proc_op {
	int (*proc_get_link)(struct dentry *, struct path *);
	int (*proc_show)(struct seq_file *m, struct pid_namespace *ns, struct pid *pid,
			 struct task_struct *task);
};

struct proc_inode {
	struct pid *pid;
	unsigned int fd;
	union proc_op op;
	struct proc_dir_entry *pde;
	struct ctl_table_header *sysctl;
	struct ctl_table *sysctl_entry;
	struct hlist_node sysctl_inodes;
	const struct proc_ns_operations *ns_ops;
	struct inode vfs_inode;
};

/* One open file of an entry whose file operations have a release step. */
struct pde_opener {
	struct file *file;
	struct list_head lh;
	bool closing;
	struct completion *c;
};

static inline struct proc_inode *PROC_I(const struct inode *inode)
{
	return container_of(inode, struct proc_inode, vfs_inode);
}

static inline struct proc_dir_entry *PDE(const struct inode *inode)
{
	return PROC_I(inode)->pde;
}

static inline struct pid *proc_pid(const struct inode *inode)
{
	return PROC_I(inode)->pid;
}

static inline bool is_empty_pde(const struct proc_dir_entry *pde)
{
	return S_ISDIR(pde->mode) && !pde->proc_iops;
}

static inline struct proc_dir_entry *pde_get(struct proc_dir_entry *pde)
{
	refcount_inc(&pde->refcnt);
	return pde;
}

/* Enter the entry's operations; fails once removal has biased in_use. */
static inline bool use_pde(struct proc_dir_entry *pde)
{
	int v = atomic_read(&pde->in_use);

	do {
		if (v < 0)
			return false;
	} while (!atomic_try_cmpxchg(&pde->in_use, &v, v + 1));
	return true;
}

/* First position of process directories in the root listing. */
#define FIRST_PROCESS_ENTRY 256

__BEGIN_DECLS
extern struct proc_dir_entry proc_root;
extern const struct dentry_operations proc_misc_dentry_ops;
extern const struct dentry_operations proc_net_dentry_ops;
extern const struct inode_operations proc_link_inode_operations;
extern const struct inode_operations proc_root_inode_operations;
extern const struct file_operations proc_root_operations;
extern struct file_system_type proc_fs_type;
extern const struct super_operations proc_sops;

/* Entry tree. */
struct proc_dir_entry *pde_subdir_find(struct proc_dir_entry *dir, const char *name,
				       unsigned int len) __requires_shared(proc_subdir_lock);
unsigned int name_to_int(const struct qstr *qstr);
struct proc_dir_entry *proc_create_reg(const char *name, umode_t mode,
				       struct proc_dir_entry **parent, void *data);
struct proc_dir_entry *proc_register(struct proc_dir_entry *dir, struct proc_dir_entry *dp);
void pde_free(struct proc_dir_entry *pde);
void pde_put(struct proc_dir_entry *pde);
struct dentry *proc_lookup(struct inode *dir, struct dentry *dentry, unsigned int flags);
struct dentry *proc_lookup_de(struct inode *dir, struct dentry *dentry,
			      struct proc_dir_entry *de);
int proc_readdir(struct file *file, struct dir_context *ctx);
int proc_readdir_de(struct file *file, struct dir_context *ctx, struct proc_dir_entry *de);
int proc_notify_change(struct dentry *dentry, struct iattr *iattr);
int proc_getattr(const struct path *path, struct kstat *stat, u32 request_mask,
		 unsigned int query_flags);
ssize_t proc_simple_write(struct file *f, const char __user *ubuf, size_t size, loff_t *pos);

/* Inodes, wrappers and rundown. */
void unuse_pde(struct proc_dir_entry *pde);
void proc_entry_rundown(struct proc_dir_entry *de);
struct inode *proc_get_inode(struct super_block *sb, struct proc_dir_entry *de);
void proc_init_kmemcache(void);
void proc_init_entry_cache(void);
int proc_fill_super(struct super_block *s, void *data, int silent);
int proc_parse_options(char *options, struct pid_namespace *pid);
int proc_remount(struct super_block *sb, int *flags, char *data);
int proc_show_options(struct seq_file *seq, struct dentry *root);

/* Process directories, self and thread-self. */
struct dentry *proc_pid_lookup(struct dentry *dentry, unsigned int flags);
int proc_pid_readdir(struct file *file, struct dir_context *ctx);
int proc_setup_self(struct super_block *s);
int proc_setup_thread_self(struct super_block *s);
void proc_self_init(void);
void proc_thread_self_init(void);
void set_proc_pid_nlink(void);

/* The mount tables of a process (fs/proc_namespace.cpp). */
extern const struct file_operations proc_mounts_operations;
extern const struct file_operations proc_mountinfo_operations;
extern const struct file_operations proc_mountstats_operations;
/* The "tty" directory and its files (proc_tty.cpp). */
void proc_tty_init(void);
__END_DECLS

#endif
