/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Directory entries. A dentry is one looked-up name below its parent
 * (the root is its own parent), hashed by (parent, name), pointing at its
 * inode or negative (the name is known not to exist). Unused dentries stay
 * cached on their super block's LRU until reclaim or unmount kills them.
 * Lock order: an inode's i_lock, then its dentries' locks; a parent's
 * dentry lock before a child's; rename_lock is taken by every move.
 */
#ifndef _NORVA_DCACHE_H
#define _NORVA_DCACHE_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/list_bl.h>
#include <norva/lockref.h>
#include <norva/seqlock.h>
#include <norva/types.h>
#include <norva/wait.h>

struct dentry;
struct inode;
struct path;
struct super_block;
struct vfsmount;

/* A name with its hash; hash_len reads both words at once. */
struct qstr {
	union {
		struct {
			u32 hash;
			u32 len;
		};
		u64 hash_len;
	};
	const unsigned char *name;
};

#define QSTR_INIT(n, l) { { .hash_len = hashlen_create(0, (l)) }, (n) }
#define hashlen_hash(hashlen) ((u32)(hashlen))
#define hashlen_len(hashlen) ((u32)((hashlen) >> 32))
#define hashlen_create(hash, len) ((u64)(len) << 32 | (u32)(hash))

/* Names of up to DNAME_INLINE_LEN - 1 bytes are kept inside the dentry. */
#define DNAME_INLINE_LEN 36

struct dentry {
	unsigned int d_flags;      /* DF_*, under d_lock */
	seqcount_t d_seq;          /* RCU-walk validation */
	struct hlist_bl_node d_hash; /* dentry hash bucket, or the super block's s_roots */
	struct dentry *d_parent;   /* itself for a root */
	struct qstr d_name;
	struct inode *d_inode;     /* null: negative */
	unsigned char d_iname[DNAME_INLINE_LEN];
	struct lockref d_lockref;  /* d_lock and the reference count */
	const struct dentry_operations *d_op;
	struct super_block *d_sb;
	unsigned long d_time;      /* the file system's revalidation stamp */
	void *d_fsdata;
	union {
		struct list_head d_lru;       /* LRU or shrink list */
		wait_queue_head_t *d_wait;    /* in lookup: waiters for its result */
	};
	struct list_head d_child;   /* link in d_parent's d_subdirs */
	struct list_head d_subdirs; /* children */
	union {
		struct hlist_node d_alias;            /* link in the inode's i_dentry */
		struct hlist_bl_node d_in_lookup_hash; /* while in lookup */
		struct rcu_head d_rcu;                /* deferred free */
	} d_u;
};

#define d_lock d_lockref.lock

/* d_flags. */
#define DF_OP_HASH 0x1
#define DF_OP_COMPARE 0x2
#define DF_OP_REVALIDATE 0x4
#define DF_OP_DELETE 0x8
#define DF_OP_PRUNE 0x10
#define DF_DISCONNECTED 0x20
#define DF_REFERENCED 0x40
#define DF_CANT_MOUNT 0x100
#define DF_GENOCIDE 0x200
#define DF_SHRINK_LIST 0x400
#define DF_OP_WEAK_REVALIDATE 0x800
#define DF_COOKIE 0x2000
#define DF_PARENT_WATCHED 0x4000
#define DF_KILLED 0x8000
#define DF_MOUNTED 0x10000
#define DF_NEED_AUTOMOUNT 0x20000
#define DF_MANAGE_TRANSIT 0x40000
#define DF_MANAGED (DF_MOUNTED | DF_NEED_AUTOMOUNT | DF_MANAGE_TRANSIT)
#define DF_LRU_LIST 0x80000
#define DF_TYPE 0x700000
#define DF_MISS_TYPE 0x000000       /* negative */
#define DF_DIRECTORY_TYPE 0x200000
#define DF_AUTODIR_TYPE 0x300000    /* directory without lookup */
#define DF_REGULAR_TYPE 0x400000
#define DF_SPECIAL_TYPE 0x500000    /* other non-directory that cannot be followed */
#define DF_SYMLINK_TYPE 0x600000
#define DF_MAY_FREE 0x800000
#define DF_FALLTHRU 0x1000000
#define DF_ENCRYPTED_WITH_KEY 0x2000000
#define DF_OP_REAL 0x4000000
#define DF_PAR_LOOKUP 0x10000000
#define DF_CURSOR 0x20000000
#define DF_NORCU 0x40000000

