// SPDX-License-Identifier: GPL-2.0
/*
 * fanotify instances: the "[fanotify]" descriptor of a privileged
 * listener, marks on inodes and mounts, events read with a new descriptor
 * of the object, and answers to permission events written back.
 *
 * A record that cannot be copied to the reader (a fault) goes back to the
 * head of the queue with its descriptor closed, so a bad buffer loses no
 * event and answers no permission event.
 */
#include <norva/anon_inodes.h>
#include <norva/capability.h>
#include <norva/cred.h>
#include <norva/err.h>
#include <norva/exportfs.h>
#include <norva/fcntl.h>
#include <norva/file.h>
#include <norva/fsnotify.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/mount.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <norva/pid.h>
#include <norva/poll.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/uaccess.h>
#include <uapi/norva/ioctls.h>
#include "../../mount.h"
#include "../fsnotify.h"
#include "fanotify.h"

/* Init flags. */
#define FAN_CLOEXEC 0x01u
#define FAN_NONBLOCK 0x02u
#define FAN_CLASS_NOTIF 0x00u
#define FAN_CLASS_CONTENT 0x04u
#define FAN_CLASS_PRE_CONTENT 0x08u
#define FAN_CLASS_MASK 0x0cu
#define FAN_UNLIMITED_QUEUE 0x10u
#define FAN_UNLIMITED_MARKS 0x20u
#define FAN_ENABLE_AUDIT 0x40u
#define FANOTIFY_INIT_FLAGS 0x7fu
/* The open flags an event's descriptor may have. */
#define FANOTIFY_EVENT_F_FLAGS 0x001e1c03u

/* Mark flags. */
#define FAN_MARK_ADD 0x01u
#define FAN_MARK_REMOVE 0x02u
#define FAN_MARK_DONT_FOLLOW 0x04u
#define FAN_MARK_ONLYDIR 0x08u
#define FAN_MARK_MOUNT 0x10u
#define FAN_MARK_IGNORED_MASK 0x20u
#define FAN_MARK_IGNORED_SURV_MODIFY 0x40u
#define FAN_MARK_FLUSH 0x80u
#define FANOTIFY_MARK_FLAGS 0xffu
/* Internal: the user's mask asked for directories. */
#define FAN_MARK_ONDIR 0x100u
/* The events and flags a mark request may hold (on-directory taken out first). */
#define FANOTIFY_MARK_MASK 0x0803003bu

#define FANOTIFY_DEFAULT_MAX_EVENTS 16384
#define FANOTIFY_DEFAULT_MAX_MARKS 8192
#define FANOTIFY_DEFAULT_MAX_LISTENERS 128

struct kmem_cache *fanotify_mark_cache;
struct kmem_cache *fanotify_event_cachep;
struct kmem_cache *fanotify_perm_event_cachep;

extern const struct file_operations fanotify_fops;

static __poll_t fanotify_poll(struct file *file, poll_table *wait)
{
	struct fsnotify_group *group = (struct fsnotify_group *)file->private_data;

	poll_wait(file, &group->notification_waitq, wait);
	nv::guard<spinlock_t> g(&group->notification_lock);
	return fsnotify_notify_queue_is_empty(group) ? 0 : EPOLLIN | EPOLLRDNORM;
}

/* The oldest event, removed; NULL when none, ERR_PTR(-EINVAL) when count cannot hold one. */
static struct fsnotify_event *get_one_event(struct fsnotify_group *group, size_t count)
	__requires(group->notification_lock)
{
	if (fsnotify_notify_queue_is_empty(group))
		return nullptr;
	if (count < sizeof(struct fanotify_event_metadata))
		return (struct fsnotify_event *)ERR_PTR(-EINVAL);
	return fsnotify_remove_first_event(group);
}

/* A descriptor of the event's object for the reader, or the error. */
static int create_fd(struct fsnotify_group *group, struct fanotify_event_info *event,
		     struct file **file)
{
	struct file *new_file;
	int client_fd;

