// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side half of the notification-core tests: inodes on a fake super
 * block and mounts made by hand, groups whose handler records each call,
 * and plain queued events. The VFS calls the core makes (inode references,
 * dentry parents) are stand-ins here that count what they did.
 */
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fcntl.h>
#include <norva/fs.h>
#include <norva/fsnotify.h>
#include <norva/guard.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/timer.h>
#include <norva/workqueue.h>
#include <host_services.h>

#include "../../../fs/mount.h"
#include "../../../fs/notify/fsnotify.h"


static char trace_buf[4096];
static char text_buf[1024];

/* ---- stand-ins for the VFS the core calls ---- */

struct nfx_object {
	struct inode inode;
	struct mount mount;
	struct dentry dentry;
	int refs; /* igrab minus iput */
};

static struct super_block fake_sb;

extern "C" {

struct inode *igrab(struct inode *inode)
{
	container_of(inode, struct nfx_object, inode)->refs++;
	return inode;
}

void __iget(struct inode *inode)
{
	container_of(inode, struct nfx_object, inode)->refs++;
}

void iput(struct inode *inode)
{
	container_of(inode, struct nfx_object, inode)->refs--;
}

struct dentry *dget_parent(struct dentry *dentry) { return dentry->d_parent; }
void dput(struct dentry *dentry) {}

void take_dentry_name_snapshot(struct name_snapshot *name, struct dentry *dentry)
{
	name->name = dentry->d_name.name;
}

void release_dentry_name_snapshot(struct name_snapshot *name) {}

/* Delayed work runs when the test pumps the queue, as plain work does. */
void init_timer_key(struct timer_list *timer, void (*func)(struct timer_list *), unsigned int flags,
		    const char *name, struct lock_class_key *key)
{
}
void delayed_work_timer_fn(struct timer_list *t) {}

bool queue_delayed_work_on(int cpu, struct workqueue_struct *wq, struct delayed_work *dwork,
			   unsigned long delay)
{
	return queue_work(wq, &dwork->work);
}

bool flush_delayed_work(struct delayed_work *dwork)
{
	return flush_work(&dwork->work);
}
void kill_fasync(struct fasync_struct **fp, int sig, int band) {}

/* One task that never sleeps: a test that would wait is a failed test. */
struct task_struct *get_current(void) { return &init_task; }
int wake_up_process(struct task_struct *p) { return 0; }
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags) { return 0; }
void schedule(void) { BUG(); }
long schedule_timeout_uninterruptible(long timeout) { BUG(); }
void wake_up_var(void *var) {}
int fasync_helper(int fd, struct file *filp, int on, struct fasync_struct **fapp) { return 0; }

} /* extern "C" */

/* ---- recording groups ---- */

struct nfx_group_data {
	int id;
	int result;
};

static int nfx_handle_event(struct fsnotify_group *group, struct inode *inode, u32 mask,
			    const void *data, int data_is, const unsigned char *file_name, u32 cookie,
			    struct fsnotify_iter_info *iter_info)
{
	struct nfx_group_data *d = (struct nfx_group_data *)group->private_data;
	size_t used = strlen(trace_buf);

	snprintf(trace_buf + used, sizeof(trace_buf) - used, "g%d:r%u:m%x;", d->id,
		 iter_info->report_mask, mask);
	return d->result;
}

static void nfx_free_group_priv(struct fsnotify_group *group)
{
	kfree(group->private_data);
}

static void nfx_free_event(struct fsnotify_event *event)
{
	kfree(event);
}

static void nfx_free_mark(struct fsnotify_mark *mark)
{
	kfree(mark);
}

static const struct fsnotify_ops nfx_ops = {
	.handle_event = nfx_handle_event,
	.free_group_priv = nfx_free_group_priv,
	.free_event = nfx_free_event,
	.free_mark = nfx_free_mark,
};

static int nfx_merge(struct list_head *list, struct fsnotify_event *event)
{
	struct fsnotify_event *last = list_last_entry(list, struct fsnotify_event, list);

	return last->mask == event->mask;
}

