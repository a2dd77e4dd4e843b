// SPDX-License-Identifier: GPL-2.0
/*
 * inotify instances: the "inotify" descriptor, watches named by watch
 * descriptors, reading events as inotify_event records, the per-user
 * instance and watch limits and the queue length setting.
 *
 * A record that cannot be copied to the reader (a fault) goes back to the
 * head of the queue, so a bad buffer never loses an event.
 */
#include <norva/anon_inodes.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/exportfs.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fsnotify.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/namei.h>
#include <norva/poll.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/syscalls.h>
#include <norva/sysctl.h>
#include <norva/uaccess.h>
#include <norva/user_namespace.h>
#include <uapi/norva/ioctls.h>
#include "../fsnotify.h"
#include "inotify.h"

/* The set-next-wd request: write an int, type 'I', number 0. */
#define INOTIFY_IOC_SETNEXTWD 0x40044900u

struct kmem_cache *inotify_inode_mark_cachep;
int inotify_max_queued_events;

extern const struct file_operations inotify_fops;

static u32 inotify_arg_to_mask(u32 arg)
{
	/* Every watch also gets unmount and ignored, and its children's events. */
	return (arg & INOTIFY_MARK_REQUEST_BITS) | FS_IN_IGNORED | FS_EVENT_ON_CHILD | FS_UNMOUNT;
}

static __poll_t inotify_poll(struct file *file, poll_table *wait)
{
	struct fsnotify_group *group = (struct fsnotify_group *)file->private_data;

	poll_wait(file, &group->notification_waitq, wait);
	nv::guard<spinlock_t> g(&group->notification_lock);
	return fsnotify_notify_queue_is_empty(group) ? 0 : EPOLLIN | EPOLLRDNORM;
}

static size_t event_size(struct fsnotify_event *event)
{
	return sizeof(struct inotify_event) + inotify_round_len(INOTIFY_E(event)->name_len);
}

/* The oldest event if it fits in count bytes, removed; ERR_PTR(-EINVAL) if it does not. */
static struct fsnotify_event *get_one_event(struct fsnotify_group *group, size_t count)
	__requires(group->notification_lock)
{
	struct fsnotify_event *event;

	if (fsnotify_notify_queue_is_empty(group))
		return nullptr;
	event = fsnotify_peek_first_event(group);
	if (event_size(event) > count)
		return (struct fsnotify_event *)ERR_PTR(-EINVAL);
	return fsnotify_remove_first_event(group);
}

/* Write one record; its size, or -EFAULT. */
static ssize_t copy_event_to_user(struct fsnotify_event *fsn_event, char __user *buf)
{
	struct inotify_event_info *event = INOTIFY_E(fsn_event);
	u32 name_len = inotify_round_len(event->name_len);
	struct inotify_event rec = {
		.wd = event->wd,
		.mask = fsn_event->mask & INOTIFY_USER_MASK,
		.cookie = event->sync_cookie,
		.len = name_len,
	};

	if (copy_to_user(buf, &rec, sizeof(rec)))
		return -EFAULT;
	buf += sizeof(rec);
	if (name_len) {
		if (copy_to_user(buf, event->name, event->name_len))
			return -EFAULT;
		if (clear_user(buf + event->name_len, name_len - event->name_len))
			return -EFAULT;
	}
	return (ssize_t)(sizeof(rec) + name_len);
}

