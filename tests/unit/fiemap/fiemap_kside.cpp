// SPDX-License-Identifier: GPL-2.0
/*
 * The extent-report fixture: one inode over a fake block map, whose
 * block-mapping function maps runs of consecutive device blocks.
 */
#include <norva/buffer_head.h>
#include <norva/errno.h>
#include <norva/fiemap.h>
#include <norva/fs.h>
#include <norva/bug.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/string.h>

alignas(struct inode) static unsigned char fx_inode_mem[sizeof(struct inode)];
static struct inode &fx_inode = *(struct inode *)fx_inode_mem;
static long fx_map[64];
static int fx_nblocks;

static int fx_get_block(struct inode *inode, sector_t iblock, struct buffer_head *bh, int create)
{
	if ((int)iblock >= fx_nblocks || fx_map[iblock] < 0)
		return 0;
	size_t blocks = bh->b_size >> inode->i_blkbits, run = 1;
	while (run < blocks && (int)(iblock + run) < fx_nblocks &&
	       fx_map[iblock + run] == fx_map[iblock] + (long)run)
		run++;
	bh->b_blocknr = (sector_t)fx_map[iblock];
	bh->b_size = run << inode->i_blkbits;
	set_bit(BH_Mapped, &bh->b_state);
	return 0;
}

/* The one task's stack and thread record. */
union thread_union init_thread_union __aligned(THREAD_SIZE);

extern "C" {

/* One task, with no signal pending; the inode lock is never contended. */
alignas(struct task_struct) static unsigned char fx_task_mem[sizeof(struct task_struct)];
static union thread_union fx_stack __aligned(THREAD_SIZE);
struct task_struct *get_current(void)
{
	struct task_struct *task = (struct task_struct *)fx_task_mem;

	task->stack = &fx_stack;
	return task;
}
int wake_up_process(struct task_struct *p) { BUG(); }
void schedule(void) { BUG(); }

void fx_set_file(const long *map, int nblocks, long long size, unsigned int blkbits)
{
	memset(&fx_inode, 0, sizeof(fx_inode));
	init_rwsem(&fx_inode.i_rwsem);
	fx_inode.i_blkbits = (u8)blkbits;
	fx_inode.i_size = size;
	fx_nblocks = nblocks;
	memcpy(fx_map, map, sizeof(long) * (size_t)nblocks);
}

int fx_block_fiemap(unsigned long long start, unsigned long long len, unsigned int max,
		    struct fiemap_extent *out, unsigned int *mapped, u32 *flags)
{
	struct fiemap_extent_info fieinfo = {};

	fieinfo.fi_flags = *flags;
	fieinfo.fi_extents_max = max;
	fieinfo.fi_extents_start = out;
	int ret = generic_block_fiemap(&fx_inode, &fieinfo, start, len, fx_get_block);
	*mapped = fieinfo.fi_extents_mapped;
	*flags = fieinfo.fi_flags;
	return ret;
}

int fx_fill(unsigned int max, unsigned int mapped_before, u32 flags, struct fiemap_extent *out,
	    unsigned int *mapped_after)
{
	struct fiemap_extent_info fieinfo = {};

	fieinfo.fi_extents_max = max;
	fieinfo.fi_extents_mapped = mapped_before;
	fieinfo.fi_extents_start = out;
	int ret = fiemap_fill_next_extent(&fieinfo, 4096, 8192, 4096, flags);
	*mapped_after = fieinfo.fi_extents_mapped;
	return ret;
}

int fx_check_flags(u32 request, u32 fs_flags, u32 *left)
{
	struct fiemap_extent_info fieinfo = {};

	fieinfo.fi_flags = request;
	int ret = fiemap_check_flags(&fieinfo, fs_flags);
	*left = fieinfo.fi_flags;
	return ret;
}

} /* extern "C" */
