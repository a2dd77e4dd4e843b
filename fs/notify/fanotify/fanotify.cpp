// SPDX-License-Identifier: GPL-2.0
/*
 * fanotify's side of event delivery: which events of a path its marks
 * want, folding an event into a queued one of the same object and actor,
 * and the wait of an actor for the listener's answer to a permission
 * event.
 */
#include <norva/cred.h>
#include <norva/dcache.h>
#include <norva/fs.h>
#include <norva/fsnotify_backend.h>
#include <norva/pid.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/wait.h>
#include "fanotify.h"

static bool should_merge(struct fsnotify_event *old_fsn, struct fsnotify_event *new_fsn)
{
	struct fanotify_event_info *old = FANOTIFY_E(old_fsn), *cur = FANOTIFY_E(new_fsn);

	return old_fsn->inode == new_fsn->inode && old->tgid == cur->tgid &&
	       old->path.mnt == cur->path.mnt && old->path.dentry == cur->path.dentry;
}

/* Fold event into the newest queued event of the same object, actor and path. */
static int fanotify_merge(struct list_head *list, struct fsnotify_event *event)
{
	struct fsnotify_event *test_event;

	if (fanotify_is_perm_event(event->mask))
		return 0;
	list_for_each_entry_reverse(test_event, list, list) {
		if (should_merge(test_event, event)) {
			test_event->mask |= event->mask;
			return 1;
		}
	}
	return 0;
}

/* Wait until the listener answers; 0 for allow, -EPERM otherwise. */
static int fanotify_get_response(struct fsnotify_group *group,
				 struct fanotify_perm_event_info *event,
				 struct fsnotify_iter_info *iter_info)
{
	int ret;

	wait_event(group->fanotify_data.access_waitq, READ_ONCE(event->response));
	switch (event->response & ~FAN_AUDIT) {
	case FAN_ALLOW:
		ret = 0;
		break;
	default:
		ret = -EPERM;
	}
	/* No audit context exists, so an audit request records nothing. */
	event->response = 0;
	return ret;
}

/* The events of the reported marks this event matches; 0 when none. */
static u32 fanotify_group_event_mask(struct fsnotify_iter_info *iter_info, u32 event_mask,
				     const void *data, int data_type)
{
	u32 marks_mask = 0, marks_ignored_mask = 0;
	const struct path *path = (const struct path *)data;
	struct inode *object;

	if (data_type != FSNOTIFY_EVENT_PATH)
		return 0;
	object = path->dentry->d_inode;
	if (!object || (!S_ISREG(object->i_mode) && !S_ISDIR(object->i_mode)))
		return 0;

	for (int type = 0; type < FSNOTIFY_OBJ_TYPE_COUNT; type++) {
		struct fsnotify_mark *mark = fsnotify_iter_mark(iter_info, type);

		if (!mark)
			continue;
		marks_ignored_mask |= mark->ignored_mask;
		/* A child's event counts only for an inode mark that asked for children. */
		if ((event_mask & FS_EVENT_ON_CHILD) &&
		    (type == FSNOTIFY_OBJ_TYPE_VFSMOUNT || !(mark->mask & FS_EVENT_ON_CHILD)))
			continue;
		marks_mask |= mark->mask;
	}
	if (S_ISDIR(object->i_mode) && !(marks_mask & FS_ISDIR & ~marks_ignored_mask))
		return 0;
	return event_mask & FANOTIFY_OUTGOING_EVENTS & marks_mask & ~marks_ignored_mask;
}

struct fanotify_event_info *fanotify_alloc_event(struct fsnotify_group *group, struct inode *inode,
						 u32 mask, const struct path *path)
{
	struct fanotify_event_info *event;
	/* An unlimited queue must not lose events: its allocations may wait. */
	gfp_t gfp = GFP_KERNEL;

	if (fanotify_is_perm_event(mask)) {
		struct fanotify_perm_event_info *pevent;

		pevent = (struct fanotify_perm_event_info *)kmem_cache_alloc(fanotify_perm_event_cachep,
									     gfp);
		if (!pevent)
			return nullptr;
		event = &pevent->fae;
		pevent->response = 0;
		pevent->fd = -1;
	} else {
		event = (struct fanotify_event_info *)kmem_cache_alloc(fanotify_event_cachep, gfp);
		if (!event)
			return nullptr;
	}
	fsnotify_init_event(&event->fse, inode, mask);
	event->tgid = get_task_pid(current, PIDTYPE_TGID);
	if (path) {
		event->path = *path;
		path_get(&event->path);
	} else {
		event->path.mnt = nullptr;
		event->path.dentry = nullptr;
	}
	return event;
}

static int fanotify_handle_event(struct fsnotify_group *group, struct inode *inode, u32 mask,
				 const void *data, int data_type, const unsigned char *file_name,
				 u32 cookie, struct fsnotify_iter_info *iter_info)
{
	struct fanotify_event_info *event;
	struct fsnotify_event *fsn_event;
	int ret;

	mask = fanotify_group_event_mask(iter_info, mask, data, data_type);
	if (!mask)
		return 0;

	if (fanotify_is_perm_event(mask)) {
		/* A mark on its way out: the listener cannot answer. */
		if (!fsnotify_prepare_user_wait(iter_info))
			return 0;
	}

	event = fanotify_alloc_event(group, inode, mask, (const struct path *)data);
	ret = -ENOMEM;
	if (unlikely(!event)) {
		if (!fanotify_is_perm_event(mask))
			fsnotify_add_event(group, group->overflow_event, nullptr);
		goto finish;
	}

	fsn_event = &event->fse;
	ret = fsnotify_add_event(group, fsn_event, fanotify_merge);
	if (ret) {
		/* Merged, dropped at the limit, or the group is closing: nothing to wait for. */
		fsnotify_destroy_event(group, fsn_event);
		ret = 0;
	} else if (fanotify_is_perm_event(mask)) {
		ret = fanotify_get_response(group, FANOTIFY_PE(fsn_event), iter_info);
		fsnotify_destroy_event(group, fsn_event);
	}
finish:
	if (fanotify_is_perm_event(mask))
		fsnotify_finish_user_wait(iter_info);
	return ret;
}

static void fanotify_free_group_priv(struct fsnotify_group *group)
{
	struct user_struct *user = group->fanotify_data.user;

	atomic_dec(&user->fanotify_listeners);
	free_uid(user);
}

static void fanotify_free_event(struct fsnotify_event *fsn_event)
{
	struct fanotify_event_info *event = FANOTIFY_E(fsn_event);

	if (event->path.dentry)
		path_put(&event->path);
	put_pid(event->tgid);
	if (fanotify_is_perm_event(fsn_event->mask)) {
		kmem_cache_free(fanotify_perm_event_cachep, FANOTIFY_PE(fsn_event));
		return;
	}
	kmem_cache_free(fanotify_event_cachep, event);
}

static void fanotify_free_mark(struct fsnotify_mark *fsn_mark)
{
	kmem_cache_free(fanotify_mark_cache, fsn_mark);
}

const struct fsnotify_ops fanotify_fsnotify_ops = {
	.handle_event = fanotify_handle_event,
	.free_group_priv = fanotify_free_group_priv,
	.free_event = fanotify_free_event,
	.free_mark = fanotify_free_mark,
};