static ssize_t inotify_read(struct file *file, char __user *buf, size_t count, loff_t *pos)
{
	struct fsnotify_group *group = (struct fsnotify_group *)file->private_data;
	char __user *start = buf;
	ssize_t ret = 0;
	DEFINE_WAIT_FUNC(wait, woken_wake_function);

	add_wait_queue(&group->notification_waitq, &wait);
	while (1) {
		struct fsnotify_event *kevent;

		spin_lock(&group->notification_lock);
		kevent = get_one_event(group, count);
		spin_unlock(&group->notification_lock);

		if (kevent) {
			ret = PTR_ERR_OR_ZERO(kevent);
			if (ret)
				break;
			ret = copy_event_to_user(kevent, buf);
			if (ret < 0) {
				/* Keep the event for a later read with a good buffer. */
				if (!fsnotify_requeue_event(group, kevent))
					fsnotify_destroy_event(group, kevent);
				break;
			}
			fsnotify_destroy_event(group, kevent);
			buf += ret;
			count -= ret;
			continue;
		}

		ret = -EAGAIN;
		if (file->f_flags & O_NONBLOCK)
			break;
		ret = -ERESTARTSYS;
		if (signal_pending(current))
			break;
		if (start != buf)
			break;
		wait_woken(&wait, TASK_INTERRUPTIBLE, MAX_SCHEDULE_TIMEOUT);
	}
	remove_wait_queue(&group->notification_waitq, &wait);

	if (start != buf)
		ret = buf - start;
	return ret;
}

static int inotify_release(struct inode *ignored, struct file *file)
{
	fsnotify_destroy_group((struct fsnotify_group *)file->private_data);
	return 0;
}

static long inotify_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct fsnotify_group *group = (struct fsnotify_group *)file->private_data;
	void __user *p = (void __user *)arg;

	switch (cmd) {
	case FIONREAD: {
		struct fsnotify_event *fsn_event;
		int send_len = 0;

		{
			nv::guard<spinlock_t> g(&group->notification_lock);
			list_for_each_entry(fsn_event, &group->notification_list, list)
				send_len += (int)event_size(fsn_event);
		}
		return copy_to_user(p, &send_len, sizeof(send_len)) ? -EFAULT : 0;
	}
	case INOTIFY_IOC_SETNEXTWD: {
		struct inotify_group_private_data *data = &group->inotify_data;

		if (arg < 1 || arg > INT_MAX)
			return -EINVAL;
		nv::guard<spinlock_t> g(&data->idr_lock);
		idr_set_cursor(&data->idr, (unsigned int)arg);
		return 0;
	}
	}
	return -ENOTTY;
}

/* "inotify wd:..." lines, one per watch, newest first. */
static void inotify_show_fdinfo(struct seq_file *m, struct file *f)
{
	struct fsnotify_group *group = (struct fsnotify_group *)f->private_data;
	struct fsnotify_mark *mark;

	nv::guard<struct mutex> g(&group->mark_mutex);
	list_for_each_entry(mark, &group->marks_list, g_list) {
		struct inotify_inode_mark *i_mark =
			container_of(mark, struct inotify_inode_mark, fsn_mark);
		struct inode *inode;

		if (!mark->connector || mark->connector->type != FSNOTIFY_OBJ_TYPE_INODE)
			continue;
		inode = igrab(fsnotify_conn_inode(mark->connector));
		if (!inode)
			continue;
		seq_printf(m, "inotify wd:%x ino:%lx sdev:%x mask:%x ignored_mask:0 ", i_mark->wd,
			   inode->i_ino, inode->i_sb->s_dev, mark->mask & INOTIFY_MARK_REQUEST_BITS);
		fsnotify_show_fdinfo_fhandle(m, inode);
		seq_puts(m, "\n");
		iput(inode);
		if (seq_has_overflowed(m))
			break;
	}
}

extern const struct file_operations inotify_fops = {
	.llseek = noop_llseek,
	.read = inotify_read,
	.poll = inotify_poll,
	.unlocked_ioctl = inotify_ioctl,
	.compat_ioctl = inotify_ioctl,
	.release = inotify_release,
	.fasync = fsnotify_fasync,
	.show_fdinfo = inotify_show_fdinfo,
};

/* The group of fd's file, with the file held in *f; NULL with the error in *err. */
static struct fsnotify_group *inotify_group_of(struct fd *f, int fd, int *err)
{
	*f = fdget(fd);
	if (!f->file) {
		*err = -EBADF;
		return nullptr;
	}
	if (f->file->f_op != &inotify_fops) {
		fdput(*f);
		*err = -EINVAL;
		return nullptr;
	}
	return (struct fsnotify_group *)f->file->private_data;
}

