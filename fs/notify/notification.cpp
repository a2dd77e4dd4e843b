// SPDX-License-Identifier: GPL-2.0
/*
 * The event queue of a group: events oldest first, at most max_events of
 * them; at the limit the group's own overflow event is queued once, so the
 * reader learns that events were lost. Readers wait on notification_waitq
 * and SIGIO goes to the fasync list.
 */
#include <norva/bug.h>
#include <norva/fcntl.h>
#include <norva/fsnotify_backend.h>
#include <norva/guard.h>
#include <norva/poll.h>
#include <norva/printk.h>
#include <norva/signal.h>

extern "C" {

void fsnotify_init_event(struct fsnotify_event *event, struct inode *inode, u32 mask)
{
	INIT_LIST_HEAD(&event->list);
	event->inode = inode;
	event->mask = mask;
}

bool fsnotify_notify_queue_is_empty(struct fsnotify_group *group)
{
	assert_spin_locked(&group->notification_lock);
	return list_empty(&group->notification_list);
}

/* 0: queued; 2: the overflow event was queued in its place, or nothing (full or shut down);
 * another non-zero value: merge folded it into a queued event. */
int fsnotify_add_event(struct fsnotify_group *group, struct fsnotify_event *event,
		       int (*merge)(struct list_head *, struct fsnotify_event *))
{
	int ret = 0;

	pr_debug("%s: group=%p event=%p\n", __func__, group, event);

	spin_lock(&group->notification_lock);
	if (group->shutdown) {
		spin_unlock(&group->notification_lock);
		return 2;
	}
	if (event == group->overflow_event || group->q_len >= group->max_events) {
		ret = 2;
		/* The overflow event is queued at most once. */
		if (!list_empty(&group->overflow_event->list)) {
			spin_unlock(&group->notification_lock);
			return ret;
		}
		event = group->overflow_event;
	} else if (!list_empty(&group->notification_list) && merge) {
		int merged = merge(&group->notification_list, event);

		if (merged) {
			spin_unlock(&group->notification_lock);
			return merged;
		}
	}
	group->q_len++;
	list_add_tail(&event->list, &group->notification_list);
	spin_unlock(&group->notification_lock);

	wake_up(&group->notification_waitq);
	kill_fasync(&group->fsn_fa, SIGIO, POLL_IN);
	return ret;
}

struct fsnotify_event *fsnotify_remove_first_event(struct fsnotify_group *group)
{
	struct fsnotify_event *event;

	assert_spin_locked(&group->notification_lock);
	pr_debug("%s: group=%p\n", __func__, group);

	event = list_first_entry(&group->notification_list, struct fsnotify_event, list);
	list_del_init(&event->list);
	group->q_len--;
	return event;
}

bool fsnotify_requeue_event(struct fsnotify_group *group, struct fsnotify_event *event)
{
	{
		nv::guard<spinlock_t> g(&group->notification_lock);
		if (group->shutdown)
			return false;
		list_add(&event->list, &group->notification_list);
		group->q_len++;
	}
	wake_up(&group->notification_waitq);
	return true;
}

struct fsnotify_event *fsnotify_peek_first_event(struct fsnotify_group *group)
{
	assert_spin_locked(&group->notification_lock);
	return list_first_entry(&group->notification_list, struct fsnotify_event, list);
}

void fsnotify_destroy_event(struct fsnotify_group *group, struct fsnotify_event *event)
{
	/* The overflow event belongs to the group and lives as long as it. */
	if (!event || event->mask == FS_Q_OVERFLOW)
		return;
	if (!list_empty(&event->list)) {
		nv::guard<spinlock_t> g(&group->notification_lock);
		WARN_ON(!list_empty(&event->list));
	}
	group->ops->free_event(event);
}

void fsnotify_flush_notify(struct fsnotify_group *group)
{
	spin_lock(&group->notification_lock);
	while (!fsnotify_notify_queue_is_empty(group)) {
		struct fsnotify_event *event = fsnotify_remove_first_event(group);

		spin_unlock(&group->notification_lock);
		fsnotify_destroy_event(group, event);
		spin_lock(&group->notification_lock);
	}
	spin_unlock(&group->notification_lock);
}

} /* extern "C" */