	client_fd = get_unused_fd_flags(group->fanotify_data.f_flags);
	if (client_fd < 0)
		return client_fd;
	if (!event->path.dentry || !event->path.mnt) {
		put_unused_fd(client_fd);
		return -EOVERFLOW;
	}
	new_file = dentry_open(&event->path, group->fanotify_data.f_flags | __FMODE_NONOTIFY,
			       current_cred());
	if (IS_ERR(new_file)) {
		put_unused_fd(client_fd);
		return (int)PTR_ERR(new_file);
	}
	*file = new_file;
	return client_fd;
}

/* Write one record; 24, or the error (-EFAULT on a fault). */
static ssize_t copy_event_to_user(struct fsnotify_group *group, struct fsnotify_event *fsn_event,
				  char __user *buf)
{
	struct fanotify_event_info *event = FANOTIFY_E(fsn_event);
	struct fanotify_event_metadata metadata = {};
	struct file *f = nullptr;
	int fd = -1;

	metadata.event_len = sizeof(metadata);
	metadata.metadata_len = sizeof(metadata);
	metadata.vers = FANOTIFY_METADATA_VERSION;
	metadata.mask = fsn_event->mask & FANOTIFY_OUTGOING_EVENTS;
	metadata.pid = pid_vnr(event->tgid);
	if (fsn_event != group->overflow_event) {
		fd = create_fd(group, event, &f);
		if (fd < 0)
			return fd;
	}
	metadata.fd = fd;

	if (copy_to_user(buf, &metadata, sizeof(metadata))) {
		if (fd >= 0) {
			put_unused_fd(fd);
			fput(f);
		}
		return -EFAULT;
	}
	if (fanotify_is_perm_event(fsn_event->mask))
		FANOTIFY_PE(fsn_event)->fd = fd;
	if (fd >= 0)
		fd_install(fd, f);
	return sizeof(metadata);
}

/* Answer a permission event that leaves the lists, and wake its actor. */
static void finish_permission_event(struct fsnotify_group *group,
				    struct fanotify_perm_event_info *event, unsigned int response)
{
	WRITE_ONCE(event->response, (int)response);
	wake_up(&group->fanotify_data.access_waitq);
}

static ssize_t fanotify_read(struct file *file, char __user *buf, size_t count, loff_t *pos)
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

		if (IS_ERR(kevent)) {
			ret = PTR_ERR(kevent);
			break;
		}
		if (!kevent) {
			ret = -EAGAIN;
			if (file->f_flags & O_NONBLOCK)
				break;
			ret = -ERESTARTSYS;
			if (signal_pending(current))
				break;
			if (start != buf)
				break;
			wait_woken(&wait, TASK_INTERRUPTIBLE, MAX_SCHEDULE_TIMEOUT);
			continue;
		}

		ret = copy_event_to_user(group, kevent, buf);
		if (ret == -EFAULT) {
			/* Keep the event (and its actor waiting) for a read with a good buffer. */
			if (fsnotify_requeue_event(group, kevent))
				break;
		}
		if (ret == -EOPENSTALE)
			ret = 0;

		if (!fanotify_is_perm_event(kevent->mask)) {
			fsnotify_destroy_event(group, kevent);
		} else if (ret <= 0) {
			finish_permission_event(group, FANOTIFY_PE(kevent), FAN_DENY);
		} else {
			nv::guard<spinlock_t> g(&group->notification_lock);
			list_add_tail(&kevent->list, &group->fanotify_data.access_list);
		}
		if (ret < 0)
			break;
		buf += ret;
		count -= ret;
	}
	remove_wait_queue(&group->notification_waitq, &wait);

	if (start != buf)
		ret = buf - start;
	return ret;
}

