// SPDX-License-Identifier: GPL-2.0
/*
 * Mount propagation: a mount made on one member of a peer group is made
 * on every member, and flows one way to slaves. Every entry point runs
 * with namespace_sem held for writing; what lookup can see changes under
 * mount_lock.
 */
#include <norva/mount.h>
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/nsproxy.h>
#include <norva/sched.h>
#include <norva/user_namespace.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include "pnode.h"

static inline struct mount *next_peer(struct mount *p)
{
	return list_entry(p->mnt_share.next, struct mount, mnt_share);
}

static inline struct mount *first_slave(struct mount *p)
{
	return list_entry(p->mnt_slave_list.next, struct mount, mnt_slave);
}

static inline struct mount *last_slave(struct mount *p)
{
	return list_entry(p->mnt_slave_list.prev, struct mount, mnt_slave);
}

static inline struct mount *next_slave(struct mount *p)
{
	return list_entry(p->mnt_slave.next, struct mount, mnt_slave);
}

static inline bool peers(struct mount *m1, struct mount *m2)
{
	return m1->mnt_group_id == m2->mnt_group_id && m1->mnt_group_id;
}

/* The first master group with a member in mnt's namespace reachable from root. */
int get_dominating_id(struct mount *mnt, const struct path *root)
{
	struct mount *m;

	for (m = mnt->mnt_master; m; m = m->mnt_master) {
		struct mount *d = m;

		do {
			if (d->mnt_ns == mnt->mnt_ns && is_path_reachable(d, d->mnt.mnt_root, root))
				return d->mnt_group_id;
			d = next_peer(d);
		} while (d != m);
	}
	return 0;
}

static void do_make_slave(struct mount *mnt)
{
	struct mount *master, *slave_mnt;

	if (list_empty(&mnt->mnt_share)) {
		if (IS_MNT_SHARED(mnt)) {
			mnt_release_group_id(mnt);
			CLEAR_MNT_SHARED(mnt);
		}
		master = mnt->mnt_master;
		if (!master) {
			struct list_head *p = &mnt->mnt_slave_list;

			while (!list_empty(p)) {
				slave_mnt = list_first_entry(p, struct mount, mnt_slave);
				list_del_init(&slave_mnt->mnt_slave);
				slave_mnt->mnt_master = nullptr;
			}
			return;
		}
	} else {
		struct mount *m;

		/* Prefer a peer that shows the same part of the file system. */
		for (m = master = next_peer(mnt); m != mnt; m = next_peer(m)) {
			if (m->mnt.mnt_root == mnt->mnt.mnt_root) {
				master = m;
				break;
			}
		}
		list_del_init(&mnt->mnt_share);
		mnt->mnt_group_id = 0;
		CLEAR_MNT_SHARED(mnt);
	}
	list_for_each_entry(slave_mnt, &mnt->mnt_slave_list, mnt_slave)
		slave_mnt->mnt_master = master;
	list_move(&mnt->mnt_slave, &master->mnt_slave_list);
	list_splice(&mnt->mnt_slave_list, master->mnt_slave_list.prev);
	INIT_LIST_HEAD(&mnt->mnt_slave_list);
	mnt->mnt_master = master;
}

/* Under the mount_lock writer lock; a new shared mount already has its group ID. */
void change_mnt_propagation(struct mount *mnt, int type)
{
	if (type == MS_SHARED_TYPE) {
		set_mnt_shared(mnt);
		return;
	}
	do_make_slave(mnt);
	if (type != MS_SLAVE_TYPE) {
		list_del_init(&mnt->mnt_slave);
		mnt->mnt_master = nullptr;
		if (type == MS_UNBINDABLE_TYPE)
			mnt->mnt.mnt_flags |= MNT_UNBINDABLE;
		else
			mnt->mnt.mnt_flags &= ~MNT_UNBINDABLE;
	}
}

/* The next mount in the propagation tree of origin, depth first. */
struct mount *propagation_next(struct mount *m, struct mount *origin)
{
	if (!IS_MNT_NEW(m) && !list_empty(&m->mnt_slave_list))
		return first_slave(m);

	while (1) {
		struct mount *master = m->mnt_master;

		if (master == origin->mnt_master) {
			struct mount *next = next_peer(m);
			return (next == origin) ? nullptr : next;
		} else if (m->mnt_slave.next != &master->mnt_slave_list)
			return next_slave(m);
		m = master;
	}
}

static struct mount *skip_propagation_subtree(struct mount *m, struct mount *origin)
{
	if (!IS_MNT_NEW(m) && !list_empty(&m->mnt_slave_list))
		return last_slave(m);
	return m;
}

/* The first member of the next peer group below origin; every group once. */
struct mount *next_group(struct mount *m, struct mount *origin)
{
	while (1) {
		while (1) {
			struct mount *next;

			if (!IS_MNT_NEW(m) && !list_empty(&m->mnt_slave_list))
				return first_slave(m);
			next = next_peer(m);
			if (m->mnt_group_id == origin->mnt_group_id) {
				if (next == origin)
					return nullptr;
			} else if (m->mnt_slave.next != &next->mnt_slave)
				break;
			m = next;
		}
		/* m is the last peer of its group */
		while (1) {
			struct mount *master = m->mnt_master;

			if (m->mnt_slave.next != &master->mnt_slave_list)
				return next_slave(m);
			m = next_peer(master);
			if (master->mnt_group_id == origin->mnt_group_id)
				break;
			if (master->mnt_slave.next == &m->mnt_slave)
				break;
			m = master;
		}
		if (m == origin)
			return nullptr;
	}
}

