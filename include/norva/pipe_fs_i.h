/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Pipes as the I/O iterators see them: a ring of page slots. Only what the
 * pipe iterator reads and writes is here so far; the pipe file system
 * extends it. The caller holds the pipe's mutex for every operation.
 */
#ifndef _NORVA_PIPE_FS_I_H
#define _NORVA_PIPE_FS_I_H

#include <norva/compiler.h>
#include <norva/types.h>

struct page;
struct pipe_inode_info;

struct pipe_buffer {
	struct page *page;
	unsigned int offset, len; /* the data within the page */
	const struct pipe_buf_operations *ops;
	unsigned int flags;
	unsigned long private_; /* the owner's ("private": a C++ keyword) */
};

struct pipe_buf_operations {
	/* Whether data may be appended to the buffer's page. */
	int can_merge;
	/* Drops the buffer's hold on its page. */
	void (*release)(struct pipe_inode_info *pipe, struct pipe_buffer *buf);
};

struct pipe_inode_info {
	unsigned int nrbufs;  /* occupied slots */
	unsigned int curbuf;  /* first occupied slot */
	unsigned int buffers; /* ring size, a power of two */
	struct pipe_buffer *bufs;
};

__BEGIN_DECLS
/* Anonymous pipe pages: owned by the pipe, appendable; release drops the page. */
extern const struct pipe_buf_operations default_pipe_buf_ops;
/* Page-cache pages linked in by splice; release drops the page reference. */
extern const struct pipe_buf_operations page_cache_pipe_buf_ops;
__END_DECLS

/* Releases a buffer through its operations; the slot's ops are cleared first. */
static inline void pipe_buf_release(struct pipe_inode_info *pipe, struct pipe_buffer *buf)
{
	const struct pipe_buf_operations *ops = buf->ops;
	buf->ops = nullptr;
	ops->release(pipe, buf);
}

#endif /* _NORVA_PIPE_FS_I_H */
