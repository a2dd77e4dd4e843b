// SPDX-License-Identifier: GPL-2.0
/*
 * Marks: one group's interest in one inode or mount. The marks of an
 * object hang on its connector, sorted in group order; a connector of an
 * inode holds an inode reference. Lists are read under fsnotify_mark_srcu
 * without locks, so marks whose last reference is gone and detached
 * connectors are freed by workers after a grace period (marks in batches,
 * one tick after the first of them).
 */
#include <norva/bug.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/guard.h>
#include <norva/rculist.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/wait_bit.h>
#include <norva/workqueue.h>
#include "../mount.h"
#include "fsnotify.h"

static DEFINE_SPINLOCK(destroy_lock);
static struct list_head destroy_list __guarded_by(destroy_lock) = LIST_HEAD_INIT(destroy_list);
static struct fsnotify_mark_connector *connector_destroy_list __guarded_by(destroy_lock);

static void fsnotify_mark_destroy_workfn(struct work_struct *work);
static struct delayed_work reaper_work;
static void fsnotify_connector_destroy_workfn(struct work_struct *work);
static DECLARE_WORK(connector_reaper_work, fsnotify_connector_destroy_workfn);

static struct inode *conn_inode(struct fsnotify_mark_connector *conn)
{
	return container_of(conn->obj, struct inode, i_fsnotify_marks);
}

static struct mount *conn_mount(struct fsnotify_mark_connector *conn)
{
	return container_of(conn->obj, struct mount, mnt_fsnotify_marks);
}

extern "C" {

int fsnotify_compare_groups(struct fsnotify_group *a, struct fsnotify_group *b)
{
	if (a == b)
		return 0;
	if (!a)
		return 1;
	if (!b)
		return -1;
	if (a->priority < b->priority)
		return 1;
	if (a->priority > b->priority)
		return -1;
	return a < b ? 1 : -1;
}

struct inode *fsnotify_conn_inode(struct fsnotify_mark_connector *conn)
{
	return conn->type == FSNOTIFY_OBJ_TYPE_INODE ? conn_inode(conn) : nullptr;
}

struct vfsmount *fsnotify_conn_mount(struct fsnotify_mark_connector *conn)
{
	return conn->type == FSNOTIFY_OBJ_TYPE_VFSMOUNT ? &conn_mount(conn)->mnt : nullptr;
}

u32 fsnotify_conn_mask(struct fsnotify_mark_connector *conn)
{
	if (conn->type == FSNOTIFY_OBJ_TYPE_INODE)
		return conn_inode(conn)->i_fsnotify_mask;
	if (conn->type == FSNOTIFY_OBJ_TYPE_VFSMOUNT)
		return conn_mount(conn)->mnt_fsnotify_mask;
	WARN_ON(1);
	return 0;
}

void fsnotify_init_mark(struct fsnotify_mark *mark, struct fsnotify_group *group)
{
	memset(mark, 0, sizeof(*mark));
	spin_lock_init(&mark->lock);
	refcount_set(&mark->refcnt, 1);
	fsnotify_get_group(group);
	mark->group = group;
	INIT_LIST_HEAD(&mark->g_list);
}

void fsnotify_get_mark(struct fsnotify_mark *mark)
{
	WARN_ON_ONCE(!refcount_read(&mark->refcnt));
	refcount_inc(&mark->refcnt);
}

} /* extern "C" */

static void __fsnotify_recalc_mask(struct fsnotify_mark_connector *conn) __requires(conn->lock)
{
	struct fsnotify_mark *mark;
	u32 new_mask = 0;

	assert_spin_locked(&conn->lock);
	if (conn->type == FSNOTIFY_OBJ_TYPE_DETACHED)
		return;
	hlist_for_each_entry(mark, &conn->list, obj_list)
		if (mark->flags & FSNOTIFY_MARK_FLAG_ATTACHED)
			new_mask |= mark->mask;
	if (conn->type == FSNOTIFY_OBJ_TYPE_INODE)
		WRITE_ONCE(conn_inode(conn)->i_fsnotify_mask, new_mask);
	else if (conn->type == FSNOTIFY_OBJ_TYPE_VFSMOUNT)
		WRITE_ONCE(conn_mount(conn)->mnt_fsnotify_mask, new_mask);
}

