/* SPDX-License-Identifier: GPL-2.0 */
/*
 * I/O iterators: the not yet consumed part of a buffer scattered over
 * segments of user memory (iovec), kernel memory (kvec), pages (bio_vec)
 * or a pipe's page slots. Copies return the bytes transferred; a user fault
 * ends a copy short and the iterator stands just after the last byte. An
 * iterator belongs to one caller and is not locked; it never owns its
 * segment array.
 */
#ifndef _NORVA_UIO_H
#define _NORVA_UIO_H

#include <norva/bvec.h>
#include <norva/compiler.h>
#include <norva/types.h>
#include <uapi/norva/uio.h>

struct page;
struct pipe_inode_info;

struct kvec {
	void *iov_base; /* kernel address */
	size_t iov_len;
};

/* Kinds: exactly one is set (ITER_IOVEC being none); bit 0 is the direction. */
enum iter_type {
	ITER_IOVEC = 0,
	ITER_KVEC = 2,
	ITER_BVEC = 4,
	ITER_PIPE = 8,
};

/* Directions: the iterator receives data (READ) or supplies it (WRITE). */
#ifndef READ
#define READ 0
#define WRITE 1
#endif

struct iov_iter {
	int type;          /* kind | direction */
	size_t iov_offset; /* consumed bytes of the current segment; pipe: data end in slot idx */
	size_t count;      /* bytes left */
	union {
		const struct iovec *iov;
		const struct kvec *kvec;
		const struct bio_vec *bvec;
		struct pipe_inode_info *pipe;
	};
	union {
		unsigned long nr_segs; /* segments left, the current one included */
		struct {
			int idx;       /* pipe slot being filled */
			int start_idx; /* pipe slot at creation */
		};
	};
};

/* The largest transfer: INT_MAX rounded down to a page. */
#define MAX_RW_COUNT 0x7FFFF000UL

/* rw_copy_check_uvector's check type that checks lengths only. */
#define CHECK_IOVEC_ONLY -1

static inline int iov_iter_rw(const struct iov_iter *i) { return i->type & (READ | WRITE); }
static inline int iov_iter_type(const struct iov_iter *i) { return i->type & ~(READ | WRITE); }
static inline bool iter_is_iovec(const struct iov_iter *i) { return iov_iter_type(i) == ITER_IOVEC; }
static inline size_t iov_iter_count(const struct iov_iter *i) { return i->count; }
static inline void iov_iter_truncate(struct iov_iter *i, u64 count)
{
	if (i->count > count)
		i->count = count;
}
static inline void iov_iter_reexpand(struct iov_iter *i, size_t count) { i->count = count; }

__BEGIN_DECLS

void iov_iter_init(struct iov_iter *i, unsigned int direction, const struct iovec *iov,
		   unsigned long nr_segs, size_t count);
/* direction must hold ITER_KVEC (ITER_BVEC, exactly ITER_PIPE), else BUG. */
void iov_iter_kvec(struct iov_iter *i, unsigned int direction, const struct kvec *kvec,
		   unsigned long nr_segs, size_t count);
void iov_iter_bvec(struct iov_iter *i, unsigned int direction, const struct bio_vec *bvec,
		   unsigned long nr_segs, size_t count);
void iov_iter_pipe(struct iov_iter *i, unsigned int direction, struct pipe_inode_info *pipe,
		   size_t count);
/* 0 or -EFAULT (wrapping, or beyond the address limit). */
[[nodiscard]] int import_single_range(int type, void __user *buf, size_t len,
				      struct iovec *iov, struct iov_iter *i);
/*
 * 0, -EINVAL, -EFAULT or -ENOMEM; *iov becomes NULL (fast array used or
 * failure) or the allocated array that the caller frees after the I/O.
 */
[[nodiscard]] int import_iovec(int type, const struct iovec __user *uvector, unsigned nr_segs,
			       unsigned fast_segs, struct iovec **iov, struct iov_iter *i);
/* The duplicated segment array (kfree it), or NULL. */
const void *dup_iter(struct iov_iter *new_, struct iov_iter *old, gfp_t flags);

size_t _copy_to_iter(const void *addr, size_t bytes, struct iov_iter *i);
size_t _copy_from_iter(void *addr, size_t bytes, struct iov_iter *i);
bool _copy_from_iter_full(void *addr, size_t bytes, struct iov_iter *i);
size_t _copy_from_iter_nocache(void *addr, size_t bytes, struct iov_iter *i);
bool _copy_from_iter_full_nocache(void *addr, size_t bytes, struct iov_iter *i);
size_t iov_iter_copy_from_user_atomic(struct page *page, struct iov_iter *i,
				      unsigned long offset, size_t bytes);
size_t copy_page_to_iter(struct page *page, size_t offset, size_t bytes, struct iov_iter *i);
size_t copy_page_from_iter(struct page *page, size_t offset, size_t bytes, struct iov_iter *i);
size_t iov_iter_zero(size_t bytes, struct iov_iter *i);

void iov_iter_advance(struct iov_iter *i, size_t size);
void iov_iter_revert(struct iov_iter *i, size_t unroll);
size_t iov_iter_single_seg_count(const struct iov_iter *i);
unsigned long iov_iter_alignment(const struct iov_iter *i);
unsigned long iov_iter_gap_alignment(const struct iov_iter *i);
int iov_iter_npages(const struct iov_iter *i, int maxpages);
[[nodiscard]] int iov_iter_fault_in_readable(struct iov_iter *i, size_t bytes);
int iov_iter_for_each_range(struct iov_iter *i, size_t bytes,
			    int (*f)(struct kvec *vec, void *context), void *context);

ssize_t iov_iter_get_pages(struct iov_iter *i, struct page **pages, size_t maxsize,
			   unsigned maxpages, size_t *start);
ssize_t iov_iter_get_pages_alloc(struct iov_iter *i, struct page ***pages, size_t maxsize,
				 size_t *start);

size_t csum_and_copy_to_iter(const void *addr, size_t bytes, __wsum *csum, struct iov_iter *i);
size_t csum_and_copy_from_iter(void *addr, size_t bytes, __wsum *csum, struct iov_iter *i);
bool csum_and_copy_from_iter_full(void *addr, size_t bytes, __wsum *csum, struct iov_iter *i);

/*
 * From the file system: copies a user iovec array in (into fast_pointer
 * when nr_segs <= fast_segs, else a new array) and checks it; returns the
 * capped total or a negative error; *ret_pointer names the array used.
 */
ssize_t rw_copy_check_uvector(int type, const struct iovec __user *uvector,
			      unsigned long nr_segs, unsigned long fast_segs,
			      struct iovec *fast_pointer, struct iovec **ret_pointer);

/*
 * From the virtual-memory subsystem: pins up to nr_pages user pages from
 * start; the number pinned, or a negative error if not even the first.
 */
int get_user_pages_fast(unsigned long start, int nr_pages, int write, struct page **pages);

__END_DECLS

static inline size_t copy_to_iter(const void *addr, size_t bytes, struct iov_iter *i)
{
	return _copy_to_iter(addr, bytes, i);
}
static inline size_t copy_from_iter(void *addr, size_t bytes, struct iov_iter *i)
{
	return _copy_from_iter(addr, bytes, i);
}
static inline bool copy_from_iter_full(void *addr, size_t bytes, struct iov_iter *i)
{
	return _copy_from_iter_full(addr, bytes, i);
}

#endif /* _NORVA_UIO_H */
