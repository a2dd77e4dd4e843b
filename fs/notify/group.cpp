// SPDX-License-Identifier: GPL-2.0
/*
 * Group lifetime: allocation, references, and the destruction sequence
 * (stop queueing, drop every mark, wait for pinned marks, flush the queue).
 */
#include <norva/err.h>
#include <norva/fcntl.h>
#include <norva/fs.h>
#include <norva/fsnotify_backend.h>
#include <norva/guard.h>
#include <norva/slab.h>

extern "C" {

struct fsnotify_group *fsnotify_alloc_group(const struct fsnotify_ops *ops)
{
	struct fsnotify_group *group;

	group = (struct fsnotify_group *)kzalloc(sizeof(*group), GFP_KERNEL);
	if (!group)
		return (struct fsnotify_group *)ERR_PTR(-ENOMEM);

	refcount_set(&group->refcnt, 1);
	atomic_set(&group->num_marks, 0);
	atomic_set(&group->user_waits, 0);
	spin_lock_init(&group->notification_lock);
	INIT_LIST_HEAD(&group->notification_list);
	init_waitqueue_head(&group->notification_waitq);
	group->max_events = UINT_MAX;
	mutex_init(&group->mark_mutex);
	INIT_LIST_HEAD(&group->marks_list);
	group->ops = ops;
	return group;
}

void fsnotify_get_group(struct fsnotify_group *group)
{
	refcount_inc(&group->refcnt);
}

void fsnotify_put_group(struct fsnotify_group *group)
{
	if (!refcount_dec_and_test(&group->refcnt))
		return;
	if (group->ops->free_group_priv)
		group->ops->free_group_priv(group);
	kfree(group);
}

void fsnotify_group_stop_queueing(struct fsnotify_group *group)
{
	nv::guard<spinlock_t> g(&group->notification_lock);
	group->shutdown = true;
}

void fsnotify_destroy_group(struct fsnotify_group *group)
{
	fsnotify_group_stop_queueing(group);
	fsnotify_clear_marks_by_group(group, FSNOTIFY_OBJ_ALL_TYPES_MASK);
	/* Marks pinned by permission events still waiting for user space. */
	wait_event(group->notification_waitq, !atomic_read(&group->user_waits));
	fsnotify_wait_marks_destroyed();
	fsnotify_flush_notify(group);
	if (group->overflow_event)
		group->ops->free_event(group->overflow_event);
	fsnotify_put_group(group);
}

int fsnotify_fasync(int fd, struct file *file, int on)
{
	struct fsnotify_group *group = (struct fsnotify_group *)file->private_data;

	return fasync_helper(fd, file, on, &group->fsn_fa) >= 0 ? 0 : -EIO;
}

} /* extern "C" */
