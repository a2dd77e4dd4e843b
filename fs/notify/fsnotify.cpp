// SPDX-License-Identifier: GPL-2.0
/*
 * Event dispatch: find the marks an event concerns on the inode and the
 * mount, and call each interested group once, in group order (priority,
 * then group address, highest first). Both mark lists are kept in that
 * order, so one merge pass visits each group with its inode mark and its
 * mount mark together. Also the parent report, the rename cookie and the
 * clean-up at inode deletion, mount removal and unmount.
 */
#include <norva/dcache.h>
#include <norva/fsnotify.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/srcu.h>
#include <norva/wait.h>
#include <norva/wait_bit.h>
#include "../mount.h"
#include "fsnotify.h"

struct srcu_struct fsnotify_mark_srcu;
struct kmem_cache *fsnotify_mark_connector_cachep;
static atomic_t fsnotify_sync_cookie = ATOMIC_INIT(0);

extern "C" {

u32 fsnotify_get_cookie(void)
{
	return (u32)atomic_inc_return(&fsnotify_sync_cookie);
}

fsnotify_connp_t *fsnotify_mount_connp(struct vfsmount *mnt)
{
	return &real_mount(mnt)->mnt_fsnotify_marks;
}

bool fsnotify_inode_watches_children(struct inode *inode)
{
	u32 mask = READ_ONCE(inode->i_fsnotify_mask);

	return (mask & FS_EVENT_ON_CHILD) && (mask & FS_EVENTS_POSS_ON_CHILD);
}

void __fsnotify_update_child_dentry_flags(struct inode *inode)
{
	struct dentry *alias;
	bool watched;

	if (!S_ISDIR(inode->i_mode))
		return;
	watched = fsnotify_inode_watches_children(inode);

	nv::guard<spinlock_t> g(&inode->i_lock);
	hlist_for_each_entry(alias, &inode->i_dentry, d_u.d_alias) {
		struct dentry *child;

		nv::guard<spinlock_t> ga(&alias->d_lock);
		list_for_each_entry(child, &alias->d_subdirs, d_child) {
			if (!child->d_inode)
				continue;
			spin_lock(&child->d_lock);
			if (watched)
				child->d_flags |= DF_PARENT_WATCHED;
			else
				child->d_flags &= ~DF_PARENT_WATCHED;
			spin_unlock(&child->d_lock);
		}
	}
}

int __fsnotify_parent(const struct path *path, struct dentry *dentry, u32 mask)
{
	struct dentry *parent;
	struct inode *p_inode;
	int ret = 0;

	if (!dentry)
		dentry = path->dentry;
	if (!(READ_ONCE(dentry->d_flags) & DF_PARENT_WATCHED))
		return 0;

	parent = dget_parent(dentry);
	p_inode = parent->d_inode;

	if (!fsnotify_inode_watches_children(p_inode)) {
		/* Stale flag: the directory stopped watching its children. */
		__fsnotify_update_child_dentry_flags(p_inode);
	} else if (READ_ONCE(p_inode->i_fsnotify_mask) & mask & ALL_FSNOTIFY_EVENTS) {
		struct name_snapshot name;

		take_dentry_name_snapshot(&name, dentry);
		mask |= FS_EVENT_ON_CHILD;
		if (path)
			ret = fsnotify(p_inode, mask, path, FSNOTIFY_EVENT_PATH, name.name, 0);
		else
			ret = fsnotify(p_inode, mask, dentry->d_inode, FSNOTIFY_EVENT_INODE, name.name, 0);
		release_dentry_name_snapshot(&name);
	}
	dput(parent);
	return ret;
}

} /* extern "C" */

/* Call group's handler if its reported marks want the event. */
static int send_to_group(struct inode *to_tell, u32 mask, const void *data, int data_is,
			 u32 cookie, const unsigned char *file_name,
			 struct fsnotify_iter_info *iter_info)
{
	struct fsnotify_group *group = nullptr;
	u32 test_mask = mask & ALL_FSNOTIFY_EVENTS;
	u32 marks_mask = 0, marks_ignored_mask = 0;

	for (int type = 0; type < FSNOTIFY_OBJ_TYPE_COUNT; type++) {
		struct fsnotify_mark *mark = fsnotify_iter_mark(iter_info, type);

		if (!mark)
			continue;
		/* A modify clears the ignored masks that do not survive it. */
		if ((mask & FS_MODIFY) && !(mark->flags & FSNOTIFY_MARK_FLAG_IGNORED_SURV_MODIFY))
			WRITE_ONCE(mark->ignored_mask, 0);
		group = mark->group;
		marks_mask |= READ_ONCE(mark->mask);
		marks_ignored_mask |= READ_ONCE(mark->ignored_mask);
	}

	pr_debug("%s: group=%p to_tell=%p mask=%x marks_mask=%x marks_ignored_mask=%x data=%p data_is=%d cookie=%d\n",
		 __func__, group, to_tell, mask, marks_mask, marks_ignored_mask, data, data_is, cookie);

	if (!(test_mask & marks_mask & ~marks_ignored_mask))
		return 0;
	return group->ops->handle_event(group, to_tell, mask, data, data_is, file_name, cookie,
					iter_info);
}

static struct fsnotify_mark *fsnotify_first_mark(struct fsnotify_mark_connector *const *connp)
{
	struct fsnotify_mark_connector *conn = srcu_dereference(*connp, &fsnotify_mark_srcu);
	struct hlist_node *node = nullptr;

	if (conn)
		node = srcu_dereference(conn->list.first, &fsnotify_mark_srcu);
	return hlist_entry_safe(node, struct fsnotify_mark, obj_list);
}