extern "C" {

void nfx_boot(void)
{
	static bool booted;

	if (booted)
		return;
	booted = true;
	BUG_ON(init_srcu_struct(&fsnotify_mark_srcu));
	fsnotify_mark_connector_cachep = kmem_cache_create("fsnotify_mark_connector",
							   sizeof(struct fsnotify_mark_connector),
							   0, SLAB_PANIC, nullptr);
	fsnotify_mark_setup();
}

const char *nfx_trace(void) { return trace_buf; }
void nfx_trace_clear(void) { trace_buf[0] = 0; }

void nfx_pump(void)
{
	host_workqueue_pump(100);
}

struct fsnotify_group *nfx_group(unsigned int priority, int id)
{
	struct fsnotify_group *group = fsnotify_alloc_group(&nfx_ops);
	struct nfx_group_data *d = (struct nfx_group_data *)kzalloc(sizeof(*d), GFP_KERNEL);

	d->id = id;
	group->private_data = d;
	group->priority = priority;
	/* Its own overflow event, as every backend has. */
	group->overflow_event = (struct fsnotify_event *)kzalloc(sizeof(struct fsnotify_event),
								 GFP_KERNEL);
	fsnotify_init_event(group->overflow_event, nullptr, FS_Q_OVERFLOW);
	return group;
}

void nfx_group_result(struct fsnotify_group *group, int result)
{
	((struct nfx_group_data *)group->private_data)->result = result;
}

int nfx_group_id(struct fsnotify_group *group)
{
	return ((struct nfx_group_data *)group->private_data)->id;
}

void nfx_destroy_group(struct fsnotify_group *group)
{
	fsnotify_destroy_group(group);
}

struct nfx_object *nfx_object_new(void)
{
	struct nfx_object *obj = (struct nfx_object *)kzalloc(sizeof(*obj), GFP_KERNEL);

	obj->inode.i_sb = &fake_sb;
	obj->inode.i_mode = S_IFREG | 0644;
	spin_lock_init(&obj->inode.i_lock);
	INIT_HLIST_HEAD(&obj->inode.i_dentry);
	obj->dentry.d_inode = &obj->inode;
	obj->dentry.d_parent = &obj->dentry;
	obj->mount.mnt.mnt_root = &obj->dentry;
	return obj;
}

void nfx_object_free(struct nfx_object *obj)
{
	kfree(obj);
}

unsigned int nfx_inode_mask(struct nfx_object *obj)
{
	return obj->inode.i_fsnotify_mask;
}

bool nfx_inode_has_connector(struct nfx_object *obj)
{
	return obj->inode.i_fsnotify_marks != nullptr;
}

int nfx_inode_refs(struct nfx_object *obj)
{
	return obj->refs;
}

const char *nfx_order(struct nfx_object *obj, bool mount)
{
	struct fsnotify_mark_connector *conn = mount ? obj->mount.mnt_fsnotify_marks :
						       obj->inode.i_fsnotify_marks;
	struct fsnotify_mark *mark;

	text_buf[0] = 0;
	if (!conn)
		return text_buf;
	hlist_for_each_entry(mark, &conn->list, obj_list) {
		size_t used = strlen(text_buf);

		snprintf(text_buf + used, sizeof(text_buf) - used, "%s%d", used ? "," : "",
			 nfx_group_id(mark->group));
	}
	return text_buf;
}

int nfx_add_mark(struct fsnotify_group *group, struct nfx_object *obj, bool mount,
		 unsigned int mask, unsigned int ignored, unsigned int flags, int allow_dups,
		 struct fsnotify_mark **out)
{
	struct fsnotify_mark *mark = (struct fsnotify_mark *)kzalloc(sizeof(*mark), GFP_KERNEL);
	int ret;

	fsnotify_init_mark(mark, group);
	mark->mask = mask;
	mark->ignored_mask = ignored;
	mark->flags = flags;
	ret = fsnotify_add_mark(mark, mount ? &obj->mount.mnt_fsnotify_marks : &obj->inode.i_fsnotify_marks,
				mount ? FSNOTIFY_OBJ_TYPE_VFSMOUNT : FSNOTIFY_OBJ_TYPE_INODE, allow_dups);
	if (out && !ret)
		*out = mark;
	/* The list holds its own reference; a refused mark goes with this one. */
	fsnotify_put_mark(mark);
	return ret;
}

unsigned int nfx_mark_ignored(struct fsnotify_mark *mark) { return mark->ignored_mask; }
void nfx_destroy_mark(struct fsnotify_mark *mark) { fsnotify_destroy_mark(mark, mark->group); }
void nfx_get_mark(struct fsnotify_mark *mark) { fsnotify_get_mark(mark); }
void nfx_put_mark(struct fsnotify_mark *mark) { fsnotify_put_mark(mark); }
void nfx_destroy_inode_marks(struct nfx_object *obj) { __fsnotify_inode_delete(&obj->inode); }

int nfx_event(struct nfx_object *obj, unsigned int mask, bool with_path)
{
	struct path path = { .mnt = &obj->mount.mnt, .dentry = &obj->dentry };

	if (with_path)
		return fsnotify(&obj->inode, mask, &path, FSNOTIFY_EVENT_PATH, nullptr, 0);
	return fsnotify(&obj->inode, mask, &obj->inode, FSNOTIFY_EVENT_INODE, nullptr, 0);
}

bool nfx_prepare_user_wait(struct fsnotify_mark *mark)
{
	struct fsnotify_iter_info iter = {};

	iter.marks[FSNOTIFY_OBJ_TYPE_INODE] = mark;
	iter.srcu_idx = srcu_read_lock(&fsnotify_mark_srcu);
	if (fsnotify_prepare_user_wait(&iter))
		return true;
	srcu_read_unlock(&fsnotify_mark_srcu, iter.srcu_idx);
	return false;
}

void nfx_finish_user_wait(struct fsnotify_mark *mark)
{
	struct fsnotify_iter_info iter = {};

	iter.marks[FSNOTIFY_OBJ_TYPE_INODE] = mark;
	fsnotify_finish_user_wait(&iter);
	srcu_read_unlock(&fsnotify_mark_srcu, iter.srcu_idx);
}

int nfx_user_waits(struct fsnotify_group *group) { return atomic_read(&group->user_waits); }

int nfx_queue_add(struct fsnotify_group *group, unsigned int mask, bool merge)
{
	struct fsnotify_event *event = (struct fsnotify_event *)kzalloc(sizeof(*event), GFP_KERNEL);
	int ret;

	fsnotify_init_event(event, nullptr, mask);
	ret = fsnotify_add_event(group, event, merge ? nfx_merge : nullptr);
	if (ret)
		fsnotify_destroy_event(group, event);
	return ret;
}

const char *nfx_queue(struct fsnotify_group *group)
{
	struct fsnotify_event *event;

	text_buf[0] = 0;
	nv::guard<spinlock_t> g(&group->notification_lock);
	list_for_each_entry(event, &group->notification_list, list) {
		size_t used = strlen(text_buf);

		snprintf(text_buf + used, sizeof(text_buf) - used, "%s%#x", used ? "," : "",
			 event->mask);
	}
	return text_buf;
}

unsigned int nfx_queue_remove_first(struct fsnotify_group *group)
{
	struct fsnotify_event *event;
	unsigned int mask;

	{
		nv::guard<spinlock_t> g(&group->notification_lock);
		if (fsnotify_notify_queue_is_empty(group))
			return 0;
		event = fsnotify_remove_first_event(group);
	}
	mask = event->mask;
	fsnotify_destroy_event(group, event);
	return mask;
}

void nfx_set_max_events(struct fsnotify_group *group, unsigned int max) { group->max_events = max; }
void nfx_stop_queueing(struct fsnotify_group *group) { fsnotify_group_stop_queueing(group); }

} /* extern "C" */
