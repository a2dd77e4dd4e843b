// SPDX-License-Identifier: GPL-2.0
/*
 * The pipe kind of the I/O iterators: splice's way of reading a file into
 * a pipe's ring of page slots. The iterator always stands at the end of
 * the pipe's data: iov_offset is the data end in slot idx, or 0 when the
 * next byte goes into a fresh slot. Copies add slots of the iterator's own
 * (default_pipe_buf_ops pages it may fill up to a page); linking a page
 * adds a page-cache slot that is never appended to by copying. The caller
 * holds the pipe's mutex.
 */
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/highmem.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/pipe_fs_i.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/string.h>
#include "iov_iter_pipe.h"

static inline int next_idx(int idx, struct pipe_inode_info *pipe)
{
	return (idx + 1) & (pipe->buffers - 1);
}

/* Whether the slot holds a page of the iterator's own. */
static inline bool allocated(const struct pipe_buffer *buf)
{
	return buf->ops == &default_pipe_buf_ops;
}

/* Whether the iterator stands at the end of the pipe's data; reports it if not. */
static bool sanity(const struct iov_iter *i)
{
	struct pipe_inode_info *pipe = i->pipe;
	int idx = i->idx;
	int next = pipe->curbuf + pipe->nrbufs;

	if (i->iov_offset) {
		const struct pipe_buffer *p;
		if (unlikely(!pipe->nrbufs))
			goto bad;
		if (unlikely(idx != ((next - 1) & (int)(pipe->buffers - 1))))
			goto bad;
		p = &pipe->bufs[idx];
		if (unlikely(p->offset + p->len != i->iov_offset))
			goto bad;
	} else {
		if (idx != (next & (int)(pipe->buffers - 1)))
			goto bad;
	}
	return true;
bad:
	printk(KERN_ERR "idx = %d, offset = %zd\n", i->idx, i->iov_offset);
	printk(KERN_ERR "curbuf = %d, nrbufs = %d, buffers = %d\n", pipe->curbuf, pipe->nrbufs,
	       pipe->buffers);
	for (idx = 0; idx < (int)pipe->buffers; idx++)
		printk(KERN_ERR "[%p %p %d %d]\n", pipe->bufs[idx].ops, pipe->bufs[idx].page,
		       pipe->bufs[idx].offset, pipe->bufs[idx].len);
	WARN_ON(1);
	return false;
}

/* Where new bytes go: slot idx at iov_offset if it is an own, unfull slot, else the next. */
static void data_start(const struct iov_iter *i, int *idxp, size_t *offp)
{
	size_t off = i->iov_offset;
	int idx = i->idx;

	if (off && (!allocated(&i->pipe->bufs[idx]) || off == PAGE_SIZE)) {
		idx = next_idx(idx, i->pipe);
		off = 0;
	}
	*idxp = idx;
	*offp = off;
}

/* Slots from the data start round the ring up to curbuf. */
static int slots_from(const struct iov_iter *i, int idx)
{
	return ((i->pipe->curbuf - idx - 1) & (i->pipe->buffers - 1)) + 1;
}

/*
 * Reserves room for size bytes (at most count): the rest of the current
 * own slot, then fresh pages in new slots until the ring is full or a page
 * cannot be had. Reports where the room begins; returns its size.
 */
static size_t push_pipe(struct iov_iter *i, size_t size, int *idxp, size_t *offp)
{
	struct pipe_inode_info *pipe = i->pipe;
	size_t off;
	int idx;
	ssize_t left;

	if (unlikely(size > i->count))
		size = i->count;
	if (unlikely(!size))
		return 0;

	left = size;
	data_start(i, &idx, &off);
	*idxp = idx;
	*offp = off;
	if (off) {
		left -= PAGE_SIZE - off;
		if (left <= 0) {
			pipe->bufs[idx].len += size;
			return size;
		}
		pipe->bufs[idx].len = PAGE_SIZE;
		idx = next_idx(idx, pipe);
	}
	while (idx != (int)pipe->curbuf || !pipe->nrbufs) {
		struct page *page = alloc_page(GFP_USER);
		if (!page)
			break;
		pipe->nrbufs++;
		pipe->bufs[idx].ops = &default_pipe_buf_ops;
		pipe->bufs[idx].flags = 0;
		pipe->bufs[idx].page = page;
		pipe->bufs[idx].offset = 0;
		if (left <= (ssize_t)PAGE_SIZE) {
			pipe->bufs[idx].len = left;
			return size;
		}
		pipe->bufs[idx].len = PAGE_SIZE;
		left -= PAGE_SIZE;
		idx = next_idx(idx, pipe);
	}
	return size - left;
}