extern "C" void fsnotify_recalc_mask(struct fsnotify_mark_connector *conn)
{
	if (!conn)
		return;
	{
		nv::guard<spinlock_t> g(&conn->lock);
		__fsnotify_recalc_mask(conn);
	}
	if (conn->type == FSNOTIFY_OBJ_TYPE_INODE)
		__fsnotify_update_child_dentry_flags(conn_inode(conn));
}

/* Unhook conn from its object; the inode to drop, if any. */
static struct inode *fsnotify_detach_connector_from_object(struct fsnotify_mark_connector *conn)
	__requires(conn->lock)
{
	struct inode *inode = nullptr;

	if (conn->type == FSNOTIFY_OBJ_TYPE_DETACHED)
		return nullptr;
	if (conn->type == FSNOTIFY_OBJ_TYPE_INODE) {
		inode = conn_inode(conn);
		inode->i_fsnotify_mask = 0;
		atomic_long_inc(&inode->i_sb->s_fsnotify_inode_refs);
	} else if (conn->type == FSNOTIFY_OBJ_TYPE_VFSMOUNT) {
		conn_mount(conn)->mnt_fsnotify_mask = 0;
	}
	smp_store_release(conn->obj, (struct fsnotify_mark_connector *)nullptr);
	conn->obj = nullptr;
	conn->type = FSNOTIFY_OBJ_TYPE_DETACHED;
	return inode;
}

static void fsnotify_drop_object(struct inode *inode)
{
	struct super_block *sb;

	if (!inode)
		return;
	sb = inode->i_sb;
	iput(inode);
	if (atomic_long_dec_and_test(&sb->s_fsnotify_inode_refs))
		wake_up_var(&sb->s_fsnotify_inode_refs);
}

static void fsnotify_queue_connector_free(struct fsnotify_mark_connector *conn)
{
	{
		nv::guard<spinlock_t> g(&destroy_lock);
		conn->destroy_next = connector_destroy_list;
		connector_destroy_list = conn;
	}
	queue_work(system_unbound_wq, &connector_reaper_work);
}

static void fsnotify_final_mark_destroy(struct fsnotify_mark *mark)
{
	struct fsnotify_group *group = mark->group;

	if (WARN_ON_ONCE(!group))
		return;
	group->ops->free_mark(mark);
	fsnotify_put_group(group);
}

extern "C" void fsnotify_put_mark(struct fsnotify_mark *mark) __no_thread_safety_analysis
{
	/* The connector lock is taken only by the decrement that reaches zero. */
	struct fsnotify_mark_connector *conn = READ_ONCE(mark->connector);
	struct inode *inode = nullptr;
	bool free_conn = false;

	if (!conn) {
		if (refcount_dec_and_test(&mark->refcnt))
			fsnotify_final_mark_destroy(mark);
		return;
	}
	if (!refcount_dec_and_lock(&mark->refcnt, &conn->lock))
		return;

	hlist_del_init_rcu(&mark->obj_list);
	if (hlist_empty(&conn->list)) {
		inode = fsnotify_detach_connector_from_object(conn);
		free_conn = true;
	} else {
		__fsnotify_recalc_mask(conn);
	}
	WRITE_ONCE(mark->connector, nullptr);
	spin_unlock(&conn->lock);

	fsnotify_drop_object(inode);
	if (free_conn)
		fsnotify_queue_connector_free(conn);

	{
		nv::guard<spinlock_t> g(&destroy_lock);
		list_add(&mark->g_list, &destroy_list);
	}
	queue_delayed_work(system_unbound_wq, &reaper_work, 1);
}

static void fsnotify_mark_destroy_workfn(struct work_struct *work)
{
	struct fsnotify_mark *mark, *next;
	LIST_HEAD(private_destroy_list);

	{
		nv::guard<spinlock_t> g(&destroy_lock);
		list_replace_init(&destroy_list, &private_destroy_list);
	}
	synchronize_srcu(&fsnotify_mark_srcu);
	list_for_each_entry_safe(mark, next, &private_destroy_list, g_list) {
		list_del_init(&mark->g_list);
		fsnotify_final_mark_destroy(mark);
	}
}