/* The operation flags that d_set_d_op derives from a table. */
#define DF_OP_FLAGS 0x400080F

struct dentry_operations {
	int (*d_revalidate)(struct dentry *dentry, unsigned int flags);
	int (*d_weak_revalidate)(struct dentry *dentry, unsigned int flags);
	int (*d_hash)(const struct dentry *parent, struct qstr *name);
	int (*d_compare)(const struct dentry *dentry, unsigned int len, const char *str,
			 const struct qstr *name);
	int (*d_delete)(const struct dentry *dentry);
	int (*d_init)(struct dentry *dentry);
	void (*d_release)(struct dentry *dentry);
	void (*d_prune)(struct dentry *dentry);
	void (*d_iput)(struct dentry *dentry, struct inode *inode);
	char *(*d_dname)(struct dentry *dentry, char *buf, int buflen);
	struct vfsmount *(*d_automount)(struct path *path);
	int (*d_manage)(const struct path *path, bool rcu_walk);
	struct dentry *(*d_real)(struct dentry *dentry, const struct inode *inode);
};

/* A stable copy of a dentry's name for callers that sleep. */
struct name_snapshot {
	const unsigned char *name;
	unsigned char inline_name[DNAME_INLINE_LEN];
};

/* Results of a d_walk callback. */
enum d_walk_ret {
	D_WALK_CONTINUE = 0, /* go on, descend into this dentry's children */
	D_WALK_QUIT = 1,     /* stop the walk */
	D_WALK_NORETRY = 2,  /* go on; do not restart after a rename */
	D_WALK_SKIP = 3,     /* go on without descending into this dentry */
};

/* The counters of "dentry-state". */
struct dentry_stat_t {
	long nr_dentry;
	long nr_unused;
	long age_limit; /* seconds; 45 */
	long want_pages;
	long dummy[2];
};

__BEGIN_DECLS
extern seqlock_t rename_lock;
extern struct dentry_stat_t dentry_stat;
__END_DECLS

static inline unsigned int d_count(const struct dentry *dentry) { return dentry->d_lockref.count; }
static inline bool d_unhashed(const struct dentry *dentry) { return hlist_bl_unhashed(&dentry->d_hash); }
static inline bool d_unlinked(const struct dentry *dentry) { return d_unhashed(dentry) && dentry->d_parent != dentry; }
static inline bool IS_ROOT(const struct dentry *dentry) { return dentry == dentry->d_parent; }
static inline struct inode *d_inode(const struct dentry *dentry) { return dentry->d_inode; }
static inline struct inode *d_inode_rcu(const struct dentry *dentry) { return READ_ONCE(dentry->d_inode); }
static inline struct inode *d_backing_inode(const struct dentry *dentry) { return dentry->d_inode; }
static inline bool d_in_lookup(const struct dentry *dentry) { return dentry->d_flags & DF_PAR_LOOKUP; }
static inline bool d_mountpoint(const struct dentry *dentry) { return dentry->d_flags & DF_MOUNTED; }

static inline unsigned int __d_entry_type(const struct dentry *dentry)
{
	return READ_ONCE(dentry->d_flags) & DF_TYPE;
}

static inline bool d_is_miss(const struct dentry *d) { return __d_entry_type(d) == DF_MISS_TYPE; }
static inline bool d_can_lookup(const struct dentry *d) { return __d_entry_type(d) == DF_DIRECTORY_TYPE; }
static inline bool d_is_autodir(const struct dentry *d) { return __d_entry_type(d) == DF_AUTODIR_TYPE; }
static inline bool d_is_dir(const struct dentry *d) { return d_can_lookup(d) || d_is_autodir(d); }
static inline bool d_is_symlink(const struct dentry *d) { return __d_entry_type(d) == DF_SYMLINK_TYPE; }
static inline bool d_is_reg(const struct dentry *d) { return __d_entry_type(d) == DF_REGULAR_TYPE; }
static inline bool d_is_special(const struct dentry *d) { return __d_entry_type(d) == DF_SPECIAL_TYPE; }
static inline bool d_is_file(const struct dentry *d) { return d_is_reg(d) || d_is_special(d); }
static inline bool d_is_negative(const struct dentry *d) { return d_is_miss(d); }
static inline bool d_is_positive(const struct dentry *d) { return !d_is_negative(d); }
static inline bool d_really_is_negative(const struct dentry *d) { return d->d_inode == NULL; }
static inline bool d_really_is_positive(const struct dentry *d) { return d->d_inode != NULL; }

