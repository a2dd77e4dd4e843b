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
#include <norva/rbtree.h>
#include <norva/types.h>
#include <norva/uidgid.h>

struct kernfs_root;
struct kernfs_ops;
struct kernfs_open_node;
struct kernfs_iattrs;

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

/* Attributes set by the owner or from user space; here only ownership. */
struct kernfs_iattrs {
	kuid_t ia_uid;
	kgid_t ia_gid;
};

struct kernfs_syscall_ops;

struct kernfs_root {
	struct kernfs_node *kn;
	unsigned int flags;
	u32 last_ino;
	u32 next_generation;
	struct kernfs_syscall_ops *syscall_ops;
};

/*
 * File callbacks. Reading and writing through the VFS comes with the
 * mount; sysfs records its kobject and attribute in the node's priv.
 */
struct kernfs_ops {
	ssize_t (*read)(struct kernfs_node *kn, char *buf, size_t bytes, loff_t off);
	ssize_t (*write)(struct kernfs_node *kn, char *buf, size_t bytes, loff_t off);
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

/* Removal (the whole subtree) and renaming. */
void kernfs_remove(struct kernfs_node *kn);
int kernfs_remove_by_name_ns(struct kernfs_node *parent, const char *name, const void *ns);
bool kernfs_remove_self(struct kernfs_node *kn);
int kernfs_rename_ns(struct kernfs_node *kn, struct kernfs_node *new_parent, const char *new_name,
		     const void *new_ns);
int kernfs_setattr_owner(struct kernfs_node *kn, kuid_t uid, kgid_t gid);

/* Printing. */
int kernfs_name(struct kernfs_node *kn, char *buf, size_t buflen);
int kernfs_path_from_node(struct kernfs_node *to, struct kernfs_node *from, char *buf, size_t buflen);
unsigned int kernfs_name_hash(const char *name, const void *ns);

__END_DECLS

static inline struct kernfs_node *kernfs_find_and_get(struct kernfs_node *kn, const char *name)
{
	return kernfs_find_and_get_ns(kn, name, nullptr);
}

static inline int kernfs_remove_by_name(struct kernfs_node *parent, const char *name)
{
	return kernfs_remove_by_name_ns(parent, name, nullptr);
}

static inline int kernfs_path(struct kernfs_node *kn, char *buf, size_t buflen)
{
	return kernfs_path_from_node(kn, nullptr, buf, buflen);
}

#endif /* _NORVA_KERNFS_H */
