/* SPDX-License-Identifier: GPL-2.0 */
/*
 * kernfs: the in-memory tree of named nodes (directories, attribute files,
 * symbolic links) that backs sysfs. The tree lives apart from the VFS:
 * owners create, link and remove nodes here; inodes and dentries for them
 * are made only when the tree is mounted and looked up.
 */
#ifndef _NORVA_KERNFS_H
#define _NORVA_KERNFS_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/err.h>
#include <norva/fs.h>
#include <norva/idr.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/rbtree.h>
#include <norva/types.h>
#include <norva/uidgid.h>
#include <norva/wait.h>
#include <norva/xattr.h>

struct kernfs_root;
struct kernfs_ops;
struct kernfs_open_node;
struct kernfs_iattrs;
struct file_system_type;
struct poll_table_struct;
struct seq_file;
struct super_block;
struct vm_area_struct;
struct vm_operations_struct;

/* Node types, in the low four bits of kernfs_node.flags. */
enum kernfs_node_type {
	KERNFS_DIR = 0x0001,
	KERNFS_FILE = 0x0002,
	KERNFS_LINK = 0x0004,
};

#define KERNFS_TYPE_MASK 0x000f
#define KERNFS_FLAG_MASK (~KERNFS_TYPE_MASK)

enum kernfs_node_flag {
	KERNFS_ACTIVATED = 0x0010,
	KERNFS_NS = 0x0020,
	KERNFS_HAS_SEQ_SHOW = 0x0040,
	KERNFS_HAS_MMAP = 0x0080,
	KERNFS_LOCKDEP = 0x0100,
	KERNFS_SUICIDAL = 0x0400,
	KERNFS_SUICIDED = 0x0800,
	KERNFS_EMPTY_DIR = 0x1000,
	KERNFS_HAS_RELEASE = 0x2000,
};

enum kernfs_root_flag {
	KERNFS_ROOT_CREATE_DEACTIVATED = 0x0001,
	KERNFS_ROOT_EXTRA_OPEN_PERM_CHECK = 0x0002,
	KERNFS_ROOT_SUPPORT_EXPORTOP = 0x0004,
};

/* The active count of a node that is not (or no longer) active. */
#define KERNFS_DRAIN_BIAS (-2147483647)

struct kernfs_elem_dir {
	unsigned long subdirs;	/* child directories; link count is subdirs + 2 */
	struct rb_root children; /* ordered by hash, namespace tag, name */
	struct kernfs_root *root;
};

struct kernfs_elem_symlink {
	struct kernfs_node *target_kn; /* holds a reference on the target */
};

struct kernfs_elem_attr {
	const struct kernfs_ops *ops;
	struct kernfs_open_node *open;
	loff_t size;
	struct kernfs_node *notify_next;
};

union kernfs_node_id {
	struct {
		u32 ino;
		u32 generation;
	};
	u64 id;
};

struct kernfs_node {
	atomic_t count;	 /* references; the node is freed at 0 */
	atomic_t active; /* active references, offset by KERNFS_DRAIN_BIAS */
	struct kernfs_node *parent;
	const char *name;
	struct rb_node rb; /* link in parent->dir.children */
	const void *ns;	   /* namespace tag, non-NULL exactly under a KERNFS_NS parent */
	unsigned int hash;
	union {
		struct kernfs_elem_dir dir;
		struct kernfs_elem_symlink symlink;
		struct kernfs_elem_attr attr;
	};
	void *priv;
	union kernfs_node_id id;
	unsigned short flags;
	umode_t mode;
	struct kernfs_iattrs *iattr; /* ownership; NULL while root-owned */
};

/*
 * Attributes set by the owner or from user space (mode, owner, times, the
 * security label and the "trusted." and "security." extended attributes),
 * kept with the node so that they outlive its inodes.
 */
struct kernfs_iattrs {
	struct iattr ia_iattr;
	void *ia_secdata; /* the security modules' context, under kernfs_mutex */
	u32 ia_secdata_len;
	struct simple_xattrs xattrs;
};

