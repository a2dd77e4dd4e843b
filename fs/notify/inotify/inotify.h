/* SPDX-License-Identifier: GPL-2.0 */
/* inotify's marks, queued events and record, shared by its two files. */
#ifndef _FS_NOTIFY_INOTIFY_H
#define _FS_NOTIFY_INOTIFY_H

#include <norva/fsnotify_backend.h>
#include <norva/slab.h>

/* The record read from an instance; the name follows, zero-padded to len. */
struct inotify_event {
	s32 wd;
	u32 mask;
	u32 cookie;
	u32 len;
	char name[];
};
static_assert(sizeof(struct inotify_event) == 16, "inotify_event layout");

/* The mask bits a reader sees: the events, unmount, overflow, ignored, is-directory. */
#define INOTIFY_USER_MASK 0x4000efffu
/* Watch-request flags. */
#define IN_ONLYDIR 0x01000000u
#define IN_DONT_FOLLOW 0x02000000u
#define IN_MASK_CREATE 0x10000000u
#define IN_MASK_ADD 0x20000000u
#define IN_ALL_REQUEST_BITS 0xf700efffu
/* What a watch keeps of a request: events, one-shot, exclude-unlinked. */
#define INOTIFY_MARK_REQUEST_BITS 0x84000fffu

struct inotify_event_info {
	struct fsnotify_event fse;
	int wd;
	u32 sync_cookie;
	int name_len;
	char name[];
};

struct inotify_inode_mark {
	struct fsnotify_mark fsn_mark;
	int wd;
};

static inline struct inotify_event_info *INOTIFY_E(struct fsnotify_event *fse)
{
	return container_of(fse, struct inotify_event_info, fse);
}

/* The padded length of a name of name_len bytes in a record: 0, or a multiple of 16. */
static inline u32 inotify_round_len(int name_len)
{
	return name_len ? (u32)((name_len + 1 + 15) & ~15) : 0;
}

extern struct kmem_cache *inotify_inode_mark_cachep;
extern const struct fsnotify_ops inotify_fsnotify_ops;

int inotify_handle_event(struct fsnotify_group *group, struct inode *inode, u32 mask,
			 const void *data, int data_type, const unsigned char *file_name, u32 cookie,
			 struct fsnotify_iter_info *iter_info);
void inotify_ignored_and_remove_idr(struct fsnotify_mark *fsn_mark, struct fsnotify_group *group);

#endif /* _FS_NOTIFY_INOTIFY_H */