/* Fills the room push_pipe reserved, slot by slot; fill(kernel address, n, done). */
template <class Fill> static size_t fill_pipe(struct iov_iter *i, size_t bytes, Fill fill)
{
	struct pipe_inode_info *pipe = i->pipe;
	size_t n, off, done = 0;
	int idx;

	if (!sanity(i))
		return 0;
	bytes = n = push_pipe(i, bytes, &idx, &off);
	if (unlikely(!n))
		return 0;
	for (; n; idx = next_idx(idx, pipe), off = 0) {
		size_t chunk = min_t(size_t, n, PAGE_SIZE - off);
		char *kaddr = (char *)kmap_atomic(pipe->bufs[idx].page);
		fill(kaddr + off, chunk, done);
		kunmap_atomic(kaddr);
		i->idx = idx;
		i->iov_offset = off + chunk;
		n -= chunk;
		done += chunk;
	}
	i->count -= bytes;
	return bytes;
}

size_t copy_pipe_to_iter(const void *addr, size_t bytes, struct iov_iter *i)
{
	const char *from = (const char *)addr;
	return fill_pipe(i, bytes, [&](char *k, size_t n, size_t done) { memcpy(k, from + done, n); });
}

size_t pipe_zero(size_t bytes, struct iov_iter *i)
{
	return fill_pipe(i, bytes, [](char *k, size_t n, size_t) { memset(k, 0, n); });
}

size_t copy_page_to_iter_pipe(struct page *page, size_t offset, size_t bytes, struct iov_iter *i)
{
	struct pipe_inode_info *pipe = i->pipe;
	struct pipe_buffer *buf;
	size_t off;
	int idx;

	if (unlikely(bytes > i->count))
		bytes = i->count;
	if (unlikely(!bytes))
		return 0;
	if (!sanity(i))
		return 0;

	off = i->iov_offset;
	idx = i->idx;
	buf = &pipe->bufs[idx];
	if (off) {
		if (offset == off && buf->page == page) {
			/* The range continues the last slot's: merge. */
			buf->len += bytes;
			i->iov_offset += bytes;
			goto out;
		}
		idx = next_idx(idx, pipe);
		buf = &pipe->bufs[idx];
	}
	if (idx == (int)pipe->curbuf && pipe->nrbufs)
		return 0; /* the ring is full */
	pipe->nrbufs++;
	buf->ops = &page_cache_pipe_buf_ops;
	buf->flags = 0;
	get_page(buf->page = page);
	buf->offset = offset;
	buf->len = bytes;
	i->iov_offset = offset + bytes;
	i->idx = idx;
out:
	i->count -= bytes;
	return bytes;
}

/* Releases every occupied slot beyond the iterator's position. */
static void pipe_truncate(struct iov_iter *i)
{
	struct pipe_inode_info *pipe = i->pipe;

	if (pipe->nrbufs) {
		size_t off = i->iov_offset;
		int idx = i->idx;
		unsigned int nrbufs = (idx - pipe->curbuf) & (pipe->buffers - 1);
		if (off) {
			pipe->bufs[idx].len = off - pipe->bufs[idx].offset;
			idx = next_idx(idx, pipe);
			nrbufs++;
		}
		while (pipe->nrbufs > nrbufs) {
			pipe_buf_release(pipe, &pipe->bufs[idx]);
			idx = next_idx(idx, pipe);
			pipe->nrbufs--;
		}
	}
}

void pipe_advance(struct iov_iter *i, size_t size)
{
	struct pipe_inode_info *pipe = i->pipe;

	if (unlikely(i->count < size))
		size = i->count;
	if (size) {
		struct pipe_buffer *buf;
		size_t off = i->iov_offset, left = size;
		int idx = i->idx;
		if (off) /* relative to the start of the current slot */
			left += off - pipe->bufs[idx].offset;
		for (;;) {
			buf = &pipe->bufs[idx];
			if (left <= buf->len)
				break;
			left -= buf->len;
			idx = next_idx(idx, pipe);
		}
		i->idx = idx;
		i->iov_offset = buf->offset + left;
	}
	i->count -= size;
	pipe_truncate(i);
}

