/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * The extent-map request (FS_IOC_FIEMAP): a 32-byte header followed by
 * fm_extent_count extent records of 56 bytes.
 */
#ifndef _UAPI_NORVA_FIEMAP_H
#define _UAPI_NORVA_FIEMAP_H

#include <norva/types.h>

struct fiemap_extent {
	u64 fe_logical;	 /* logical byte offset of the extent */
	u64 fe_physical; /* physical byte offset */
	u64 fe_length;	 /* bytes */
	u64 fe_reserved64[2];
	u32 fe_flags; /* FIEMAP_EXTENT_* */
	u32 fe_reserved[3];
};

struct fiemap {
	u64 fm_start;		/* first logical byte to map */
	u64 fm_length;		/* bytes to map */
	u32 fm_flags;		/* FIEMAP_FLAG_*; on refusal, the unsupported ones */
	u32 fm_mapped_extents;	/* extents written (or found, for a count of 0) */
	u32 fm_extent_count;	/* room in fm_extents; 0 counts only */
	u32 fm_reserved;
	struct fiemap_extent fm_extents[];
};

static_assert(sizeof(struct fiemap_extent) == 56, "fiemap_extent layout");
static_assert(__builtin_offsetof(struct fiemap_extent, fe_flags) == 40, "fiemap_extent layout");
static_assert(sizeof(struct fiemap) == 32, "fiemap layout");

/* The largest extent count whose array size fits in 32 bits. */
#define FIEMAP_MAX_EXTENTS (0xFFFFFFFFU / sizeof(struct fiemap_extent))

#define FIEMAP_FLAG_SYNC 0x00000001
#define FIEMAP_FLAG_XATTR 0x00000002
#define FIEMAP_FLAGS_COMPAT (FIEMAP_FLAG_SYNC | FIEMAP_FLAG_XATTR)

#define FIEMAP_EXTENT_LAST 0x00000001
#define FIEMAP_EXTENT_UNKNOWN 0x00000002
#define FIEMAP_EXTENT_DELALLOC 0x00000004
#define FIEMAP_EXTENT_ENCODED 0x00000008
#define FIEMAP_EXTENT_DATA_ENCRYPTED 0x00000080
#define FIEMAP_EXTENT_NOT_ALIGNED 0x00000100
#define FIEMAP_EXTENT_DATA_INLINE 0x00000200
#define FIEMAP_EXTENT_DATA_TAIL 0x00000400
#define FIEMAP_EXTENT_UNWRITTEN 0x00000800
#define FIEMAP_EXTENT_MERGED 0x00001000
#define FIEMAP_EXTENT_SHARED 0x00002000

#endif /* _UAPI_NORVA_FIEMAP_H */
