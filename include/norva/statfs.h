/* SPDX-License-Identifier: GPL-2.0 */
/* File-system statistics as a file system's statfs operation reports them. */
#ifndef _NORVA_STATFS_H
#define _NORVA_STATFS_H

#include <norva/types.h>

struct kstatfs {
	long f_type;
	long f_bsize;
	u64 f_blocks;
	u64 f_bfree;
	u64 f_bavail;
	u64 f_files;
	u64 f_ffree;
	struct {
		int val[2];
	} f_fsid;
	long f_namelen;
	long f_frsize;
	long f_flags;
	long f_spare[4];
};

#endif