static void fsnotify_connector_destroy_workfn(struct work_struct *work)
{
	struct fsnotify_mark_connector *conn, *free;

	{
		nv::guard<spinlock_t> g(&destroy_lock);
		conn = connector_destroy_list;
		connector_destroy_list = nullptr;
	}
	synchronize_srcu(&fsnotify_mark_srcu);
	while (conn) {
		free = conn;
		conn = conn->destroy_next;
		kmem_cache_free(fsnotify_mark_connector_cachep, free);
	}
}

void fsnotify_mark_setup(void)
{
	INIT_DELAYED_WORK(&reaper_work, fsnotify_mark_destroy_workfn);
}

extern "C" void fsnotify_wait_marks_destroyed(void)
{
	flush_delayed_work(&reaper_work);
}

/* The object's attached connector, locked; NULL when it has none. */
static struct fsnotify_mark_connector *fsnotify_grab_connector(fsnotify_connp_t *connp)
	__no_thread_safety_analysis /* returns the connector locked, or nothing */
{
	struct fsnotify_mark_connector *conn;
	int idx = srcu_read_lock(&fsnotify_mark_srcu);

	conn = srcu_dereference(*connp, &fsnotify_mark_srcu);
	if (conn) {
		spin_lock(&conn->lock);
		if (conn->type == FSNOTIFY_OBJ_TYPE_DETACHED) {
			spin_unlock(&conn->lock);
			conn = nullptr;
		}
	}
	srcu_read_unlock(&fsnotify_mark_srcu, idx);
	return conn;
}

/* Give the object a connector; -ENOMEM when none can be allocated. */
static int fsnotify_attach_connector_to_object(fsnotify_connp_t *connp, unsigned int type)
{
	struct fsnotify_mark_connector *conn;
	struct inode *inode = nullptr;

	conn = (struct fsnotify_mark_connector *)kmem_cache_alloc(fsnotify_mark_connector_cachep,
								  GFP_KERNEL);
	if (!conn)
		return -ENOMEM;
	spin_lock_init(&conn->lock);
	INIT_HLIST_HEAD(&conn->list);
	conn->type = type;
	conn->obj = connp;
	if (type == FSNOTIFY_OBJ_TYPE_INODE)
		inode = igrab(container_of(connp, struct inode, i_fsnotify_marks));
	/* Someone else may have published one first. */
	if (cmpxchg(connp, (struct fsnotify_mark_connector *)nullptr, conn)) {
		if (inode)
			iput(inode);
		kmem_cache_free(fsnotify_mark_connector_cachep, conn);
	}
	return 0;
}

/* Put mark on the object's list in group order (-EEXIST for a duplicate). */
static int fsnotify_add_mark_list(struct fsnotify_mark *mark, fsnotify_connp_t *connp,
				  unsigned int type, int allow_dups) __no_thread_safety_analysis
{
	/* mark->lock and the connector lock are taken and dropped around the allocation. */
	struct fsnotify_mark *lmark, *last = nullptr;
	struct fsnotify_mark_connector *conn;
	int cmp, err = 0;

restart:
	spin_lock(&mark->lock);
	conn = fsnotify_grab_connector(connp);
	if (!conn) {
		spin_unlock(&mark->lock);
		err = fsnotify_attach_connector_to_object(connp, type);
		if (err)
			return err;
		goto restart;
	}

	if (hlist_empty(&conn->list)) {
		hlist_add_head_rcu(&mark->obj_list, &conn->list);
		goto added;
	}
	hlist_for_each_entry(lmark, &conn->list, obj_list) {
		last = lmark;
		if ((lmark->flags & FSNOTIFY_MARK_FLAG_ATTACHED) && lmark->group == mark->group &&
		    !allow_dups) {
			err = -EEXIST;
			goto out;
		}
		cmp = fsnotify_compare_groups(lmark->group, mark->group);
		if (cmp >= 0) {
			hlist_add_before_rcu(&mark->obj_list, &lmark->obj_list);
			goto added;
		}
	}
	hlist_add_behind_rcu(&mark->obj_list, &last->obj_list);
added:
	WRITE_ONCE(mark->connector, conn);
out:
	spin_unlock(&conn->lock);
	spin_unlock(&mark->lock);
	return err;
}

