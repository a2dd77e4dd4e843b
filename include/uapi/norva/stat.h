/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * The attribute records of the stat calls on this 32-bit ABI, and the
 * special nanosecond values of utimensat.
 */
#ifndef _UAPI_NORVA_STAT_H
#define _UAPI_NORVA_STAT_H

#include <norva/types.h>

/* utimensat: the current time, or leave that time unchanged. */
#define UTIME_NOW ((1l << 30) - 1l)
#define UTIME_OMIT ((1l << 30) - 2l)

/* stat, lstat, fstat (64 bytes). */
struct stat {
	unsigned long st_dev;
	unsigned long st_ino;
	unsigned short st_mode;
	unsigned short st_nlink;
	unsigned short st_uid;
	unsigned short st_gid;
	unsigned long st_rdev;
	unsigned long st_size;
	unsigned long st_blksize;
	unsigned long st_blocks;
	unsigned long st_atime;
	unsigned long st_atime_nsec;
	unsigned long st_mtime;
	unsigned long st_mtime_nsec;
	unsigned long st_ctime;
	unsigned long st_ctime_nsec;
	unsigned long __unused4;
	unsigned long __unused5;
};

/* stat64, lstat64, fstat64, fstatat64 (104 bytes). */
struct stat64 {
	u64 st_dev;
	unsigned char __pad0[4];
	unsigned long __st_ino;
	unsigned int st_mode;
	unsigned int st_nlink;
	unsigned long st_uid;
	unsigned long st_gid;
	u64 st_rdev;
	unsigned char __pad3[4];
	s64 st_size;
	unsigned long st_blksize;
	u64 st_blocks;
	unsigned long st_atime;
	unsigned long st_atime_nsec;
	unsigned long st_mtime;
	unsigned long st_mtime_nsec;
	unsigned long st_ctime;
	unsigned long st_ctime_nsec;
	u64 st_ino;
};

struct statx_timestamp {
	s64 tv_sec;
	u32 tv_nsec;
	s32 __reserved;
};

/* statx (256 bytes). */
struct statx {
	u32 stx_mask;
	u32 stx_blksize;
	u64 stx_attributes;
	u32 stx_nlink;
	u32 stx_uid;
	u32 stx_gid;
	u16 stx_mode;
	u16 __spare0[1];
	u64 stx_ino;
	u64 stx_size;
	u64 stx_blocks;
	u64 stx_attributes_mask;
	struct statx_timestamp stx_atime;
	struct statx_timestamp stx_btime;
	struct statx_timestamp stx_ctime;
	struct statx_timestamp stx_mtime;
	u32 stx_rdev_major;
	u32 stx_rdev_minor;
	u32 stx_dev_major;
	u32 stx_dev_minor;
	u64 __spare2[14];
};

static_assert(sizeof(struct stat) == 64);
static_assert(__builtin_offsetof(struct stat, st_rdev) == 16);
static_assert(__builtin_offsetof(struct stat, st_atime) == 32);
static_assert(sizeof(struct stat64) == 104);
static_assert(__builtin_offsetof(struct stat64, __st_ino) == 12);
static_assert(__builtin_offsetof(struct stat64, st_rdev) == 32);
static_assert(__builtin_offsetof(struct stat64, st_size) == 48);
static_assert(__builtin_offsetof(struct stat64, st_blksize) == 56);
static_assert(__builtin_offsetof(struct stat64, st_blocks) == 64);
static_assert(__builtin_offsetof(struct stat64, st_atime) == 72);
static_assert(__builtin_offsetof(struct stat64, st_ino) == 96);
static_assert(sizeof(struct statx_timestamp) == 16);
static_assert(sizeof(struct statx) == 256);
static_assert(__builtin_offsetof(struct statx, stx_mode) == 28);
static_assert(__builtin_offsetof(struct statx, stx_ino) == 32);
static_assert(__builtin_offsetof(struct statx, stx_attributes_mask) == 56);
static_assert(__builtin_offsetof(struct statx, stx_atime) == 64);
static_assert(__builtin_offsetof(struct statx, stx_mtime) == 112);
static_assert(__builtin_offsetof(struct statx, stx_rdev_major) == 128);
static_assert(__builtin_offsetof(struct statx, stx_dev_minor) == 140);

#endif