static struct inotify_inode_mark *inotify_idr_find_locked(struct fsnotify_group *group, int wd)
	__requires(group->inotify_data.idr_lock)
{
	struct inotify_inode_mark *i_mark;

	i_mark = (struct inotify_inode_mark *)idr_find(&group->inotify_data.idr, wd);
	if (i_mark)
		fsnotify_get_mark(&i_mark->fsn_mark);
	return i_mark;
}

static void inotify_remove_from_idr(struct fsnotify_group *group, struct inotify_inode_mark *i_mark)
{
	struct inotify_group_private_data *data = &group->inotify_data;
	struct inotify_inode_mark *found = nullptr;
	int wd;

	nv::guard<spinlock_t> g(&group->inotify_data.idr_lock);
	wd = i_mark->wd;
	if (wd == -1) {
		WARN_ONCE(1, "%s: i_mark=%p i_mark->wd=%d i_mark->group=%p\n", __func__, i_mark,
			  i_mark->wd, i_mark->fsn_mark.group);
		return;
	}
	found = inotify_idr_find_locked(group, wd);
	if (unlikely(!found)) {
		WARN_ONCE(1, "%s: i_mark=%p i_mark->wd=%d i_mark->group=%p\n", __func__, i_mark,
			  i_mark->wd, i_mark->fsn_mark.group);
	} else if (unlikely(found != i_mark)) {
		WARN_ONCE(1, "%s: i_mark=%p i_mark->wd=%d i_mark->group=%p found_i_mark=%p found_i_mark->wd=%d found_i_mark->group=%p\n",
			  __func__, i_mark, i_mark->wd, i_mark->fsn_mark.group, found, found->wd,
			  found->fsn_mark.group);
	} else {
		/* The table's reference and ours must both still be there. */
		if (unlikely(refcount_read(&i_mark->fsn_mark.refcnt) < 2)) {
			pr_err("%s: i_mark=%p i_mark->wd=%d i_mark->group=%p\n", __func__, i_mark,
			       i_mark->wd, i_mark->fsn_mark.group);
			BUG();
		}
		idr_remove(&data->idr, wd);
		fsnotify_put_mark(&i_mark->fsn_mark);
	}
	i_mark->wd = -1;
	if (found)
		fsnotify_put_mark(&found->fsn_mark);
}

void inotify_ignored_and_remove_idr(struct fsnotify_mark *fsn_mark, struct fsnotify_group *group)
{
	struct inotify_inode_mark *i_mark = container_of(fsn_mark, struct inotify_inode_mark, fsn_mark);
	struct fsnotify_iter_info iter_info = {};

	iter_info.marks[FSNOTIFY_OBJ_TYPE_INODE] = fsn_mark;
	iter_info.report_mask = FSNOTIFY_OBJ_TYPE_INODE_FL;
	inotify_handle_event(group, nullptr, FS_IN_IGNORED, nullptr, FSNOTIFY_EVENT_NONE, nullptr, 0,
			     &iter_info);
	inotify_remove_from_idr(group, i_mark);
	dec_ucount(group->inotify_data.ucounts, UCOUNT_INOTIFY_WATCHES);
}

/* Change the existing watch of group on inode; its wd, or -ENOENT when there is none. */
static int inotify_update_existing_watch(struct fsnotify_group *group, struct inode *inode, u32 arg)
	__requires(group->mark_mutex)
{
	struct fsnotify_mark *fsn_mark;
	u32 old_mask, new_mask, mask = inotify_arg_to_mask(arg);
	bool replace = !(arg & IN_MASK_ADD), create = arg & IN_MASK_CREATE;
	int ret;

	fsn_mark = fsnotify_find_mark(&inode->i_fsnotify_marks, group);
	if (!fsn_mark)
		return -ENOENT;
	if (create) {
		fsnotify_put_mark(fsn_mark);
		return -EEXIST;
	}
	{
		nv::guard<spinlock_t> g(&fsn_mark->lock);
		old_mask = fsn_mark->mask;
		if (replace)
			fsn_mark->mask = 0;
		fsn_mark->mask |= mask;
		new_mask = fsn_mark->mask;
	}
	if (old_mask != new_mask) {
		/* Dropped bits, or bits the inode's summary lacks: recompute it. */
		if ((old_mask & ~new_mask) || (new_mask & ~READ_ONCE(inode->i_fsnotify_mask)))
			fsnotify_recalc_mask(fsn_mark->connector);
	}
	ret = container_of(fsn_mark, struct inotify_inode_mark, fsn_mark)->wd;
	fsnotify_put_mark(fsn_mark);
	return ret;
}

