// I/O iterator records and entry points as the tests see them.
// view_check.cpp compiles the entry points after the kernel's own headers,
// so one that differs from the kernel's does not build.
#ifndef LIB_ITER_IOV_TYPES_H
#define LIB_ITER_IOV_TYPES_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <sys/uio.h> // struct iovec: the same layout as the kernel's

#include "kconsts.h"

struct page;
struct kvec {
	void *iov_base;
	size_t iov_len;
};
struct bio_vec {
	page *bv_page;
	unsigned int bv_len, bv_offset;
};
struct pipe_buf_operations;
struct pipe_buffer {
	page *pg;
	unsigned int offset, len;
	const pipe_buf_operations *ops;
	unsigned int flags;
	unsigned long private_;
};
struct pipe_inode_info {
	unsigned int nrbufs, curbuf, buffers;
	pipe_buffer *bufs;
};
struct iov_iter {
	int type;
	size_t iov_offset, count;
	union {
		const iovec *iov;
		const kvec *kv;
		const bio_vec *bvec;
		pipe_inode_info *pipe;
	};
	union {
		unsigned long nr_segs;
		struct {
			int idx, start_idx;
		};
	};
};
constexpr int ITER_IOVEC = 0, ITER_KVEC = 2, ITER_BVEC = 4, ITER_PIPE = 8;
constexpr int kRead = 0, kWrite = 1;
constexpr unsigned kGfpKernel = GFP_KERNEL;

// The header's inline truncation.
inline void iov_iter_truncate(iov_iter *i, uint64_t count)
{
	if (i->count > count)
		i->count = count;
}
#endif

extern "C" {
extern const pipe_buf_operations default_pipe_buf_ops, page_cache_pipe_buf_ops;
void iov_iter_init(iov_iter *i, unsigned int direction, const iovec *iov, unsigned long nr_segs,
		   size_t count);
void iov_iter_kvec(iov_iter *i, unsigned int direction, const kvec *kv, unsigned long nr_segs,
		   size_t count);
void iov_iter_bvec(iov_iter *i, unsigned int direction, const bio_vec *bv, unsigned long nr_segs,
		   size_t count);
void iov_iter_pipe(iov_iter *i, unsigned int direction, pipe_inode_info *pipe, size_t count);
int import_single_range(int type, void *buf, size_t len, iovec *iov, iov_iter *i);
int import_iovec(int type, const iovec *uvector, unsigned nr_segs, unsigned fast_segs,
		 iovec **iov, iov_iter *i);
const void *dup_iter(iov_iter *new_, iov_iter *old, unsigned int flags);
size_t _copy_to_iter(const void *addr, size_t bytes, iov_iter *i);
size_t _copy_from_iter(void *addr, size_t bytes, iov_iter *i);
bool _copy_from_iter_full(void *addr, size_t bytes, iov_iter *i);
size_t _copy_from_iter_nocache(void *addr, size_t bytes, iov_iter *i);
size_t iov_iter_copy_from_user_atomic(page *pg, iov_iter *i, unsigned long offset, size_t bytes);
size_t copy_page_to_iter(page *pg, size_t offset, size_t bytes, iov_iter *i);
size_t copy_page_from_iter(page *pg, size_t offset, size_t bytes, iov_iter *i);
size_t iov_iter_zero(size_t bytes, iov_iter *i);
void iov_iter_advance(iov_iter *i, size_t size);
void iov_iter_revert(iov_iter *i, size_t unroll);
size_t iov_iter_single_seg_count(const iov_iter *i);
unsigned long iov_iter_alignment(const iov_iter *i);
unsigned long iov_iter_gap_alignment(const iov_iter *i);
int iov_iter_npages(const iov_iter *i, int maxpages);
int iov_iter_fault_in_readable(iov_iter *i, size_t bytes);
int iov_iter_for_each_range(iov_iter *i, size_t bytes, int (*f)(kvec *vec, void *context),
			    void *context);
ssize_t iov_iter_get_pages(iov_iter *i, page **pages, size_t maxsize, unsigned maxpages,
			   size_t *start);
ssize_t iov_iter_get_pages_alloc(iov_iter *i, page ***pages, size_t maxsize, size_t *start);
size_t csum_and_copy_to_iter(const void *addr, size_t bytes, uint32_t *csum, iov_iter *i);
size_t csum_and_copy_from_iter(void *addr, size_t bytes, uint32_t *csum, iov_iter *i);
bool csum_and_copy_from_iter_full(void *addr, size_t bytes, uint32_t *csum, iov_iter *i);
void kfree(const void *p);

// User strings.
long strncpy_from_user(char *dst, const char *src, long count);
long strnlen_user(const char *str, long count);
}

#endif
