/* SPDX-License-Identifier: GPL-2.0 */
/* The pipe kind of the I/O iterators (iov_iter_pipe.cpp), for iov_iter.cpp. */
#ifndef _LIB_IOV_ITER_PIPE_H
#define _LIB_IOV_ITER_PIPE_H

#include <norva/uio.h>

size_t copy_pipe_to_iter(const void *addr, size_t bytes, struct iov_iter *i);
size_t pipe_zero(size_t bytes, struct iov_iter *i);
size_t copy_page_to_iter_pipe(struct page *page, size_t offset, size_t bytes, struct iov_iter *i);
void pipe_advance(struct iov_iter *i, size_t size);
void pipe_revert(struct iov_iter *i, size_t unroll);
unsigned long pipe_alignment(const struct iov_iter *i);
int pipe_npages(const struct iov_iter *i, int maxpages);
ssize_t pipe_get_pages(struct iov_iter *i, struct page **pages, size_t maxsize,
		       unsigned maxpages, size_t *start);
ssize_t pipe_get_pages_alloc(struct iov_iter *i, struct page ***pages, size_t maxsize,
			     size_t *start);

#endif
