/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * The file-system statistics records of statfs, statfs64 and ustat on
 * this 32-bit ABI: statfs64 keeps its 64-bit fields at 4-byte alignment.
 */
#ifndef _UAPI_NORVA_STATFS_H
#define _UAPI_NORVA_STATFS_H

#include <norva/types.h>

struct statfs {
	u32 f_type;
	u32 f_bsize;
	u32 f_blocks;
	u32 f_bfree;
	u32 f_bavail;
	u32 f_files;
	u32 f_ffree;
	struct {
		int val[2];
	} f_fsid;
	u32 f_namelen;
	u32 f_frsize;
	u32 f_flags;
	u32 f_spare[4];
};

struct statfs64 {
	u32 f_type;
	u32 f_bsize;
	u64 f_blocks;
	u64 f_bfree;
	u64 f_bavail;
	u64 f_files;
	u64 f_ffree;
	struct {
		int val[2];
	} f_fsid;
	u32 f_namelen;
	u32 f_frsize;
	u32 f_flags;
	u32 f_spare[4];
} __attribute__((packed, aligned(4)));

struct ustat {
	int f_tfree;
	unsigned long f_tinode;
	char f_fname[6];
	char f_fpack[6];
};

/* f_flags. */
#define ST_RDONLY 0x0001
#define ST_NOSUID 0x0002
#define ST_NODEV 0x0004
#define ST_NOEXEC 0x0008
#define ST_SYNCHRONOUS 0x0010
#define ST_VALID 0x0020
#define ST_MANDLOCK 0x0040
#define ST_NOATIME 0x0400
#define ST_NODIRATIME 0x0800
#define ST_RELATIME 0x1000

static_assert(sizeof(struct statfs) == 64);
static_assert(__builtin_offsetof(struct statfs, f_fsid) == 28);
static_assert(__builtin_offsetof(struct statfs, f_spare) == 48);
static_assert(sizeof(struct statfs64) == 84);
static_assert(__builtin_offsetof(struct statfs64, f_blocks) == 8);
static_assert(__builtin_offsetof(struct statfs64, f_ffree) == 40);
static_assert(__builtin_offsetof(struct statfs64, f_fsid) == 48);
static_assert(__builtin_offsetof(struct statfs64, f_flags) == 64);
static_assert(sizeof(struct ustat) == 20);
static_assert(__builtin_offsetof(struct ustat, f_fpack) == 14);

#endif
