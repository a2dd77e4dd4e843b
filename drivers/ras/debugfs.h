/* SPDX-License-Identifier: GPL-2.0 */
/* The debugfs side of the RAS core, shared by its start-up. */
#ifndef _DRIVERS_RAS_DEBUGFS_H
#define _DRIVERS_RAS_DEBUGFS_H

struct dentry;

/* The debugfs directory "ras", or null when it could not be made. */
extern struct dentry *ras_debugfs_dir;

int ras_debugfs_init(void);
int ras_add_daemon_trace(void);

#endif /* _DRIVERS_RAS_DEBUGFS_H */
