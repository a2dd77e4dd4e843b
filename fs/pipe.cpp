// SPDX-License-Identifier: GPL-2.0
/*
 * Pipes: so far the buffer operations of the pipe's own (anonymous) pages,
 * which the pipe may append to and which release their page.
 */
#include <norva/mm.h>
#include <norva/pipe_fs_i.h>

static void anon_pipe_buf_release(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	put_page(buf->page);
}

extern "C" const struct pipe_buf_operations default_pipe_buf_ops = {
	.can_merge = 1,
	.release = anon_pipe_buf_release,
};
