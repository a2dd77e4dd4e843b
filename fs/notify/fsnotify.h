/* SPDX-License-Identifier: GPL-2.0 */
/* Shared by the notification core's files: the connector cache. */
#ifndef _FS_NOTIFY_FSNOTIFY_H
#define _FS_NOTIFY_FSNOTIFY_H

#include <norva/fsnotify_backend.h>

struct kmem_cache;
extern struct kmem_cache *fsnotify_mark_connector_cachep;
/* Start-up of the mark workers. */
void fsnotify_mark_setup(void);
/* Prints an inode's file handle for an fdinfo line (the inotify text when it
 * cannot be encoded, once). */
struct seq_file;
void fsnotify_show_fdinfo_fhandle(struct seq_file *m, struct inode *inode);

#endif /* _FS_NOTIFY_FSNOTIFY_H */
