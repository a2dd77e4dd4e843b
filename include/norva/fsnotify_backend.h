/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The file-change notification core as its listeners see it: groups with
 * an event queue, marks on inodes and mounts, and the dispatch that calls
 * each interested group's handle_event in priority order.
 *
 *   group = fsnotify_alloc_group(&ops);      one per listener instance
 *   fsnotify_init_mark(mark, group); mark->mask = ...;
 *   fsnotify_add_mark(mark, &inode->i_fsnotify_marks, FSNOTIFY_OBJ_TYPE_INODE, 0);
 *   handle_event: fsnotify_add_event(group, event, merge) queues an event;
 *   a reader takes it with fsnotify_remove_first_event under notification_lock.
 *
 * Lock order: group->mark_mutex, mark->lock, connector->lock; the queue's
 * notification_lock stands alone. Mark lists are walked under
 * fsnotify_mark_srcu; marks and connectors are freed after a grace period.
 */
#ifndef _NORVA_FSNOTIFY_BACKEND_H
#define _NORVA_FSNOTIFY_BACKEND_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/idr.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/path.h>
#include <norva/refcount.h>
#include <norva/spinlock.h>
#include <norva/srcu.h>
#include <norva/types.h>
#include <norva/wait.h>

/* Event bits, shared by groups, marks, summary masks and events. */
#define FS_ACCESS 0x00000001
#define FS_MODIFY 0x00000002
#define FS_ATTRIB 0x00000004
#define FS_CLOSE_WRITE 0x00000008
#define FS_CLOSE_NOWRITE 0x00000010
#define FS_OPEN 0x00000020
#define FS_MOVED_FROM 0x00000040
#define FS_MOVED_TO 0x00000080
#define FS_CREATE 0x00000100
#define FS_DELETE 0x00000200
#define FS_DELETE_SELF 0x00000400
#define FS_MOVE_SELF 0x00000800
#define FS_UNMOUNT 0x00002000
#define FS_Q_OVERFLOW 0x00004000
#define FS_IN_IGNORED 0x00008000
#define FS_OPEN_PERM 0x00010000
#define FS_ACCESS_PERM 0x00020000
#define FS_EXCL_UNLINK 0x04000000
#define FS_EVENT_ON_CHILD 0x08000000
#define FS_DN_RENAME 0x10000000
#define FS_DN_MULTISHOT 0x20000000
#define FS_ISDIR 0x40000000
#define FS_IN_ONESHOT 0x80000000

#define FS_MOVE (FS_MOVED_FROM | FS_MOVED_TO)
#define ALL_FSNOTIFY_PERM_EVENTS (FS_OPEN_PERM | FS_ACCESS_PERM)
#define FS_EVENTS_POSS_ON_CHILD 0x000303ffu
#define ALL_FSNOTIFY_EVENTS 0x1003efffu

/* What an event's data is. */
#define FSNOTIFY_EVENT_NONE 0
#define FSNOTIFY_EVENT_PATH 1
#define FSNOTIFY_EVENT_INODE 2

enum fsnotify_obj_type {
	FSNOTIFY_OBJ_TYPE_INODE,
	FSNOTIFY_OBJ_TYPE_VFSMOUNT,
	FSNOTIFY_OBJ_TYPE_COUNT,
	FSNOTIFY_OBJ_TYPE_DETACHED = FSNOTIFY_OBJ_TYPE_COUNT,
};
#define FSNOTIFY_OBJ_TYPE_INODE_FL (1U << FSNOTIFY_OBJ_TYPE_INODE)
#define FSNOTIFY_OBJ_TYPE_VFSMOUNT_FL (1U << FSNOTIFY_OBJ_TYPE_VFSMOUNT)
#define FSNOTIFY_OBJ_ALL_TYPES_MASK ((1U << FSNOTIFY_OBJ_TYPE_COUNT) - 1)

/* Mark flags. */
#define FSNOTIFY_MARK_FLAG_IGNORED_SURV_MODIFY 0x01
#define FSNOTIFY_MARK_FLAG_ALIVE 0x02
#define FSNOTIFY_MARK_FLAG_ATTACHED 0x04