static ssize_t fanotify_write(struct file *file, const char __user *buf, size_t count, loff_t *pos)
{
	struct fsnotify_group *group = (struct fsnotify_group *)file->private_data;
	struct fanotify_response response = { .fd = -1, .response = ~0u };
	struct fanotify_perm_event_info *event, *found = nullptr;

	if (count > sizeof(response))
		count = sizeof(response);
	if (copy_from_user(&response, buf, count))
		return -EFAULT;

	switch (response.response & ~FAN_AUDIT) {
	case FAN_ALLOW:
	case FAN_DENY:
		break;
	default:
		return -EINVAL;
	}
	if (response.fd < 0)
		return -EINVAL;
	if ((response.response & FAN_AUDIT) && !group->fanotify_data.audit)
		return -EINVAL;

	{
		nv::guard<spinlock_t> g(&group->notification_lock);
		list_for_each_entry(event, &group->fanotify_data.access_list, fae.fse.list) {
			if (event->fd != response.fd)
				continue;
			list_del_init(&event->fae.fse.list);
			found = event;
			break;
		}
	}
	if (!found)
		return -ENOENT;
	finish_permission_event(group, found, response.response);
	return (ssize_t)count;
}

static int fanotify_release(struct inode *ignored, struct file *file)
{
	struct fsnotify_group *group = (struct fsnotify_group *)file->private_data;
	struct fanotify_perm_event_info *event, *next;

	/* No new events; every waiting actor is let through. */
	fsnotify_group_stop_queueing(group);
	spin_lock(&group->notification_lock);
	list_for_each_entry_safe(event, next, &group->fanotify_data.access_list, fae.fse.list) {
		list_del_init(&event->fae.fse.list);
		WRITE_ONCE(event->response, (int)FAN_ALLOW);
	}
	while (!fsnotify_notify_queue_is_empty(group)) {
		struct fsnotify_event *fsn_event = fsnotify_remove_first_event(group);

		if (!fanotify_is_perm_event(fsn_event->mask)) {
			spin_unlock(&group->notification_lock);
			fsnotify_destroy_event(group, fsn_event);
			spin_lock(&group->notification_lock);
		} else {
			WRITE_ONCE(FANOTIFY_PE(fsn_event)->response, (int)FAN_ALLOW);
		}
	}
	spin_unlock(&group->notification_lock);
	wake_up(&group->fanotify_data.access_waitq);

	fsnotify_destroy_group(group);
	return 0;
}

static long fanotify_ioctl(struct file *file, unsigned int cmd, unsigned long arg)
{
	struct fsnotify_group *group = (struct fsnotify_group *)file->private_data;
	struct fsnotify_event *fsn_event;
	int send_len = 0;

	if (cmd != FIONREAD)
		return -ENOTTY;
	{
		nv::guard<spinlock_t> g(&group->notification_lock);
		list_for_each_entry(fsn_event, &group->notification_list, list)
			send_len += sizeof(struct fanotify_event_metadata);
	}
	return copy_to_user((void __user *)arg, &send_len, sizeof(send_len)) ? -EFAULT : 0;
}

