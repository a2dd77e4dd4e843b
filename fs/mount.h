/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The whole mount record, mount points and mount namespaces, private to
 * fs/. Other subsystems see only struct vfsmount (<norva/mount.h>).
 */
#ifndef _FS_MOUNT_H
#define _FS_MOUNT_H

#include <norva/mount.h>
#include <norva/fs_pin.h>
#include <norva/list.h>
#include <norva/llist.h>
#include <norva/seqlock.h>
#include <norva/wait.h>
#include <norva/atomic.h>
#include <norva/err.h>
#include <norva/user_namespace.h>
#include <norva/nsproxy.h>
#include <norva/capability.h>
#include <norva/sched.h>

struct mnt_pcp {
	int mnt_count;   /* references taken on this CPU */
	int mnt_writers; /* write accesses held through this CPU */
};

struct mnt_namespace {
	atomic_t count;
	struct ns_common ns;
	struct mount *root;
	struct list_head list; /* every mount, through mnt_list, in attach order */
	struct user_namespace *user_ns;
	void *ucounts;
	u64 seq;               /* creation order; a later namespace is larger */
	wait_queue_head_t poll;
	u64 event;
	unsigned int mounts;
	unsigned int pending_mounts;
};

struct mountpoint {
	struct hlist_node m_hash;
	struct dentry *m_dentry;
	struct hlist_head m_list; /* mounts attached here, through mnt_mp_list */
	int m_count;
};

struct mount {
	struct hlist_node mnt_hash;
	struct mount *mnt_parent;
	struct dentry *mnt_mountpoint;
	struct vfsmount mnt;
	union {
		struct callback_head mnt_rcu;
		struct llist_node mnt_llist;
	};
	struct mnt_pcp __percpu *mnt_pcp;
	struct list_head mnt_mounts;
	struct list_head mnt_child;
	struct list_head mnt_instance;
	const char *mnt_devname;
	struct list_head mnt_list;
	struct list_head mnt_expire;
	struct list_head mnt_share;
	struct list_head mnt_slave_list;
	struct list_head mnt_slave;
	struct mount *mnt_master;
	struct mnt_namespace *mnt_ns;
	struct mountpoint *mnt_mp;
	struct hlist_node mnt_mp_list;
	struct list_head mnt_umounting;
	struct fsnotify_mark_connector *mnt_fsnotify_marks;
	u32 mnt_fsnotify_mask;
	int mnt_id;
	int mnt_group_id;
	int mnt_expiry_mark;
	struct hlist_head mnt_pins;
	struct fs_pin mnt_umount;
	struct dentry *mnt_ex_mountpoint;
};

/* The mnt_ns of a long-term kernel-internal mount. */
#define MNT_NS_INTERNAL ERR_PTR(-EINVAL)

static inline struct mount *real_mount(struct vfsmount *mnt)
{
	return container_of(mnt, struct mount, mnt);
}

static inline int mnt_has_parent(struct mount *mnt)
{
	return mnt != mnt->mnt_parent;
}

static inline int is_mounted(struct vfsmount *mnt)
{
	/* neither detached nor internal */
	return !IS_ERR_OR_NULL(real_mount(mnt)->mnt_ns);
}

/* The mount table's sequence lock and the namespaces' tree lock. */
extern seqlock_t mount_lock;

static inline void lock_mount_hash(void) __acquire_cap(&mount_lock.lock) { write_seqlock(&mount_lock); }
static inline void unlock_mount_hash(void) __release_cap(&mount_lock.lock) { write_sequnlock(&mount_lock); }

/* How umount_tree unmounts. */
enum umount_tree_flags {
	UMOUNT_SYNC = 1,      /* not lazy: every mount is disconnected */
	UMOUNT_PROPAGATE = 2, /* the propagated copies go too */
	UMOUNT_CONNECTED = 4, /* stay connected to the parent when possible */
};

struct mount *__lookup_mnt(struct vfsmount *mnt, struct dentry *dentry);
bool legitimize_mnt(struct vfsmount *mnt, unsigned seq);
struct mountpoint *lock_mount(struct path *path);
void unlock_mount(struct mountpoint *where);
void mnt_set_mountpoint(struct mount *mnt, struct mountpoint *mp, struct mount *child_mnt);
void commit_tree(struct mount *mnt);
int graft_tree(struct mount *mnt, struct mount *p, struct mountpoint *mp);
void umount_tree(struct mount *mnt, enum umount_tree_flags how);
struct mnt_namespace *create_mnt_ns(struct vfsmount *mnt);
int finish_automount(struct vfsmount *m, struct path *path);
bool is_path_reachable(struct mount *mnt, struct dentry *dentry, const struct path *root);
unsigned int mnt_get_count(struct mount *mnt);
unsigned int mnt_get_writers(struct mount *mnt);
void mntput_no_expire(struct mount *mnt);
void namespace_lock(void);
void namespace_unlock(void);

/* The tree operations behind the mount calls (namespace_sem held). */
struct mountpoint *lookup_mountpoint(struct dentry *dentry);
struct mountpoint *get_mountpoint(struct dentry *dentry);
void put_mountpoint(struct mountpoint *mp);
struct mount *clone_mnt(struct mount *old, struct dentry *root, int flag);
struct mount *copy_tree(struct mount *mnt, struct dentry *dentry, int flag);
struct mount *next_mnt(struct mount *p, struct mount *root);
void attach_mnt(struct mount *mnt, struct mount *parent, struct mountpoint *mp);
void detach_mnt(struct mount *mnt, struct path *old_path);
void mnt_change_mountpoint(struct mount *parent, struct mountpoint *mp, struct mount *mnt);
int attach_recursive_mnt(struct mount *source_mnt, struct mount *dest_mnt, struct mountpoint *dest_mp,
			 struct path *parent_path);
int count_mounts(struct mnt_namespace *ns, struct mount *mnt);
int invent_group_ids(struct mount *mnt, bool recurse);
int do_add_mount(struct mount *newmnt, struct path *path, int mnt_flags);
void mnt_release_group_id(struct mount *mnt);
void touch_mnt_namespace(struct mnt_namespace *ns);
void mnt_ns_event_bump(void);
/* A mount-namespace file that a bind must not take (fs/namespace_files.cpp). */
bool mnt_ns_loop(struct dentry *dentry);
extern int sysctl_mount_max;

/* The caller may mount in its own mount namespace. */
static inline bool may_mount(void)
{
	return ns_capable(current->nsproxy->mnt_ns->user_ns, CAP_SYS_ADMIN);
}

/* A mount of the caller's own namespace. */
static inline bool check_mnt(struct mount *mnt)
{
	return mnt->mnt_ns == current->nsproxy->mnt_ns;
}

#endif