extern "C" {

int fsnotify_add_mark_locked(struct fsnotify_mark *mark, fsnotify_connp_t *connp, unsigned int type,
			     int allow_dups)
{
	struct fsnotify_group *group = mark->group;
	int ret;

	BUG_ON(!mutex_is_locked(&group->mark_mutex));

	{
		nv::guard<spinlock_t> g(&mark->lock);
		mark->flags |= FSNOTIFY_MARK_FLAG_ALIVE | FSNOTIFY_MARK_FLAG_ATTACHED;
		list_add(&mark->g_list, &group->marks_list);
		atomic_inc(&group->num_marks);
		fsnotify_get_mark(mark); /* for the group list */
	}

	if (WARN_ON(type != FSNOTIFY_OBJ_TYPE_INODE && type != FSNOTIFY_OBJ_TYPE_VFSMOUNT)) {
		ret = -EINVAL;
		goto err;
	}
	ret = fsnotify_add_mark_list(mark, connp, type, allow_dups);
	if (ret)
		goto err;
	if (mark->mask)
		fsnotify_recalc_mask(mark->connector);
	return 0;
err:
	{
		nv::guard<spinlock_t> g(&mark->lock);
		mark->flags &= ~(FSNOTIFY_MARK_FLAG_ALIVE | FSNOTIFY_MARK_FLAG_ATTACHED);
		list_del_init(&mark->g_list);
	}
	atomic_dec(&group->num_marks);
	fsnotify_put_mark(mark);
	return ret;
}

int fsnotify_add_mark(struct fsnotify_mark *mark, fsnotify_connp_t *connp, unsigned int type,
		      int allow_dups)
{
	struct fsnotify_group *group = mark->group;

	nv::guard<struct mutex> g(&group->mark_mutex);
	fsnotify_mark_mutex_held(mark);
	return fsnotify_add_mark_locked(mark, connp, type, allow_dups);
}

struct fsnotify_mark *fsnotify_find_mark(fsnotify_connp_t *connp, struct fsnotify_group *group)
	__no_thread_safety_analysis /* the grabbed connector comes locked */
{
	struct fsnotify_mark_connector *conn = fsnotify_grab_connector(connp);
	struct fsnotify_mark *mark;

	if (!conn)
		return nullptr;
	hlist_for_each_entry(mark, &conn->list, obj_list) {
		if (mark->group == group && (mark->flags & FSNOTIFY_MARK_FLAG_ATTACHED)) {
			fsnotify_get_mark(mark);
			spin_unlock(&conn->lock);
			return mark;
		}
	}
	spin_unlock(&conn->lock);
	return nullptr;
}

void fsnotify_detach_mark(struct fsnotify_mark *mark)
{
	struct fsnotify_group *group = mark->group;

	WARN_ON_ONCE(!mutex_is_locked(&group->mark_mutex));
	{
		nv::guard<spinlock_t> g(&mark->lock);
		if (!(mark->flags & FSNOTIFY_MARK_FLAG_ATTACHED))
			return;
		mark->flags &= ~FSNOTIFY_MARK_FLAG_ATTACHED;
		list_del_init(&mark->g_list);
	}
	atomic_dec(&group->num_marks);
	fsnotify_put_mark(mark);
}

void fsnotify_free_mark(struct fsnotify_mark *mark)
{
	struct fsnotify_group *group = mark->group;

	{
		nv::guard<spinlock_t> g(&mark->lock);
		if (!(mark->flags & FSNOTIFY_MARK_FLAG_ALIVE))
			return;
		mark->flags &= ~FSNOTIFY_MARK_FLAG_ALIVE;
	}
	if (group->ops->freeing_mark)
		group->ops->freeing_mark(mark, group);
}

void fsnotify_destroy_mark(struct fsnotify_mark *mark, struct fsnotify_group *group)
{
	{
		nv::guard<struct mutex> g(&group->mark_mutex);
		fsnotify_mark_mutex_held(mark);
		fsnotify_detach_mark(mark);
	}
	fsnotify_free_mark(mark);
}

void fsnotify_clear_marks_by_group(struct fsnotify_group *group, unsigned int type_mask)
	__no_thread_safety_analysis /* the list is the group's, or private under mark_mutex */
{
	struct fsnotify_mark *lmark, *mark;
	LIST_HEAD(to_free);
	struct list_head *head = &to_free;

	if (type_mask == FSNOTIFY_OBJ_ALL_TYPES_MASK) {
		head = &group->marks_list;
	} else {
		nv::guard<struct mutex> g(&group->mark_mutex);
		list_for_each_entry_safe(mark, lmark, &group->marks_list, g_list) {
			struct fsnotify_mark_connector *conn = mark->connector;

			if (conn && ((1U << conn->type) & type_mask))
				list_move(&mark->g_list, &to_free);
		}
	}

	/* Only the first mark is safe: mark_mutex is dropped for each freeing. */
	while (1) {
		mutex_lock(&group->mark_mutex);
		if (list_empty(head)) {
			mutex_unlock(&group->mark_mutex);
			break;
		}
		mark = list_first_entry(head, struct fsnotify_mark, g_list);
		fsnotify_get_mark(mark);
		fsnotify_detach_mark(mark);
		mutex_unlock(&group->mark_mutex);
		fsnotify_free_mark(mark);
		fsnotify_put_mark(mark);
	}
}

void fsnotify_destroy_marks(fsnotify_connp_t *connp) __no_thread_safety_analysis
{
	/* The connector lock is dropped around each mark's destruction. */
	struct fsnotify_mark_connector *conn;
	struct fsnotify_mark *mark, *old_mark = nullptr;
	struct inode *inode;

	conn = fsnotify_grab_connector(connp);
	if (!conn)
		return;
	hlist_for_each_entry(mark, &conn->list, obj_list) {
		fsnotify_get_mark(mark);
		spin_unlock(&conn->lock);
		if (old_mark)
			fsnotify_put_mark(old_mark);
		old_mark = mark;
		fsnotify_destroy_mark(mark, mark->group);
		spin_lock(&conn->lock);
	}
	/* Marks still referenced elsewhere stay on the list; the object goes now. */
	inode = fsnotify_detach_connector_from_object(conn);
	spin_unlock(&conn->lock);
	if (old_mark)
		fsnotify_put_mark(old_mark);
	fsnotify_drop_object(inode);
}

} /* extern "C" */