static void fanotify_show_fdinfo(struct seq_file *m, struct file *f)
{
	struct fsnotify_group *group = (struct fsnotify_group *)f->private_data;
	struct fsnotify_mark *mark;
	unsigned int flags = 0;

	if (group->priority == 1)
		flags |= FAN_CLASS_CONTENT;
	else if (group->priority == 2)
		flags |= FAN_CLASS_PRE_CONTENT;
	if (group->max_events == UINT_MAX)
		flags |= FAN_UNLIMITED_QUEUE;
	if (group->fanotify_data.max_marks == UINT_MAX)
		flags |= FAN_UNLIMITED_MARKS;
	if (group->fanotify_data.audit)
		flags |= FAN_ENABLE_AUDIT;
	seq_printf(m, "fanotify flags:%x event-flags:%x\n", flags, group->fanotify_data.f_flags);

	nv::guard<struct mutex> g(&group->mark_mutex);
	list_for_each_entry(mark, &group->marks_list, g_list) {
		unsigned int mflags = 0;
		struct fsnotify_mark_connector *conn = mark->connector;

		if (mark->flags & FSNOTIFY_MARK_FLAG_IGNORED_SURV_MODIFY)
			mflags |= FAN_MARK_IGNORED_SURV_MODIFY;
		if (!conn)
			continue;
		if (conn->type == FSNOTIFY_OBJ_TYPE_INODE) {
			struct inode *inode = igrab(fsnotify_conn_inode(conn));

			if (!inode)
				continue;
			seq_printf(m, "fanotify ino:%lx sdev:%x mflags:%x mask:%x ignored_mask:%x ",
				   inode->i_ino, inode->i_sb->s_dev, mflags, mark->mask,
				   mark->ignored_mask);
			fsnotify_show_fdinfo_fhandle(m, inode);
			seq_puts(m, "\n");
			iput(inode);
		} else if (conn->type == FSNOTIFY_OBJ_TYPE_VFSMOUNT) {
			struct mount *mnt = real_mount(fsnotify_conn_mount(conn));

			seq_printf(m, "fanotify mnt_id:%x mflags:%x mask:%x ignored_mask:%x\n",
				   mnt->mnt_id, mflags, mark->mask, mark->ignored_mask);
		}
		if (seq_has_overflowed(m))
			break;
	}
}

extern const struct file_operations fanotify_fops = {
	.llseek = noop_llseek,
	.read = fanotify_read,
	.write = fanotify_write,
	.poll = fanotify_poll,
	.unlocked_ioctl = fanotify_ioctl,
	.compat_ioctl = fanotify_ioctl,
	.release = fanotify_release,
	.show_fdinfo = fanotify_show_fdinfo,
};

/* Clear mask from the mark's mask or ignored mask; the bits removed from the mask. */
static u32 fanotify_mark_remove_from_mask(struct fsnotify_mark *fsn_mark, u32 mask,
					  unsigned int flags, bool *destroy)
{
	u32 oldmask;

	nv::guard<spinlock_t> g(&fsn_mark->lock);
	oldmask = fsn_mark->mask;
	if (!(flags & FAN_MARK_IGNORED_MASK)) {
		u32 tmask = fsn_mark->mask & ~mask;

		if (flags & FAN_MARK_ONDIR)
			tmask &= ~FS_ISDIR;
		fsn_mark->mask = tmask;
	} else {
		u32 tmask = fsn_mark->ignored_mask & ~mask;

		if (flags & FAN_MARK_ONDIR)
			tmask &= ~FS_ISDIR;
		fsn_mark->ignored_mask = tmask;
	}
	*destroy = !(fsn_mark->mask | fsn_mark->ignored_mask);
	return oldmask & ~fsn_mark->mask;
}

static int fanotify_remove_mark(struct fsnotify_group *group, fsnotify_connp_t *connp, u32 mask,
				unsigned int flags)
{
	struct fsnotify_mark *fsn_mark;
	u32 removed;
	bool destroy_mark;

	mutex_lock(&group->mark_mutex);
	fsn_mark = fsnotify_find_mark(connp, group);
	if (!fsn_mark) {
		mutex_unlock(&group->mark_mutex);
		return -ENOENT;
	}
	removed = fanotify_mark_remove_from_mask(fsn_mark, mask, flags, &destroy_mark);
	if (removed & fsnotify_conn_mask(fsn_mark->connector))
		fsnotify_recalc_mask(fsn_mark->connector);
	if (destroy_mark) {
		fsnotify_mark_mutex_held(fsn_mark);
		fsnotify_detach_mark(fsn_mark);
	}
	mutex_unlock(&group->mark_mutex);
	if (destroy_mark)
		fsnotify_free_mark(fsn_mark);
	fsnotify_put_mark(fsn_mark);
	return 0;
}

