/* SPDX-License-Identifier: GPL-2.0 */
/* Shared by the notification core's files: the connector cache. */
#ifndef _FS_NOTIFY_FSNOTIFY_H
#define _FS_NOTIFY_FSNOTIFY_H

#include <norva/fsnotify_backend.h>

struct kmem_cache;
extern struct kmem_cache *fsnotify_mark_connector_cachep;
/* Start-up of the mark workers. */
void fsnotify_mark_setup(void);

#endif /* _FS_NOTIFY_FSNOTIFY_H */