/* The state of one propagate_mnt; safe as file-level state under namespace_sem. */
static struct mount *last_dest, *first_source, *last_source, *dest_master;
static struct mountpoint *mp;
static struct hlist_head *list;
static struct user_namespace *user_ns;

static int propagate_one(struct mount *m)
{
	struct mount *child;
	int type;

	/* Copies made by this propagation receive nothing themselves. */
	if (IS_MNT_NEW(m))
		return 0;
	/* A mount that does not show the mount point receives nothing. */
	if (!is_subdir(mp->m_dentry, m->mnt.mnt_root))
		return 0;
	if (peers(m, last_dest)) {
		type = CL_MAKE_SHARED;
	} else {
		struct mount *n, *p;
		bool done;

		for (n = m;; n = p) {
			p = n->mnt_master;
			if (p == dest_master || IS_MNT_MARKED(p))
				break;
		}
		do {
			struct mount *parent = last_source->mnt_parent;

			if (last_source == first_source)
				break;
			done = parent->mnt_master == p;
			if (done && peers(n, parent))
				break;
			last_source = last_source->mnt_master;
		} while (!done);

		type = CL_SLAVE;
		if (IS_MNT_SHARED(m))
			type |= CL_MAKE_SHARED;
	}

	if (m->mnt_ns->user_ns != user_ns)
		type |= CL_UNPRIVILEGED;
	child = copy_tree(last_source, last_source->mnt.mnt_root, type);
	if (IS_ERR(child))
		return PTR_ERR(child);
	child->mnt.mnt_flags &= ~MNT_LOCKED;
	spin_lock(&mount_lock.lock);
	mnt_set_mountpoint(m, mp, child);
	if (m->mnt_master != dest_master)
		SET_MNT_MARK(m->mnt_master);
	spin_unlock(&mount_lock.lock);
	last_dest = m;
	last_source = child;
	hlist_add_head(&child->mnt_hash, list);
	return count_mounts(m->mnt_ns, child);
}

/*
 * Copy source_mnt to every mount that receives propagation from the
 * shared dest_mnt. The copies are attached to their receivers but not
 * committed; tree_list holds them for the caller.
 */
int propagate_mnt(struct mount *dest_mnt, struct mountpoint *dest_mp, struct mount *source_mnt,
		  struct hlist_head *tree_list)
{
	struct mount *m, *n;
	int ret = 0;

	user_ns = current->nsproxy->mnt_ns->user_ns;
	last_dest = dest_mnt;
	first_source = source_mnt;
	last_source = source_mnt;
	mp = dest_mp;
	list = tree_list;
	dest_master = dest_mnt->mnt_master;

	for (n = next_peer(dest_mnt); n != dest_mnt; n = next_peer(n)) {
		ret = propagate_one(n);
		if (ret)
			goto out;
	}

	for (m = next_group(dest_mnt, dest_mnt); m; m = next_group(m, dest_mnt)) {
		n = m;
		do {
			ret = propagate_one(n);
			if (ret)
				goto out;
			n = next_peer(n);
		} while (n != m);
	}
out:
	spin_lock(&mount_lock.lock);
	hlist_for_each_entry(n, tree_list, mnt_hash) {
		m = n->mnt_parent;
		if (m->mnt_master != dest_mnt->mnt_master)
			CLEAR_MNT_MARK(m->mnt_master);
	}
	spin_unlock(&mount_lock.lock);
	return ret;
}

static struct mount *find_topper(struct mount *mnt)
{
	struct mount *child;

	if (!list_is_singular(&mnt->mnt_mounts))
		return nullptr;
	child = list_first_entry(&mnt->mnt_mounts, struct mount, mnt_child);
	if (child->mnt_mountpoint != mnt->mnt.mnt_root)
		return nullptr;
	return child;
}

static inline int do_refcount_check(struct mount *mnt, int count)
{
	return (int)mnt_get_count(mnt) > count;
}

/*
 * 1 when mnt, or a copy of it that an unmount would take too, has more
 * users than allowed (mount_lock writer lock held).
 */
int propagate_mount_busy(struct mount *mnt, int refcnt)
{
	struct mount *m, *child, *topper;
	struct mount *parent = mnt->mnt_parent;

	if (mnt == parent)
		return do_refcount_check(mnt, refcnt);

	if (!list_empty(&mnt->mnt_mounts) || do_refcount_check(mnt, refcnt))
		return 1;

	for (m = propagation_next(parent, parent); m; m = propagation_next(m, parent)) {
		int count = 1;

		child = __lookup_mnt(&m->mnt, mnt->mnt_mountpoint);
		if (!child)
			continue;
		/* A copy covered only by a topper counts the topper's reference too. */
		topper = find_topper(child);
		if (topper)
			count += 1;
		else if (!list_empty(&child->mnt_mounts))
			continue;
		if (do_refcount_check(child, count))
			return 1;
	}
	return 0;
}