static struct fsnotify_mark *fsnotify_next_mark(struct fsnotify_mark *mark)
{
	struct hlist_node *node = nullptr;

	if (mark)
		node = srcu_dereference(mark->obj_list.next, &fsnotify_mark_srcu);
	return hlist_entry_safe(node, struct fsnotify_mark, obj_list);
}

/* Report the lists whose current mark belongs to the first group in order. */
static bool fsnotify_iter_select_report_types(struct fsnotify_iter_info *iter_info)
{
	struct fsnotify_group *max_prio_group = nullptr;

	for (int type = 0; type < FSNOTIFY_OBJ_TYPE_COUNT; type++) {
		struct fsnotify_mark *mark = iter_info->marks[type];

		if (mark && fsnotify_compare_groups(max_prio_group, mark->group) > 0)
			max_prio_group = mark->group;
	}
	if (!max_prio_group)
		return false;

	iter_info->report_mask = 0;
	for (int type = 0; type < FSNOTIFY_OBJ_TYPE_COUNT; type++) {
		struct fsnotify_mark *mark = iter_info->marks[type];

		if (mark && fsnotify_compare_groups(max_prio_group, mark->group) == 0)
			iter_info->report_mask |= 1U << type;
	}
	return true;
}

static void fsnotify_iter_next(struct fsnotify_iter_info *iter_info)
{
	for (int type = 0; type < FSNOTIFY_OBJ_TYPE_COUNT; type++)
		if (iter_info->report_mask & (1U << type))
			iter_info->marks[type] = fsnotify_next_mark(iter_info->marks[type]);
}

extern "C" int fsnotify(struct inode *to_tell, u32 mask, const void *data, int data_is,
			const unsigned char *file_name, u32 cookie)
{
	struct fsnotify_iter_info iter_info = {};
	struct mount *mnt = nullptr;
	u32 test_mask = mask & ALL_FSNOTIFY_EVENTS;
	int ret = 0;

	if (data_is == FSNOTIFY_EVENT_PATH)
		mnt = real_mount(((const struct path *)data)->mnt);

	/* A child's event reaches the parent's inode marks only. */
	if (mask & FS_EVENT_ON_CHILD)
		mnt = nullptr;
	if (!READ_ONCE(to_tell->i_fsnotify_marks) && (!mnt || !READ_ONCE(mnt->mnt_fsnotify_marks)))
		return 0;
	/* A modify always walks the marks: it clears their ignored masks. */
	if (!(mask & FS_MODIFY) && !(test_mask & READ_ONCE(to_tell->i_fsnotify_mask)) &&
	    !(mnt && (test_mask & READ_ONCE(mnt->mnt_fsnotify_mask))))
		return 0;

	iter_info.srcu_idx = srcu_read_lock(&fsnotify_mark_srcu);
	iter_info.marks[FSNOTIFY_OBJ_TYPE_INODE] = fsnotify_first_mark(&to_tell->i_fsnotify_marks);
	if (mnt)
		iter_info.marks[FSNOTIFY_OBJ_TYPE_VFSMOUNT] =
			fsnotify_first_mark(&mnt->mnt_fsnotify_marks);

	while (fsnotify_iter_select_report_types(&iter_info)) {
		ret = send_to_group(to_tell, mask, data, data_is, cookie, file_name, &iter_info);
		if (ret && (mask & ALL_FSNOTIFY_PERM_EVENTS))
			break;
		ret = 0;
		fsnotify_iter_next(&iter_info);
	}
	srcu_read_unlock(&fsnotify_mark_srcu, iter_info.srcu_idx);
	return ret;
}

extern "C" {

void __fsnotify_inode_delete(struct inode *inode)
{
	fsnotify_destroy_marks(&inode->i_fsnotify_marks);
}

void __fsnotify_vfsmount_delete(struct vfsmount *mnt)
{
	fsnotify_destroy_marks(fsnotify_mount_connp(mnt));
}

void fsnotify_unmount_inodes(struct super_block *sb) __no_thread_safety_analysis
{
	/* The list lock is dropped and retaken around each live inode. */
	struct inode *inode, *iput_inode = nullptr;

	spin_lock(&sb->s_inode_list_lock);
	list_for_each_entry(inode, &sb->s_inodes, i_sb_list) {
		spin_lock(&inode->i_lock);
		if ((inode->i_state & (I_NEW | I_WILL_FREE | I_FREEING)) ||
		    !atomic_read(&inode->i_count)) {
			spin_unlock(&inode->i_lock);
			continue;
		}
		__iget(inode);
		spin_unlock(&inode->i_lock);
		spin_unlock(&sb->s_inode_list_lock);

		if (iput_inode)
			iput(iput_inode);
		fsnotify(inode, FS_UNMOUNT, inode, FSNOTIFY_EVENT_INODE, nullptr, 0);
		fsnotify_destroy_marks(&inode->i_fsnotify_marks);
		iput_inode = inode;
		cond_resched();
		spin_lock(&sb->s_inode_list_lock);
	}
	spin_unlock(&sb->s_inode_list_lock);
	if (iput_inode)
		iput(iput_inode);
	wait_var_event(&sb->s_fsnotify_inode_refs, !atomic_long_read(&sb->s_fsnotify_inode_refs));
}

} /* extern "C" */

static int __init fsnotify_init(void)
{
	if (init_srcu_struct(&fsnotify_mark_srcu))
		panic("initializing fsnotify_mark_srcu");
	fsnotify_mark_setup();
	fsnotify_mark_connector_cachep =
		kmem_cache_create("fsnotify_mark_connector", sizeof(struct fsnotify_mark_connector),
				  __alignof__(struct fsnotify_mark_connector), SLAB_PANIC, nullptr);
	return 0;
}
core_initcall(fsnotify_init);
