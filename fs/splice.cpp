// SPDX-License-Identifier: GPL-2.0
/*
 * Splicing: so far the buffer operations of page-cache pages linked into a
 * pipe without copying; they are never appended to and release their
 * page reference.
 */
#include <norva/mm.h>
#include <norva/pipe_fs_i.h>

static void page_cache_pipe_buf_release(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	put_page(buf->page);
}

extern "C" const struct pipe_buf_operations page_cache_pipe_buf_ops = {
	.can_merge = 0,
	.release = page_cache_pipe_buf_release,
};
