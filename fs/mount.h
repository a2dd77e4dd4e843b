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
	void *mnt_fsnotify_marks;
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

struct mount *__lookup_mnt(struct vfsmount *mnt, struct dentry *dentry);
bool legitimize_mnt(struct vfsmount *mnt, unsigned seq);
struct mountpoint *lock_mount(struct path *path);
void unlock_mount(struct mountpoint *where);
void mnt_set_mountpoint(struct mount *mnt, struct mountpoint *mp, struct mount *child_mnt);
void commit_tree(struct mount *mnt);
int graft_tree(struct mount *mnt, struct mount *p, struct mountpoint *mp);
void umount_tree(struct mount *mnt);
struct mnt_namespace *create_mnt_ns(struct vfsmount *mnt);
int finish_automount(struct vfsmount *m, struct path *path);
bool is_path_reachable(struct mount *mnt, struct dentry *dentry, const struct path *root);
unsigned int mnt_get_count(struct mount *mnt);
void namespace_lock(void);
void namespace_unlock(void);

#endif
