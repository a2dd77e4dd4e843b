// The extent-report helpers and their fixture (fiemap_kside.cpp) as the
// tests see them: a file of fx_set_file's blocks, each mapped to a device
// block or a hole, and the extents a request writes to user memory.
#pragma once

#ifndef NORVA_VIEW_CHECK
#include <cstdint>
#endif

extern "C" {
struct fx_extent {
	uint64_t logical, physical, length;
	uint64_t reserved64[2];
	uint32_t flags;
	uint32_t reserved[3];
};

// The file: size bytes in blocks of 1 << blkbits; map[i] is block i's
// device block, -1 for a hole. Consecutive device blocks map as one run.
void fx_set_file(const long *map, int nblocks, long long size, unsigned int blkbits);
// A request with room for max records at out; the extents counted or
// written come back in *mapped, the request flags in *flags.
int fx_block_fiemap(unsigned long long start, unsigned long long len, unsigned int max,
		    struct fx_extent *out, unsigned int *mapped, uint32_t *flags);
// One fill into an array of max records holding mapped_before already.
int fx_fill(unsigned int max, unsigned int mapped_before, uint32_t flags, struct fx_extent *out,
	    unsigned int *mapped_after);
int fx_check_flags(uint32_t request, uint32_t fs_flags, uint32_t *left);

void host_user_fault_range(const void *start, unsigned int len);
void host_user_fault_clear(void);
}
