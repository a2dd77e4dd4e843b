/* SPDX-License-Identifier: GPL-2.0 */
/* fanotify's events and record, shared by its two files. */
#ifndef _FS_NOTIFY_FANOTIFY_H
#define _FS_NOTIFY_FANOTIFY_H

#include <norva/fsnotify_backend.h>
#include <norva/path.h>

struct pid;

/* The record read from an instance. */
struct fanotify_event_metadata {
	u32 event_len;
	u8 vers;
	u8 reserved;
	u16 metadata_len;
	u64 mask __attribute__((aligned(8)));
	s32 fd;
	s32 pid;
};
static_assert(sizeof(struct fanotify_event_metadata) == 24, "fanotify_event_metadata layout");
static_assert(__builtin_offsetof(struct fanotify_event_metadata, mask) == 8, "mask offset");
static_assert(__builtin_offsetof(struct fanotify_event_metadata, fd) == 16, "fd offset");

/* The answer written to an instance. */
struct fanotify_response {
	s32 fd;
	u32 response;
};
static_assert(sizeof(struct fanotify_response) == 8, "fanotify_response layout");

#define FANOTIFY_METADATA_VERSION 3
#define FAN_ALLOW 0x01u
#define FAN_DENY 0x02u
#define FAN_AUDIT 0x10u
/* The events a listener can see. */
#define FANOTIFY_OUTGOING_EVENTS 0x0003403bu

struct fanotify_event_info {
	struct fsnotify_event fse;
	struct path path; /* referenced; empty for the overflow event */
	struct pid *tgid; /* referenced */
};

struct fanotify_perm_event_info {
	struct fanotify_event_info fae;
	int response; /* 0 until answered */
	int fd;       /* the descriptor given with the event */
};

static inline struct fanotify_event_info *FANOTIFY_E(struct fsnotify_event *fse)
{
	return container_of(fse, struct fanotify_event_info, fse);
}

static inline bool fanotify_is_perm_event(u32 mask)
{
	return mask & ALL_FSNOTIFY_PERM_EVENTS;
}

static inline struct fanotify_perm_event_info *FANOTIFY_PE(struct fsnotify_event *fse)
{
	return container_of(fse, struct fanotify_perm_event_info, fae.fse);
}

extern struct kmem_cache *fanotify_mark_cache;
extern struct kmem_cache *fanotify_event_cachep;
extern struct kmem_cache *fanotify_perm_event_cachep;
extern const struct fsnotify_ops fanotify_fsnotify_ops;

struct fanotify_event_info *fanotify_alloc_event(struct fsnotify_group *group, struct inode *inode,
						 u32 mask, const struct path *path);

#endif /* _FS_NOTIFY_FANOTIFY_H */