void pipe_revert(struct iov_iter *i, size_t unroll)
{
	struct pipe_inode_info *pipe = i->pipe;
	size_t off = i->iov_offset;
	int idx = i->idx;

	for (;;) {
		/* A fresh-slot position (offset 0) holds nothing to step back over. */
		size_t n = off ? off - pipe->bufs[idx].offset : 0;
		if (unroll < n) {
			off -= unroll;
			break;
		}
		unroll -= n;
		if (!unroll && idx == i->start_idx) {
			off = 0;
			break;
		}
		if (!idx--)
			idx = pipe->buffers - 1;
		off = pipe->bufs[idx].offset + pipe->bufs[idx].len;
	}
	i->iov_offset = off;
	i->idx = idx;
	pipe_truncate(i);
}

unsigned long pipe_alignment(const struct iov_iter *i)
{
	size_t size = i->count;
	if (size && i->iov_offset && allocated(&i->pipe->bufs[i->idx]))
		return size | i->iov_offset;
	return size;
}

int pipe_npages(const struct iov_iter *i, int maxpages)
{
	size_t off;
	int idx;

	if (!sanity(i))
		return 0;
	data_start(i, &idx, &off);
	int npages = slots_from(i, idx);
	return npages >= maxpages ? maxpages : npages;
}

/* Pushes room for maxsize bytes and takes a reference on every page it covers. */
static ssize_t __pipe_get_pages(struct iov_iter *i, size_t maxsize, struct page **pages, int idx,
				size_t *start)
{
	struct pipe_inode_info *pipe = i->pipe;
	ssize_t n = push_pipe(i, maxsize, &idx, start);

	if (!n)
		return -EFAULT;
	maxsize = n;
	n += *start;
	while (n > 0) {
		get_page(*pages++ = pipe->bufs[idx].page);
		idx = next_idx(idx, pipe);
		n -= PAGE_SIZE;
	}
	return maxsize;
}

ssize_t pipe_get_pages(struct iov_iter *i, struct page **pages, size_t maxsize,
		       unsigned maxpages, size_t *start)
{
	int idx;

	if (!maxsize)
		return 0;
	if (!sanity(i))
		return -EFAULT;
	data_start(i, &idx, start);
	size_t capacity = min_t(size_t, slots_from(i, idx), maxpages) * PAGE_SIZE - *start;
	return __pipe_get_pages(i, min_t(size_t, maxsize, capacity), pages, idx, start);
}

ssize_t pipe_get_pages_alloc(struct iov_iter *i, struct page ***pages, size_t maxsize,
			     size_t *start)
{
	struct page **p;
	int idx;

	if (!maxsize)
		return 0;
	if (!sanity(i))
		return -EFAULT;
	data_start(i, &idx, start);
	size_t npages = slots_from(i, idx);
	size_t n = npages * PAGE_SIZE - *start;
	if (maxsize > n)
		maxsize = n;
	else
		npages = DIV_ROUND_UP(maxsize + *start, PAGE_SIZE);
	p = (struct page **)kmalloc_array(npages, sizeof(struct page *), GFP_KERNEL);
	if (!p)
		return -ENOMEM;
	ssize_t res = __pipe_get_pages(i, maxsize, p, idx, start);
	if (res > 0)
		*pages = p;
	else
		kfree(p);
	return res;
}

extern "C" void iov_iter_pipe(struct iov_iter *i, unsigned int direction,
			      struct pipe_inode_info *pipe, size_t count)
{
	BUG_ON(direction != ITER_PIPE);
	WARN_ON(pipe->nrbufs == pipe->buffers);
	i->type = direction;
	i->pipe = pipe;
	i->idx = (pipe->curbuf + pipe->nrbufs) & (pipe->buffers - 1);
	i->iov_offset = 0;
	i->count = count;
	i->start_idx = i->idx;
}
EXPORT_SYMBOL(iov_iter_pipe);