/* OR mask into the mark's mask or ignored mask; the bits newly added. */
static u32 fanotify_mark_add_to_mask(struct fsnotify_mark *fsn_mark, u32 mask, unsigned int flags)
{
	u32 oldmask = -1;

	nv::guard<spinlock_t> g(&fsn_mark->lock);
	if (!(flags & FAN_MARK_IGNORED_MASK)) {
		u32 tmask = fsn_mark->mask | mask;

		if (flags & FAN_MARK_ONDIR)
			tmask |= FS_ISDIR;
		oldmask = fsn_mark->mask;
		fsn_mark->mask = tmask;
	} else {
		u32 tmask = fsn_mark->ignored_mask | mask;

		if (flags & FAN_MARK_ONDIR)
			tmask |= FS_ISDIR;
		fsn_mark->ignored_mask = tmask;
		if (flags & FAN_MARK_IGNORED_SURV_MODIFY)
			fsn_mark->flags |= FSNOTIFY_MARK_FLAG_IGNORED_SURV_MODIFY;
	}
	return mask & ~oldmask;
}

static struct fsnotify_mark *fanotify_add_new_mark(struct fsnotify_group *group,
						   fsnotify_connp_t *connp, unsigned int type)
	__requires(group->mark_mutex)
{
	struct fsnotify_mark *mark;
	int ret;

	if (atomic_read(&group->num_marks) > (int)group->fanotify_data.max_marks)
		return (struct fsnotify_mark *)ERR_PTR(-ENOSPC);
	mark = (struct fsnotify_mark *)kmem_cache_alloc(fanotify_mark_cache, GFP_KERNEL);
	if (!mark)
		return (struct fsnotify_mark *)ERR_PTR(-ENOMEM);
	fsnotify_init_mark(mark, group);
	fsnotify_mark_mutex_held(mark);
	ret = fsnotify_add_mark_locked(mark, connp, type, 0);
	if (ret) {
		fsnotify_put_mark(mark);
		return (struct fsnotify_mark *)ERR_PTR(ret);
	}
	return mark;
}

static int fanotify_add_mark(struct fsnotify_group *group, fsnotify_connp_t *connp,
			     unsigned int type, u32 mask, unsigned int flags)
{
	struct fsnotify_mark *fsn_mark;
	u32 added;

	mutex_lock(&group->mark_mutex);
	fsn_mark = fsnotify_find_mark(connp, group);
	if (!fsn_mark) {
		fsn_mark = fanotify_add_new_mark(group, connp, type);
		if (IS_ERR(fsn_mark)) {
			mutex_unlock(&group->mark_mutex);
			return (int)PTR_ERR(fsn_mark);
		}
	}
	added = fanotify_mark_add_to_mask(fsn_mark, mask, flags);
	if (added & ~fsnotify_conn_mask(fsn_mark->connector))
		fsnotify_recalc_mask(fsn_mark->connector);
	mutex_unlock(&group->mark_mutex);
	fsnotify_put_mark(fsn_mark);
	return 0;
}

/* The object of a mark request: the file on dfd, or pathname relative to it. */
static int fanotify_find_path(int dfd, const char __user *filename, struct path *path,
			      unsigned int flags)
{
	int ret;

	if (filename == nullptr) {
		struct fd f = fdget(dfd);

		if (!f.file)
			return -EBADF;
		ret = -ENOTDIR;
		if ((flags & FAN_MARK_ONLYDIR) && !S_ISDIR(file_inode(f.file)->i_mode)) {
			fdput(f);
			return ret;
		}
		*path = f.file->f_path;
		path_get(path);
		fdput(f);
	} else {
		unsigned int lookup_flags = 0;

		if (!(flags & FAN_MARK_DONT_FOLLOW))
			lookup_flags |= LK_FOLLOW;
		if (flags & FAN_MARK_ONLYDIR)
			lookup_flags |= LK_DIRECTORY;
		ret = user_path_at(dfd, filename, lookup_flags, path);
		if (ret)
			return ret;
	}
	ret = inode_permission(path->dentry->d_inode, MASK_READ);
	if (ret)
		path_put(path);
	return ret;
}