/* The owner's directory callbacks; any may be NULL. */
struct kernfs_syscall_ops {
	int (*remount_fs)(struct kernfs_root *root, int *flags, char *data);
	int (*show_options)(struct seq_file *sf, struct kernfs_root *root);
	int (*mkdir)(struct kernfs_node *parent, const char *name, umode_t mode);
	int (*rmdir)(struct kernfs_node *kn);
	int (*rename)(struct kernfs_node *kn, struct kernfs_node *new_parent, const char *new_name);
	int (*show_path)(struct seq_file *sf, struct kernfs_node *kn, struct kernfs_root *root);
};

struct kernfs_root {
	struct kernfs_node *kn;
	unsigned int flags;
	struct idr ino_idr; /* inode number to node; under kernfs_idr_lock */
	u32 last_ino;
	u32 next_generation;
	struct kernfs_syscall_ops *syscall_ops;
	struct list_head supers; /* mounted super blocks; under kernfs_mutex */
	wait_queue_head_t deactivate_waitq;
};

/* One open of a kernfs file; the private data of its seq_file. */
struct kernfs_open_file {
	struct kernfs_node *kn;
	struct file *file;
	struct seq_file *seq_file;
	void *priv;
	struct mutex mutex;	     /* serialises the owner's callbacks */
	struct mutex prealloc_mutex; /* guards prealloc_buf */
	int event;		     /* the node's event count at the last read */
	struct list_head list;	     /* in the open node's files */
	char *prealloc_buf;
	size_t atomic_write_len;
	bool mmapped : 1;
	bool released : 1;
	const struct vm_operations_struct *vm_ops;
};

/* The owner's file callbacks; every call runs under an active reference. */
struct kernfs_ops {
	int (*open)(struct kernfs_open_file *of);
	void (*release)(struct kernfs_open_file *of);
	int (*seq_show)(struct seq_file *sf, void *v);
	void *(*seq_start)(struct seq_file *sf, loff_t *ppos);
	void *(*seq_next)(struct seq_file *sf, void *v, loff_t *ppos);
	void (*seq_stop)(struct seq_file *sf, void *v);
	ssize_t (*read)(struct kernfs_open_file *of, char *buf, size_t bytes, loff_t off);
	size_t atomic_write_len;
	bool prealloc;
	ssize_t (*write)(struct kernfs_open_file *of, char *buf, size_t bytes, loff_t off);
	int (*mmap)(struct kernfs_open_file *of, struct vm_area_struct *vma);
};

static inline enum kernfs_node_type kernfs_type(const struct kernfs_node *kn)
{
	return (enum kernfs_node_type)(kn->flags & KERNFS_TYPE_MASK);
}

/* Marks an empty directory as separated by namespace tag. */
static inline void kernfs_enable_ns(struct kernfs_node *kn)
{
	kn->flags |= KERNFS_NS;
}

static inline bool kernfs_ns_enabled(const struct kernfs_node *kn)
{
	return kn->flags & KERNFS_NS;
}

__BEGIN_DECLS

/* References: NULL is ignored; the node is freed (and its parent put) at 0. */
void kernfs_get(struct kernfs_node *kn);
void kernfs_put(struct kernfs_node *kn);
struct kernfs_node *kernfs_get_active(struct kernfs_node *kn);
void kernfs_put_active(struct kernfs_node *kn);
void kernfs_break_active_protection(struct kernfs_node *kn);
void kernfs_unbreak_active_protection(struct kernfs_node *kn);
struct kernfs_node *kernfs_get_parent(struct kernfs_node *kn);

struct kernfs_root *kernfs_create_root(struct kernfs_syscall_ops *scops, unsigned int flags, void *priv);
void kernfs_destroy_root(struct kernfs_root *root);
static inline struct kernfs_node *kernfs_root_to_node(struct kernfs_root *root) { return root->kn; }

/* Creation: the new node or an error pointer (-EEXIST on a name clash). */
struct kernfs_node *kernfs_create_dir_ns(struct kernfs_node *parent, const char *name, umode_t mode,
					 kuid_t uid, kgid_t gid, void *priv, const void *ns);
