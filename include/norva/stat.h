/* SPDX-License-Identifier: GPL-2.0 */
/* A file's attributes as the kernel reports them (stat, lstat, statx). */
#ifndef _NORVA_STAT_H
#define _NORVA_STAT_H

#include <norva/time64.h>
#include <norva/types.h>
#include <norva/fs.h>
#include <norva/uidgid.h>

/* Request and result mask bits. */
#define SXM_TYPE 0x00000001U
#define SXM_MODE 0x00000002U
#define SXM_BASIC_STATS 0x000007ffU

struct kstat {
	u32 result_mask;
	umode_t mode;
	unsigned int nlink;
	u32 blksize;
	u64 attributes;
	u64 attributes_mask;
	u64 ino;
	dev_t dev;
	dev_t rdev;
	kuid_t uid;
	kgid_t gid;
	loff_t size;
	struct timespec64 atime;
	struct timespec64 mtime;
	struct timespec64 ctime;
	struct timespec64 btime;
	u64 blocks;
};

#endif