static long do_fanotify_mark(int fanotify_fd, unsigned int flags, u64 mask64, int dfd,
			     const char __user *pathname)
{
	struct fsnotify_group *group;
	struct inode *inode;
	struct vfsmount *mnt;
	struct path path;
	struct fd f;
	u32 mask = (u32)mask64;
	unsigned int op = flags & (FAN_MARK_ADD | FAN_MARK_REMOVE | FAN_MARK_FLUSH);
	int ret;

	if (mask64 >> 32)
		return -EINVAL;
	if (flags & ~FANOTIFY_MARK_FLAGS)
		return -EINVAL;
	switch (op) {
	case FAN_MARK_ADD:
	case FAN_MARK_REMOVE:
		if (!mask)
			return -EINVAL;
		break;
	case FAN_MARK_FLUSH:
		if (flags & ~(FAN_MARK_MOUNT | FAN_MARK_FLUSH))
			return -EINVAL;
		break;
	default:
		return -EINVAL;
	}
	if (mask & FS_ISDIR) {
		mask &= ~FS_ISDIR;
		flags |= FAN_MARK_ONDIR;
	}
	if (mask & ~FANOTIFY_MARK_MASK)
		return -EINVAL;

	if (mask & ALL_FSNOTIFY_PERM_EVENTS) {
		static bool warned;

		if (!warned) {
			warned = true;
			pr_warn("%s (%d): Using fanotify permission checks may lead to deadlock; tainting kernel\n",
				current->comm, task_pid_vnr(current));
		}
		add_taint(TAINT_USER, LOCKDEP_STILL_OK);
	}

	f = fdget(fanotify_fd);
	if (!f.file)
		return -EBADF;
	ret = -EINVAL;
	if (f.file->f_op != &fanotify_fops)
		goto fput_and_out;
	group = (struct fsnotify_group *)f.file->private_data;
	if ((mask & ALL_FSNOTIFY_PERM_EVENTS) && group->priority == 0)
		goto fput_and_out;

	if (op == FAN_MARK_FLUSH) {
		fsnotify_clear_marks_by_group(group, (flags & FAN_MARK_MOUNT) ?
							     FSNOTIFY_OBJ_TYPE_VFSMOUNT_FL :
							     FSNOTIFY_OBJ_TYPE_INODE_FL);
		ret = 0;
		goto fput_and_out;
	}

	ret = fanotify_find_path(dfd, pathname, &path, flags);
	if (ret)
		goto fput_and_out;
	inode = path.dentry->d_inode;
	mnt = path.mnt;

	if (op == FAN_MARK_ADD) {
		if (flags & FAN_MARK_MOUNT) {
			ret = fanotify_add_mark(group, fsnotify_mount_connp(mnt),
						FSNOTIFY_OBJ_TYPE_VFSMOUNT, mask, flags);
		} else if ((flags & FAN_MARK_IGNORED_MASK) &&
			   !(flags & FAN_MARK_IGNORED_SURV_MODIFY) &&
			   atomic_read(&inode->i_writecount) > 0) {
			/* The next modify would clear it at once. */
			ret = 0;
		} else {
			ret = fanotify_add_mark(group, &inode->i_fsnotify_marks,
						FSNOTIFY_OBJ_TYPE_INODE, mask, flags);
		}
	} else {
		ret = fanotify_remove_mark(group, (flags & FAN_MARK_MOUNT) ?
							  fsnotify_mount_connp(mnt) :
							  &inode->i_fsnotify_marks,
					   mask, flags);
	}
	path_put(&path);
fput_and_out:
	fdput(f);
	return ret;
}