/* Clear the locked flag of every copy of mnt that an unmount takes with it. */
void propagate_mount_unlock(struct mount *mnt)
{
	struct mount *parent = mnt->mnt_parent;
	struct mount *m, *child;

	BUG_ON(parent == mnt);
	for (m = propagation_next(parent, parent); m; m = propagation_next(m, parent)) {
		child = __lookup_mnt(&m->mnt, mnt->mnt_mountpoint);
		if (child)
			child->mnt.mnt_flags &= ~MNT_LOCKED;
	}
}

static void umount_one(struct mount *mnt, struct list_head *to_umount)
{
	CLEAR_MNT_MARK(mnt);
	mnt->mnt.mnt_flags |= MNT_UMOUNT;
	list_del_init(&mnt->mnt_child);
	list_del_init(&mnt->mnt_umounting);
	list_move_tail(&mnt->mnt_list, to_umount);
}

/* True when mnt was removed (progress); a mount with other children is restored. */
static bool __propagate_umount(struct mount *mnt, struct list_head *to_umount,
			       struct list_head *to_restore)
{
	bool progress = false;
	struct mount *child;

	if (mnt->mnt.mnt_flags & (MNT_UMOUNT | MNT_MARKED))
		goto out;

	list_for_each_entry(child, &mnt->mnt_mounts, mnt_child) {
		if (child->mnt_mountpoint == mnt->mnt.mnt_root)
			continue;
		if (!list_empty(&child->mnt_umounting) && IS_MNT_MARKED(child))
			continue;
		goto children;
	}

	SET_MNT_MARK(mnt);
	progress = true;
	if (!IS_MNT_LOCKED(mnt)) {
		umount_one(mnt, to_umount);
	} else {
children:
		list_move_tail(&mnt->mnt_umounting, to_restore);
	}
out:
	return progress;
}

static void umount_list(struct list_head *to_umount, struct list_head *to_restore)
{
	struct mount *mnt, *child, *tmp;

	list_for_each_entry(mnt, to_umount, mnt_list) {
		list_for_each_entry_safe(child, tmp, &mnt->mnt_mounts, mnt_child) {
			if (child->mnt_mountpoint == mnt->mnt.mnt_root)
				list_move_tail(&child->mnt_umounting, to_restore);
			else
				umount_one(child, to_umount);
		}
	}
}

static void restore_mounts(struct list_head *to_restore)
{
	while (!list_empty(to_restore)) {
		struct mount *mnt, *parent;
		struct mountpoint *where;

		mnt = list_first_entry(to_restore, struct mount, mnt_umounting);
		CLEAR_MNT_MARK(mnt);
		list_del_init(&mnt->mnt_umounting);

		/* A topper slides down onto the first ancestor that stays. */
		where = mnt->mnt_mp;
		parent = mnt->mnt_parent;
		while (parent->mnt.mnt_flags & MNT_UMOUNT) {
			where = parent->mnt_mp;
			parent = parent->mnt_parent;
		}
		if (parent != mnt->mnt_parent)
			mnt_change_mountpoint(parent, where, mnt);
	}
}

static void cleanup_umount_visitations(struct list_head *visited)
{
	while (!list_empty(visited)) {
		struct mount *mnt = list_first_entry(visited, struct mount, mnt_umounting);
		list_del_init(&mnt->mnt_umounting);
	}
}

/*
 * Append to list every copy that an unmount of the mounts on it takes
 * along (mount_lock writer lock held; the mounts carry MNT_UMOUNT).
 */
int propagate_umount(struct list_head *list)
{
	struct mount *mnt;
	LIST_HEAD(to_restore);
	LIST_HEAD(to_umount);
	LIST_HEAD(visited);

	list_for_each_entry_reverse(mnt, list, mnt_list) {
		struct mount *parent = mnt->mnt_parent;
		struct mount *m;

		if (!list_empty(&mnt->mnt_umounting))
			continue;
		list_add_tail(&mnt->mnt_umounting, &visited);
		for (m = propagation_next(parent, parent); m; m = propagation_next(m, parent)) {
			struct mount *child = __lookup_mnt(&m->mnt, mnt->mnt_mountpoint);

			if (!child)
				continue;
			if (!list_empty(&child->mnt_umounting)) {
				m = skip_propagation_subtree(m, parent);
				continue;
			} else if (child->mnt.mnt_flags & MNT_UMOUNT) {
				list_add_tail(&child->mnt_umounting, &visited);
				continue;
			}
			while (__propagate_umount(child, &to_umount, &to_restore)) {
				child = child->mnt_parent;
				if (list_empty(&child->mnt_umounting))
					break;
			}
		}
	}

	umount_list(&to_umount, &to_restore);
	restore_mounts(&to_restore);
	cleanup_umount_visitations(&visited);
	list_splice_tail(&to_umount, list);
	return 0;
}