static int inotify_new_watch(struct fsnotify_group *group, struct inode *inode, u32 arg)
	__requires(group->mark_mutex)
{
	struct inotify_group_private_data *data = &group->inotify_data;
	struct inotify_inode_mark *i_mark;
	int ret;

	i_mark = (struct inotify_inode_mark *)kmem_cache_alloc(inotify_inode_mark_cachep, GFP_KERNEL);
	if (unlikely(!i_mark))
		return -ENOMEM;
	fsnotify_init_mark(&i_mark->fsn_mark, group);
	i_mark->fsn_mark.mask = inotify_arg_to_mask(arg);
	i_mark->wd = -1;

	idr_preload(GFP_KERNEL);
	{
		nv::guard<spinlock_t> g(&data->idr_lock);
		ret = idr_alloc_cyclic(&data->idr, i_mark, 1, 0, GFP_NOWAIT);
		if (ret >= 0) {
			i_mark->wd = ret;
			fsnotify_get_mark(&i_mark->fsn_mark); /* the table's reference */
		}
	}
	radix_tree_preload_end();
	if (ret < 0)
		goto out_err;

	if (!inc_ucount(data->ucounts->ns, data->ucounts->uid, UCOUNT_INOTIFY_WATCHES)) {
		inotify_remove_from_idr(group, i_mark);
		ret = -ENOSPC;
		goto out_err;
	}
	fsnotify_mark_mutex_held(&i_mark->fsn_mark);
	ret = fsnotify_add_mark_locked(&i_mark->fsn_mark, &inode->i_fsnotify_marks,
				       FSNOTIFY_OBJ_TYPE_INODE, 0);
	if (ret) {
		inotify_remove_from_idr(group, i_mark);
		dec_ucount(data->ucounts, UCOUNT_INOTIFY_WATCHES);
		goto out_err;
	}
	ret = i_mark->wd;
out_err:
	fsnotify_put_mark(&i_mark->fsn_mark);
	return ret;
}

static int inotify_update_watch(struct fsnotify_group *group, struct inode *inode, u32 arg)
{
	int ret;

	nv::guard<struct mutex> g(&group->mark_mutex);
	ret = inotify_update_existing_watch(group, inode, arg);
	if (ret == -ENOENT)
		ret = inotify_new_watch(group, inode, arg);
	return ret;
}

static struct fsnotify_group *inotify_new_group(unsigned int max_events)
{
	struct fsnotify_group *group;
	struct inotify_event_info *oevent;

	group = fsnotify_alloc_group(&inotify_fsnotify_ops);
	if (IS_ERR(group))
		return group;
	oevent = (struct inotify_event_info *)kmalloc(sizeof(*oevent), GFP_KERNEL);
	if (unlikely(!oevent)) {
		fsnotify_destroy_group(group);
		return (struct fsnotify_group *)ERR_PTR(-ENOMEM);
	}
	fsnotify_init_event(&oevent->fse, nullptr, FS_Q_OVERFLOW);
	oevent->wd = -1;
	oevent->sync_cookie = 0;
	oevent->name_len = 0;
	group->overflow_event = &oevent->fse;
	group->max_events = max_events;
	spin_lock_init(&group->inotify_data.idr_lock);
	idr_init(&group->inotify_data.idr);
	group->inotify_data.ucounts =
		inc_ucount(current_user_ns(), current_euid(), UCOUNT_INOTIFY_INSTANCES);
	if (!group->inotify_data.ucounts) {
		fsnotify_destroy_group(group);
		return (struct fsnotify_group *)ERR_PTR(-EMFILE);
	}
	return group;
}

