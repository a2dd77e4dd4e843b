// The kernel-side calls of the notification-core tests (fsnotify_kside.cpp):
// groups, objects and marks are opaque records here.
#ifndef FSNOTIFY_HOST_H
#define FSNOTIFY_HOST_H

struct fsnotify_group;
struct fsnotify_mark;
struct nfx_object;

extern "C" {
void nfx_boot(void);
// Handler calls, "g<id>:r<report_mask>:m<mask>;" each.
const char *nfx_trace(void);
void nfx_trace_clear(void);
// Run queued work (the mark and connector reapers).
void nfx_pump(void);

// A group with the given priority whose handler records its calls and
// returns *result (0 unless set).
fsnotify_group *nfx_group(unsigned int priority, int id);
void nfx_group_result(fsnotify_group *group, int result);
void nfx_destroy_group(fsnotify_group *group);
int nfx_group_id(fsnotify_group *group);

// An inode (regular file) on a fake super block, with a mount to go with it.
nfx_object *nfx_object_new(void);
void nfx_object_free(nfx_object *obj);
unsigned int nfx_inode_mask(nfx_object *obj);
bool nfx_inode_has_connector(nfx_object *obj);
int nfx_inode_refs(nfx_object *obj); // references taken through igrab and not yet dropped
// Group IDs of the inode's (mount = false) or mount's marks in list order, "2,1,0".
const char *nfx_order(nfx_object *obj, bool mount);

// A new mark of group on the inode or the mount; the result of adding it.
int nfx_add_mark(fsnotify_group *group, nfx_object *obj, bool mount, unsigned int mask,
		 unsigned int ignored, unsigned int flags, int allow_dups, fsnotify_mark **out);
unsigned int nfx_mark_ignored(fsnotify_mark *mark);
void nfx_destroy_mark(fsnotify_mark *mark);
void nfx_get_mark(fsnotify_mark *mark);
void nfx_put_mark(fsnotify_mark *mark);
void nfx_destroy_inode_marks(nfx_object *obj);

// fsnotify on the object's inode: with_path gives the inode and mount as a path.
int nfx_event(nfx_object *obj, unsigned int mask, bool with_path);

// Pinning of a single inode mark as a permission event does it.
bool nfx_prepare_user_wait(fsnotify_mark *mark);
void nfx_finish_user_wait(fsnotify_mark *mark);
int nfx_user_waits(fsnotify_group *group);

// The queue: add an event of mask (merge folds equal masks when asked); the result.
int nfx_queue_add(fsnotify_group *group, unsigned int mask, bool merge);
// Masks of the queued events, oldest first, "0x1,0x4000".
const char *nfx_queue(fsnotify_group *group);
unsigned int nfx_queue_remove_first(fsnotify_group *group); // its mask; the event is freed
void nfx_set_max_events(fsnotify_group *group, unsigned int max);
void nfx_stop_queueing(fsnotify_group *group);
}

#endif