extern "C" {

long sys_fanotify_init(unsigned int flags, unsigned int event_f_flags)
{
	struct fsnotify_group *group;
	struct fanotify_event_info *oevent;
	struct user_struct *user;
	int f_flags, fd;

	if (!capable(CAP_SYS_ADMIN))
		return -EPERM;
	if (flags & ~FANOTIFY_INIT_FLAGS)
		return -EINVAL;
	if (event_f_flags & ~FANOTIFY_EVENT_F_FLAGS)
		return -EINVAL;
	if ((event_f_flags & O_ACCMODE) == 3)
		return -EINVAL;

	user = get_uid(current_user());
	if (atomic_read(&user->fanotify_listeners) > FANOTIFY_DEFAULT_MAX_LISTENERS) {
		free_uid(user);
		return -EMFILE;
	}

	f_flags = O_RDWR | __FMODE_NONOTIFY;
	if (flags & FAN_CLOEXEC)
		f_flags |= O_CLOEXEC;
	if (flags & FAN_NONBLOCK)
		f_flags |= O_NONBLOCK;

	group = fsnotify_alloc_group(&fanotify_fsnotify_ops);
	if (IS_ERR(group)) {
		free_uid(user);
		return PTR_ERR(group);
	}
	group->fanotify_data.user = user;
	atomic_inc(&user->fanotify_listeners);

	oevent = fanotify_alloc_event(group, nullptr, FS_Q_OVERFLOW, nullptr);
	if (unlikely(!oevent)) {
		fd = -ENOMEM;
		goto out_destroy_group;
	}
	group->overflow_event = &oevent->fse;
	group->fanotify_data.f_flags = (int)event_f_flags;
	init_waitqueue_head(&group->fanotify_data.access_waitq);
	INIT_LIST_HEAD(&group->fanotify_data.access_list);

	switch (flags & FAN_CLASS_MASK) {
	case FAN_CLASS_NOTIF:
		group->priority = 0;
		break;
	case FAN_CLASS_CONTENT:
		group->priority = 1;
		break;
	case FAN_CLASS_PRE_CONTENT:
		group->priority = 2;
		break;
	default:
		fd = -EINVAL;
		goto out_destroy_group;
	}

	if (flags & FAN_UNLIMITED_QUEUE) {
		fd = -EPERM;
		if (!capable(CAP_SYS_ADMIN))
			goto out_destroy_group;
		group->max_events = UINT_MAX;
	} else {
		group->max_events = FANOTIFY_DEFAULT_MAX_EVENTS;
	}
	if (flags & FAN_UNLIMITED_MARKS) {
		fd = -EPERM;
		if (!capable(CAP_SYS_ADMIN))
			goto out_destroy_group;
		group->fanotify_data.max_marks = UINT_MAX;
	} else {
		group->fanotify_data.max_marks = FANOTIFY_DEFAULT_MAX_MARKS;
	}
	if (flags & FAN_ENABLE_AUDIT) {
		fd = -EPERM;
		if (!capable(CAP_AUDIT_WRITE))
			goto out_destroy_group;
		group->fanotify_data.audit = true;
	}

	fd = anon_inode_getfd("[fanotify]", &fanotify_fops, group, f_flags);
	if (fd < 0)
		goto out_destroy_group;
	return fd;

out_destroy_group:
	fsnotify_destroy_group(group);
	return fd;
}

long sys_fanotify_mark(int fanotify_fd, unsigned int flags, u64 mask, int dfd,
		       const char __user *pathname)
{
	return do_fanotify_mark(fanotify_fd, flags, mask, dfd, pathname);
}

} /* extern "C" */

static int __init fanotify_user_setup(void)
{
	fanotify_mark_cache = kmem_cache_create("fsnotify_mark", sizeof(struct fsnotify_mark),
						__alignof__(struct fsnotify_mark),
						SLAB_PANIC | SLAB_ACCOUNT, nullptr);
	fanotify_event_cachep = kmem_cache_create("fanotify_event_info",
						  sizeof(struct fanotify_event_info),
						  __alignof__(struct fanotify_event_info), SLAB_PANIC,
						  nullptr);
	fanotify_perm_event_cachep = kmem_cache_create("fanotify_perm_event_info",
						       sizeof(struct fanotify_perm_event_info),
						       __alignof__(struct fanotify_perm_event_info),
						       SLAB_PANIC, nullptr);
	return 0;
}
device_initcall(fanotify_user_setup);