static int do_inotify_init(int flags)
{
	struct fsnotify_group *group;
	int ret;

	if (flags & ~(O_CLOEXEC | O_NONBLOCK))
		return -EINVAL;
	group = inotify_new_group((unsigned int)READ_ONCE(inotify_max_queued_events));
	if (IS_ERR(group))
		return (int)PTR_ERR(group);
	ret = anon_inode_getfd("inotify", &inotify_fops, group, O_RDONLY | flags);
	if (ret < 0)
		fsnotify_destroy_group(group);
	return ret;
}

extern "C" {

long sys_inotify_init1(int flags)
{
	return do_inotify_init(flags);
}

long sys_inotify_init(void)
{
	return do_inotify_init(0);
}

long sys_inotify_add_watch(int fd, const char __user *pathname, u32 mask)
{
	struct fsnotify_group *group;
	unsigned int flags = 0;
	struct path path;
	struct fd f;
	int ret = 0;

	if ((mask & ~IN_ALL_REQUEST_BITS) || !(mask & IN_ALL_REQUEST_BITS))
		return -EINVAL;
	group = inotify_group_of(&f, fd, &ret);
	if (!group)
		return ret;
	if ((mask & IN_MASK_ADD) && (mask & IN_MASK_CREATE)) {
		ret = -EINVAL;
		goto fput_and_out;
	}
	if (!(mask & IN_DONT_FOLLOW))
		flags |= LK_FOLLOW;
	if (mask & IN_ONLYDIR)
		flags |= LK_DIRECTORY;
	ret = user_path_at(AT_FDCWD, pathname, flags, &path);
	if (ret)
		goto fput_and_out;
	ret = inode_permission(path.dentry->d_inode, MASK_READ);
	if (!ret)
		ret = inotify_update_watch(group, path.dentry->d_inode, mask);
	path_put(&path);
fput_and_out:
	fdput(f);
	return ret;
}

long sys_inotify_rm_watch(int fd, s32 wd)
{
	struct fsnotify_group *group;
	struct inotify_inode_mark *i_mark;
	struct fd f;
	int ret = 0;

	group = inotify_group_of(&f, fd, &ret);
	if (!group)
		return ret;
	{
		nv::guard<spinlock_t> g(&group->inotify_data.idr_lock);
		i_mark = inotify_idr_find_locked(group, wd);
	}
	ret = -EINVAL;
	if (i_mark) {
		fsnotify_destroy_mark(&i_mark->fsn_mark, group);
		fsnotify_put_mark(&i_mark->fsn_mark);
		ret = 0;
	}
	fdput(f);
	return ret;
}

} /* extern "C" */

static int zero;

static struct ctl_table inotify_table[] = {
	{
		.procname = "max_user_instances",
		.data = &init_user_ns.ucount_max[UCOUNT_INOTIFY_INSTANCES],
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
	},
	{
		.procname = "max_user_watches",
		.data = &init_user_ns.ucount_max[UCOUNT_INOTIFY_WATCHES],
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
	},
	{
		.procname = "max_queued_events",
		.data = &inotify_max_queued_events,
		.maxlen = sizeof(int),
		.mode = 0644,
		.proc_handler = proc_dointvec_minmax,
		.extra1 = &zero,
	},
	{}
};

static int __init inotify_user_setup(void)
{
	inotify_inode_mark_cachep =
		kmem_cache_create("inotify_inode_mark", sizeof(struct inotify_inode_mark),
				  __alignof__(struct inotify_inode_mark), SLAB_PANIC | SLAB_ACCOUNT,
				  nullptr);
	inotify_max_queued_events = 16384;
	init_user_ns.ucount_max[UCOUNT_INOTIFY_INSTANCES] = 128;
	init_user_ns.ucount_max[UCOUNT_INOTIFY_WATCHES] = 8192;
	register_sysctl("fs/inotify", inotify_table);
	return 0;
}
fs_initcall(inotify_user_setup);