struct inode;
struct vfsmount;
struct fasync_struct;
struct fsnotify_group;
struct fsnotify_event;
struct fsnotify_mark;
struct fsnotify_iter_info;
struct user_struct;
struct ucounts;

/* The pointer an object keeps to its connector. */
typedef struct fsnotify_mark_connector *fsnotify_connp_t;

struct fsnotify_ops {
	int (*handle_event)(struct fsnotify_group *group, struct inode *inode, u32 mask,
			    const void *data, int data_is, const unsigned char *file_name, u32 cookie,
			    struct fsnotify_iter_info *iter_info);
	void (*free_group_priv)(struct fsnotify_group *group);
	void (*freeing_mark)(struct fsnotify_mark *mark, struct fsnotify_group *group);
	void (*free_event)(struct fsnotify_event *event);
	void (*free_mark)(struct fsnotify_mark *mark);
};

/* Embedded at the start of every backend's event. */
struct fsnotify_event {
	struct list_head list; /* self-linked while not queued */
	struct inode *inode;   /* not referenced */
	u32 mask;
};

struct inotify_group_private_data {
	spinlock_t idr_lock;
	struct idr idr __guarded_by(idr_lock);
	struct ucounts *ucounts;
};

struct fanotify_group_private_data {
	struct list_head access_list; /* under notification_lock */
	wait_queue_head_t access_waitq;
	int f_flags;
	unsigned int max_marks;
	struct user_struct *user;
	bool audit;
};

struct fsnotify_group {
	const struct fsnotify_ops *ops;
	refcount_t refcnt;

	spinlock_t notification_lock;
	struct list_head notification_list __guarded_by(notification_lock);
	wait_queue_head_t notification_waitq;
	unsigned int q_len __guarded_by(notification_lock);
	unsigned int max_events;
	unsigned int priority;
	bool shutdown __guarded_by(notification_lock);

	struct mutex mark_mutex;
	atomic_t num_marks;
	atomic_t user_waits;
	struct list_head marks_list __guarded_by(mark_mutex);

	struct fasync_struct *fsn_fa;
	struct fsnotify_event *overflow_event;
	void *memcg;

	union {
		void *private_data;
		struct inotify_group_private_data inotify_data;
		struct fanotify_group_private_data fanotify_data;
	};
};

/* All marks of one inode or mount, in group order. */
struct fsnotify_mark_connector {
	spinlock_t lock;
	unsigned int type; /* enum fsnotify_obj_type */
	union {
		fsnotify_connp_t *obj; /* while attached */
		struct fsnotify_mark_connector *destroy_next; /* after detach */
	};
	struct hlist_head list;
};

struct fsnotify_mark {
	u32 mask;
	refcount_t refcnt;
	struct fsnotify_group *group;
	struct list_head g_list; /* in group->marks_list, then in the destroy list */
	spinlock_t lock;
	struct hlist_node obj_list;
	struct fsnotify_mark_connector *connector;
	u32 ignored_mask;
	unsigned int flags;
};

/* The walk state of one event, handed to handle_event. */
struct fsnotify_iter_info {
	struct fsnotify_mark *marks[FSNOTIFY_OBJ_TYPE_COUNT];
	unsigned int report_mask;
	int srcu_idx;
};

static inline struct fsnotify_mark *fsnotify_iter_mark(struct fsnotify_iter_info *iter, int type)
{
	return (iter->report_mask & (1U << type)) ? iter->marks[type] : nullptr;
}
/* States that mark's group's mark_mutex, held as group->mark_mutex, is its. */
static inline void fsnotify_mark_mutex_held(struct fsnotify_mark *mark)
	__assert_cap(mark->group->mark_mutex)
{
}

#define fsnotify_iter_inode_mark(iter) fsnotify_iter_mark(iter, FSNOTIFY_OBJ_TYPE_INODE)
#define fsnotify_iter_vfsmount_mark(iter) fsnotify_iter_mark(iter, FSNOTIFY_OBJ_TYPE_VFSMOUNT)