static void fsnotify_put_mark_wake(struct fsnotify_mark *mark)
{
	if (mark) {
		struct fsnotify_group *group = mark->group;

		fsnotify_put_mark(mark);
		if (atomic_dec_and_test(&group->user_waits) && READ_ONCE(group->shutdown))
			wake_up(&group->notification_waitq);
	}
}

static bool fsnotify_get_mark_safe(struct fsnotify_mark *mark)
{
	if (!mark)
		return true;
	if (refcount_inc_not_zero(&mark->refcnt)) {
		spin_lock(&mark->lock);
		if (mark->flags & FSNOTIFY_MARK_FLAG_ATTACHED) {
			atomic_inc(&mark->group->user_waits);
			spin_unlock(&mark->lock);
			return true;
		}
		spin_unlock(&mark->lock);
		fsnotify_put_mark(mark);
	}
	return false;
}

extern "C" {

bool fsnotify_prepare_user_wait(struct fsnotify_iter_info *iter_info)
{
	int type;

	for (type = 0; type < FSNOTIFY_OBJ_TYPE_COUNT; type++) {
		if (!fsnotify_get_mark_safe(iter_info->marks[type]))
			goto fail;
	}
	srcu_read_unlock(&fsnotify_mark_srcu, iter_info->srcu_idx);
	return true;
fail:
	for (type--; type >= 0; type--)
		fsnotify_put_mark_wake(iter_info->marks[type]);
	return false;
}

void fsnotify_finish_user_wait(struct fsnotify_iter_info *iter_info)
{
	iter_info->srcu_idx = srcu_read_lock(&fsnotify_mark_srcu);
	for (int type = 0; type < FSNOTIFY_OBJ_TYPE_COUNT; type++)
		fsnotify_put_mark_wake(iter_info->marks[type]);
}

} /* extern "C" */
