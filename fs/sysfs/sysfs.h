/* SPDX-License-Identifier: GPL-2.0 */
/* sysfs internals. */
#ifndef _FS_SYSFS_SYSFS_H
#define _FS_SYSFS_SYSFS_H

#include <norva/kernfs.h>
#include <norva/sysfs.h>

void sysfs_warn_dup(struct kernfs_node *parent, const char *name);

#endif