static inline bool d_unhashed_or_killed(const struct dentry *d) { return d->d_flags & DF_KILLED; }

/* A new reference; the caller already holds one (or the parent's lock). */
static inline struct dentry *dget_dlock(struct dentry *dentry)
{
	if (dentry)
		dentry->d_lockref.count++;
	return dentry;
}

static inline struct dentry *dget(struct dentry *dentry)
{
	if (dentry)
		lockref_get(&dentry->d_lockref);
	return dentry;
}

static inline void dont_mount(struct dentry *dentry)
{
	spin_lock(&dentry->d_lock);
	dentry->d_flags |= DF_CANT_MOUNT;
	spin_unlock(&dentry->d_lock);
}

static inline int cant_mount(const struct dentry *dentry) { return dentry->d_flags & DF_CANT_MOUNT; }

__BEGIN_DECLS
/* Allocation: count 1, unhashed, negative; null when memory is short. */
struct dentry *d_alloc(struct dentry *parent, const struct qstr *name);
struct dentry *d_alloc_name(struct dentry *parent, const char *name);
struct dentry *d_alloc_anon(struct super_block *sb);
struct dentry *d_alloc_pseudo(struct super_block *sb, const struct qstr *name);
struct dentry *d_alloc_cursor(struct dentry *parent);
struct dentry *d_alloc_parallel(struct dentry *parent, const struct qstr *name,
				wait_queue_head_t *wq);
struct dentry *d_make_root(struct inode *root_inode);

/* Attaching inodes: each consumes one inode reference. */
void d_instantiate(struct dentry *dentry, struct inode *inode);
void d_instantiate_new(struct dentry *dentry, struct inode *inode);
void d_add(struct dentry *dentry, struct inode *inode);
struct dentry *d_splice_alias(struct inode *inode, struct dentry *dentry);
struct dentry *d_add_ci(struct dentry *dentry, struct inode *inode, struct qstr *name);
struct dentry *d_obtain_alias(struct inode *inode);
struct dentry *d_obtain_root(struct inode *inode);
struct dentry *d_instantiate_anon(struct dentry *dentry, struct inode *inode);
void d_tmpfile(struct dentry *dentry, struct inode *inode);
void d_lookup_done(struct dentry *dentry);

/* Lookup. */
struct dentry *__d_lookup_rcu(const struct dentry *parent, const struct qstr *name,
			      unsigned int *seqp);
struct dentry *__d_lookup(const struct dentry *parent, const struct qstr *name);
struct dentry *d_lookup(const struct dentry *parent, const struct qstr *name);
struct dentry *d_hash_and_lookup(struct dentry *dir, struct qstr *name);
struct dentry *d_exact_alias(struct dentry *entry, struct inode *inode);
struct dentry *d_find_any_alias(struct inode *inode);
struct dentry *d_find_alias(struct inode *inode);
struct dentry *dget_parent(struct dentry *dentry);
void take_dentry_name_snapshot(struct name_snapshot *name, struct dentry *dentry);
void release_dentry_name_snapshot(struct name_snapshot *name);

/* Hashing, removal, moves. */
void d_rehash(struct dentry *dentry);
void __d_drop(struct dentry *dentry) __requires(&dentry->d_lock);
void d_drop(struct dentry *dentry);
void d_delete(struct dentry *dentry);
void d_move(struct dentry *dentry, struct dentry *target);
void d_exchange(struct dentry *dentry1, struct dentry *dentry2);
struct dentry *d_ancestor(struct dentry *p1, struct dentry *p2);
bool is_subdir(struct dentry *new_dentry, struct dentry *old_dentry);
int d_set_mounted(struct dentry *dentry);
void d_set_d_op(struct dentry *dentry, const struct dentry_operations *op);
void d_set_fallthru(struct dentry *dentry);

/* References, reclaim and tree walks. */
void dput(struct dentry *dentry);
void d_prune_aliases(struct inode *inode);
void shrink_dcache_sb(struct super_block *sb);
void shrink_dcache_parent(struct dentry *parent);
void shrink_dcache_for_umount(struct super_block *sb);
void d_invalidate(struct dentry *dentry);
void d_genocide(struct dentry *root);
int path_has_submounts(const struct path *parent);
void d_walk(struct dentry *parent, void *data, enum d_walk_ret (*enter)(void *, struct dentry *));

/* Start-up. */
void vfs_caches_init_early(void);
void vfs_caches_init(void);
__END_DECLS

#endif /* _NORVA_DCACHE_H */
