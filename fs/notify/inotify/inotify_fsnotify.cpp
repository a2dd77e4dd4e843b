// SPDX-License-Identifier: GPL-2.0
/*
 * inotify's side of event delivery: one queued event per delivery (a
 * repeat of the last queued event is folded into it), the ignored event
 * when a watch goes, and the group's operations.
 */
#include <norva/dcache.h>
#include <norva/fsnotify_backend.h>
#include <norva/idr.h>
#include <norva/path.h>
#include <norva/slab.h>
#include <norva/printk.h>
#include <norva/string.h>
#include <norva/user_namespace.h>
#include "inotify.h"

/* Fold event into the last queued one when they are the same. */
static int inotify_merge(struct list_head *list, struct fsnotify_event *event)
{
	struct fsnotify_event *last = list_last_entry(list, struct fsnotify_event, list);
	struct inotify_event_info *old = INOTIFY_E(last), *ev = INOTIFY_E(event);

	if (last->mask & FS_IN_IGNORED)
		return 0;
	return last->mask == event->mask && last->inode == event->inode &&
	       old->name_len == ev->name_len && (!old->name_len || !strcmp(old->name, ev->name));
}

int inotify_handle_event(struct fsnotify_group *group, struct inode *inode, u32 mask,
			 const void *data, int data_type, const unsigned char *file_name, u32 cookie,
			 struct fsnotify_iter_info *iter_info)
{
	struct fsnotify_mark *inode_mark = fsnotify_iter_inode_mark(iter_info);
	struct inotify_inode_mark *i_mark;
	struct inotify_event_info *event;
	int len = 0, ret;

	if (WARN_ON(fsnotify_iter_vfsmount_mark(iter_info)))
		return 0;
	if ((inode_mark->mask & FS_EXCL_UNLINK) && data_type == FSNOTIFY_EVENT_PATH) {
		const struct dentry *dentry = ((const struct path *)data)->dentry;

		if (d_unlinked(dentry))
			return 0;
	}
	if (file_name)
		len = (int)strlen((const char *)file_name);

	i_mark = container_of(inode_mark, struct inotify_inode_mark, fsn_mark);
	event = (struct inotify_event_info *)kmalloc(sizeof(*event) + len + 1, GFP_KERNEL);
	if (unlikely(!event)) {
		fsnotify_add_event(group, group->overflow_event, nullptr);
		return -ENOMEM;
	}
	fsnotify_init_event(&event->fse, inode, mask);
	event->wd = i_mark->wd;
	event->sync_cookie = cookie;
	event->name_len = len;
	if (len)
		memcpy(event->name, file_name, len + 1);

	ret = fsnotify_add_event(group, &event->fse, inotify_merge);
	if (ret)
		fsnotify_destroy_event(group, &event->fse);

	if (inode_mark->mask & FS_IN_ONESHOT)
		fsnotify_destroy_mark(inode_mark, group);
	return 0;
}

static void inotify_freeing_mark(struct fsnotify_mark *fsn_mark, struct fsnotify_group *group)
{
	inotify_ignored_and_remove_idr(fsn_mark, group);
}

static void inotify_free_event(struct fsnotify_event *fsn_event)
{
	kfree(INOTIFY_E(fsn_event));
}

static void inotify_free_mark(struct fsnotify_mark *fsn_mark)
{
	kmem_cache_free(inotify_inode_mark_cachep,
			container_of(fsn_mark, struct inotify_inode_mark, fsn_mark));
}

static int idr_callback(int id, void *p, void *data)
{
	static bool warned;
	struct fsnotify_mark *fsn_mark = (struct fsnotify_mark *)p;

	if (warned)
		return 0;
	warned = true;
	pr_warn("inotify closing but id=%d for fsn_mark=%p in group=%p still in idr.  Probably leaking memory\n",
		id, p, data);
	if (fsn_mark)
		pr_warn("fsn_mark->group=%p wd=%d\n", fsn_mark->group,
			container_of(fsn_mark, struct inotify_inode_mark, fsn_mark)->wd);
	return 0;
}

static void inotify_free_group_priv(struct fsnotify_group *group) __no_thread_safety_analysis
{
	/* The last reference is gone: nobody else reaches the table. */
	idr_for_each(&group->inotify_data.idr, idr_callback, group);
	idr_destroy(&group->inotify_data.idr);
	if (group->inotify_data.ucounts)
		dec_ucount(group->inotify_data.ucounts, UCOUNT_INOTIFY_INSTANCES);
}

const struct fsnotify_ops inotify_fsnotify_ops = {
	.handle_event = inotify_handle_event,
	.free_group_priv = inotify_free_group_priv,
	.freeing_mark = inotify_freeing_mark,
	.free_event = inotify_free_event,
	.free_mark = inotify_free_mark,
};
