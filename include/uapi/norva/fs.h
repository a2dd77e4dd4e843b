/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * The generic file ioctls every file answers the same way, and their
 * argument records.
 */
#ifndef _UAPI_NORVA_FS_H
#define _UAPI_NORVA_FS_H

#include <norva/types.h>

#define FIBMAP 1   /* logical to physical block number (int in/out) */
#define FIGETBSZ 2 /* the file system's block size (int out) */
#define FIOQSIZE 0x545E
#define FIFREEZE 0xC0045877
#define FITHAW 0xC0045878
#define FS_IOC_FIEMAP 0xC020660B
#define FICLONE 0x40049409
#define FICLONERANGE 0x4020940D
#define FIDEDUPERANGE 0xC0189436
#define FS_IOC_RESVSP 0x40305828
#define FS_IOC_RESVSP64 0x4030582A

struct file_clone_range {
	s64 src_fd; /* the low 32 bits are the descriptor */
	u64 src_offset;
	u64 src_length;
	u64 dest_offset;
};
static_assert(sizeof(struct file_clone_range) == 32, "file_clone_range layout");

struct file_dedupe_range_info {
	s64 dest_fd;
	u64 dest_offset;
	u64 bytes_deduped; /* out */
	s32 status;	   /* out */
	u32 reserved;
};
static_assert(sizeof(struct file_dedupe_range_info) == 32, "file_dedupe_range_info layout");

struct file_dedupe_range {
	u64 src_offset;
	u64 src_length;
	u16 dest_count;
	u16 reserved1;
	u32 reserved2;
	struct file_dedupe_range_info info[];
};
static_assert(sizeof(struct file_dedupe_range) == 24, "file_dedupe_range layout");

/* A dedupe entry's status: the ranges were identical and are shared now, or they differ. */
#define FILE_DEDUPE_RANGE_SAME 0
#define FILE_DEDUPE_RANGE_DIFFERS 1

/* A whole dedupe request (header and entries) is at most this long. */
#define FILE_DEDUPE_RANGE_MAX 4096

struct space_resv {
	s16 l_type; /* ignored */
	s16 l_whence;
	s64 l_start;
	s64 l_len;
	s32 l_sysid;
	u32 l_pid;
	s32 l_pad[4];
};
static_assert(sizeof(struct space_resv) == 48, "space_resv layout");
static_assert(__builtin_offsetof(struct space_resv, l_start) == 8, "space_resv layout");

#endif /* _UAPI_NORVA_FS_H */