__BEGIN_DECLS
extern struct srcu_struct fsnotify_mark_srcu;

/* Groups. */
struct fsnotify_group *fsnotify_alloc_group(const struct fsnotify_ops *ops);
void fsnotify_get_group(struct fsnotify_group *group);
void fsnotify_put_group(struct fsnotify_group *group);
void fsnotify_group_stop_queueing(struct fsnotify_group *group);
void fsnotify_destroy_group(struct fsnotify_group *group);
int fsnotify_fasync(int fd, struct file *file, int on);

/* The event queue. */
void fsnotify_init_event(struct fsnotify_event *event, struct inode *inode, u32 mask);
int fsnotify_add_event(struct fsnotify_group *group, struct fsnotify_event *event,
		       int (*merge)(struct list_head *, struct fsnotify_event *));
bool fsnotify_notify_queue_is_empty(struct fsnotify_group *group) __requires(group->notification_lock);
struct fsnotify_event *fsnotify_peek_first_event(struct fsnotify_group *group)
	__requires(group->notification_lock);
struct fsnotify_event *fsnotify_remove_first_event(struct fsnotify_group *group)
	__requires(group->notification_lock);
/*
 * Put a removed event back at the head of the queue (a reader could not
 * copy it out); false when the group has shut down and the caller frees it.
 */
bool fsnotify_requeue_event(struct fsnotify_group *group, struct fsnotify_event *event);
void fsnotify_flush_notify(struct fsnotify_group *group);
void fsnotify_destroy_event(struct fsnotify_group *group, struct fsnotify_event *event);

/* Marks. */
int fsnotify_compare_groups(struct fsnotify_group *a, struct fsnotify_group *b);
void fsnotify_init_mark(struct fsnotify_mark *mark, struct fsnotify_group *group);
void fsnotify_get_mark(struct fsnotify_mark *mark);
void fsnotify_put_mark(struct fsnotify_mark *mark);
int fsnotify_add_mark(struct fsnotify_mark *mark, fsnotify_connp_t *connp, unsigned int type,
		      int allow_dups);
int fsnotify_add_mark_locked(struct fsnotify_mark *mark, fsnotify_connp_t *connp, unsigned int type,
			     int allow_dups) __requires(mark->group->mark_mutex);
struct fsnotify_mark *fsnotify_find_mark(fsnotify_connp_t *connp, struct fsnotify_group *group);
void fsnotify_detach_mark(struct fsnotify_mark *mark) __requires(mark->group->mark_mutex);
void fsnotify_free_mark(struct fsnotify_mark *mark);
void fsnotify_destroy_mark(struct fsnotify_mark *mark, struct fsnotify_group *group);
void fsnotify_clear_marks_by_group(struct fsnotify_group *group, unsigned int type_mask);
void fsnotify_destroy_marks(fsnotify_connp_t *connp);
void fsnotify_recalc_mask(struct fsnotify_mark_connector *conn);
u32 fsnotify_conn_mask(struct fsnotify_mark_connector *conn);
/* The inode of an inode connector, NULL for another kind. */
struct inode *fsnotify_conn_inode(struct fsnotify_mark_connector *conn);
/* The mount of a mount connector, NULL for another kind. */
struct vfsmount *fsnotify_conn_mount(struct fsnotify_mark_connector *conn);
bool fsnotify_prepare_user_wait(struct fsnotify_iter_info *iter_info);
void fsnotify_finish_user_wait(struct fsnotify_iter_info *iter_info);
void fsnotify_wait_marks_destroyed(void);

/* Dispatch. */
void __fsnotify_update_child_dentry_flags(struct inode *inode);
/* The mount's connector pointer, for fsnotify_add_mark and friends. */
fsnotify_connp_t *fsnotify_mount_connp(struct vfsmount *mnt);
__END_DECLS

#endif /* _NORVA_FSNOTIFY_BACKEND_H */