struct kernfs_node *kernfs_create_empty_dir(struct kernfs_node *parent, const char *name);
struct kernfs_node *__kernfs_create_file(struct kernfs_node *parent, const char *name, umode_t mode,
					 kuid_t uid, kgid_t gid, loff_t size, const struct kernfs_ops *ops,
					 void *priv, const void *ns);
struct kernfs_node *kernfs_create_link(struct kernfs_node *parent, const char *name,
				       struct kernfs_node *target);
struct kernfs_node *kernfs_new_node(struct kernfs_node *parent, const char *name, umode_t mode,
				    kuid_t uid, kgid_t gid, unsigned flags);
int kernfs_add_one(struct kernfs_node *kn);
void kernfs_activate(struct kernfs_node *kn);

/* Lookup: the child with a reference taken, or NULL. */
struct kernfs_node *kernfs_find_and_get_ns(struct kernfs_node *parent, const char *name, const void *ns);
struct kernfs_node *kernfs_walk_and_get_ns(struct kernfs_node *parent, const char *path, const void *ns);
struct kernfs_node *kernfs_find_and_get_node_by_ino(struct kernfs_root *root, unsigned int ino);
struct kernfs_node *kernfs_get_node_by_id(struct kernfs_root *root, u64 id);

/* Removal (the whole subtree) and renaming. */
void kernfs_remove(struct kernfs_node *kn);
int kernfs_remove_by_name_ns(struct kernfs_node *parent, const char *name, const void *ns);
bool kernfs_remove_self(struct kernfs_node *kn);
int kernfs_rename_ns(struct kernfs_node *kn, struct kernfs_node *new_parent, const char *new_name,
		     const void *new_ns);
int kernfs_setattr(struct kernfs_node *kn, const struct iattr *iattr);

/* Printing. */
int kernfs_name(struct kernfs_node *kn, char *buf, size_t buflen);
int kernfs_path_from_node(struct kernfs_node *to, struct kernfs_node *from, char *buf, size_t buflen);
void pr_cont_kernfs_name(struct kernfs_node *kn);
void pr_cont_kernfs_path(struct kernfs_node *kn);
unsigned int kernfs_name_hash(const char *name, const void *ns);

/* Change notification of a file: wakes its pollers. Any context. */
void kernfs_notify(struct kernfs_node *kn);

/* Mounting a hierarchy: one super block per (root, namespace tag). */
void kernfs_init(void);
struct dentry *kernfs_mount_ns(struct file_system_type *fs_type, int flags, struct kernfs_root *root,
			       unsigned long magic, bool *new_sb_created, const void *ns);
void kernfs_kill_sb(struct super_block *sb);
const void *kernfs_super_ns(struct super_block *sb);
struct kernfs_root *kernfs_root_from_sb(struct super_block *sb);
struct super_block *kernfs_pin_sb(struct kernfs_root *root, const void *ns);
struct dentry *kernfs_node_dentry(struct kernfs_node *kn, struct super_block *sb);
struct kernfs_node *kernfs_node_from_dentry(struct dentry *dentry);

__END_DECLS

static inline struct kernfs_node *kernfs_find_and_get(struct kernfs_node *kn, const char *name)
{
	return kernfs_find_and_get_ns(kn, name, nullptr);
}

static inline int kernfs_remove_by_name(struct kernfs_node *parent, const char *name)
{
	return kernfs_remove_by_name_ns(parent, name, nullptr);
}

static inline struct dentry *kernfs_mount(struct file_system_type *fs_type, int flags,
					  struct kernfs_root *root, unsigned long magic, bool *new_sb_created)
{
	return kernfs_mount_ns(fs_type, flags, root, magic, new_sb_created, nullptr);
}

static inline struct kernfs_node *kernfs_create_dir(struct kernfs_node *parent, const char *name,
						    umode_t mode, void *priv)
{
	return kernfs_create_dir_ns(parent, name, mode, GLOBAL_ROOT_UID, GLOBAL_ROOT_GID, priv, nullptr);
}

static inline int kernfs_path(struct kernfs_node *kn, char *buf, size_t buflen)
{
	return kernfs_path_from_node(kn, nullptr, buf, buflen);
}

#endif /* _NORVA_KERNFS_H */
