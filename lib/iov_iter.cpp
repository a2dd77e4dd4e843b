// SPDX-License-Identifier: GPL-2.0
/*
 * I/O iterators over user vectors, kernel vectors and page segments: the
 * segment walk behind every copy, advance and revert, the shape queries,
 * the two-stage page copies, page extraction, checksumming copies and the
 * import of user vectors. The pipe kind lives in iov_iter_pipe.cpp.
 */
#include <asm/checksum.h>
#include <asm/uaccess.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/highmem.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/uio.h>
#include "iov_iter_pipe.h"
#include "user_string.h"

/* Whether [addr, addr + n) lies below the thread's address limit without wrapping. */
static bool user_range_ok(const void __user *addr, size_t n)
{
	return n <= user_bytes_below_limit(addr);
}

/* The checked user copies of the walk: bytes not copied; nothing outside the limit. */
static size_t copyout(void __user *to, const void *from, size_t n)
{
	if (!user_range_ok(to, n))
		return n;
	return raw_copy_to_user(to, from, n);
}

static size_t copyin(void *to, const void __user *from, size_t n)
{
	if (!user_range_ok(from, n))
		return n;
	return raw_copy_from_user(to, from, n);
}

/*
 * Calls fn(kernel address, bytes) for [offset, offset + len) of a (possibly
 * multi-page) segment, one atomically mapped page at a time.
 */
template <class Fn> static void page_chunks(struct page *page, size_t offset, size_t len, Fn fn)
{
	page += offset >> PAGE_SHIFT;
	offset &= PAGE_SIZE - 1;
	while (len) {
		size_t n = min_t(size_t, len, PAGE_SIZE - offset);
		char *kaddr = (char *)kmap_atomic(page);
		fn(kaddr + offset, n);
		kunmap_atomic(kaddr);
		len -= n;
		offset = 0;
		page++;
	}
}

/*
 * The segment walk over the next n bytes (n <= count) of a user, kernel or
 * page-segment iterator. Each non-empty piece goes to its kind's step with
 * the bytes done before it: the user step returns the bytes it could not
 * transfer, which ends the walk; the others always complete. With advance
 * the iterator moves past what was transferred (a segment consumed to its
 * end counts as passed). Returns the bytes transferred.
 */
template <class U, class K, class B>
static size_t iterate(struct iov_iter *i, size_t n, bool advance, U ustep, K kstep, B bstep)
{
	size_t done = 0;

	if (i->type & ITER_BVEC) {
		const struct bio_vec *bvec = i->bvec;
		size_t skip = i->iov_offset;
		while (n) {
			if (skip >= bvec->bv_len) {
				bvec++;
				skip = 0;
				continue;
			}
			size_t len = min_t(size_t, n, bvec->bv_len - skip);
			bstep(bvec->bv_page, bvec->bv_offset + skip, len, done);
			skip += len;
			n -= len;
			done += len;
		}
		if (advance) {
			struct bvec_iter bi = {0, (unsigned int)i->count, 0, (unsigned int)i->iov_offset};
			bvec_iter_advance(i->bvec, &bi, done);
			i->bvec += bi.bi_idx;
			i->nr_segs -= bi.bi_idx;
			i->iov_offset = bi.bi_bvec_done;
			i->count -= done;
		}
		return done;
	}

	/* iovec and kvec share their layout: {base, length}. */
	const struct iovec *iov = i->iov;
	size_t skip = i->iov_offset;
	bool user = !(i->type & ITER_KVEC);
	while (n) {
		if (skip >= iov->iov_len) {
			iov++;
			skip = 0;
			continue;
		}
		size_t len = min_t(size_t, n, iov->iov_len - skip);
		char *base = (char *)iov->iov_base + skip;
		size_t left = 0;
		if (user)
			left = ustep((void __user *)base, len, done);
		else
			kstep((void *)base, len, done);
		size_t copied = len - left;
		skip += copied;
		n -= copied;
		done += copied;
		if (left)
			break;
	}
	if (advance) {
		if (done && skip >= iov->iov_len) {
			iov++;
			skip = 0;
		}
		i->nr_segs -= iov - i->iov;
		i->iov = iov;
		i->iov_offset = skip;
		i->count -= done;
	}
	return done;
}

/* Sets up an iterator of the given type over a segment array. */
static void iter_setup(struct iov_iter *i, unsigned int type, const void *segs,
		       unsigned long nr_segs, size_t count)
{
	i->type = type;
	i->iov = (const struct iovec *)segs;
	i->nr_segs = nr_segs;
	i->iov_offset = 0;
	i->count = count;
}

extern "C" void iov_iter_init(struct iov_iter *i, unsigned int direction,
			      const struct iovec *iov, unsigned long nr_segs, size_t count)
{
	direction &= READ | WRITE;
	/* Under the kernel limit "user" buffers are kernel memory. */
	if (current_thread_info()->addr_limit == KERNEL_DS)
		iter_setup(i, ITER_KVEC | direction, iov, nr_segs, count);
	else
		iter_setup(i, ITER_IOVEC | direction, iov, nr_segs, count);
}
EXPORT_SYMBOL(iov_iter_init);

extern "C" void iov_iter_kvec(struct iov_iter *i, unsigned int direction,
			      const struct kvec *kvec, unsigned long nr_segs, size_t count)
{
	BUG_ON(!(direction & ITER_KVEC));
	iter_setup(i, direction, kvec, nr_segs, count);
}
EXPORT_SYMBOL(iov_iter_kvec);

extern "C" void iov_iter_bvec(struct iov_iter *i, unsigned int direction,
			      const struct bio_vec *bvec, unsigned long nr_segs, size_t count)
{
	BUG_ON(!(direction & ITER_BVEC));
	iter_setup(i, direction, bvec, nr_segs, count);
}
EXPORT_SYMBOL(iov_iter_bvec);

extern "C" size_t _copy_to_iter(const void *addr, size_t bytes, struct iov_iter *i)
{
	const char *from = (const char *)addr;

	if (unlikely(i->type & ITER_PIPE))
		return copy_pipe_to_iter(addr, bytes, i);
	if (bytes > i->count)
		bytes = i->count;
	return iterate(
		i, bytes, true,
		[&](void __user *base, size_t len, size_t off) { return copyout(base, from + off, len); },
		[&](void *base, size_t len, size_t off) { memcpy(base, from + off, len); },
		[&](struct page *page, size_t pgoff, size_t len, size_t off) {
			page_chunks(page, pgoff, len, [&](char *k, size_t n) {
				memcpy(k, from + off, n);
				off += n;
			});
		});
}
EXPORT_SYMBOL(_copy_to_iter);

/* The walk of the copies out of an iterator into addr. */
static size_t copy_from_walk(void *addr, size_t bytes, struct iov_iter *i, bool advance)
{
	char *to = (char *)addr;
	return iterate(
		i, bytes, advance,
		[&](void __user *base, size_t len, size_t off) { return copyin(to + off, base, len); },
		[&](void *base, size_t len, size_t off) { memcpy(to + off, base, len); },
		[&](struct page *page, size_t pgoff, size_t len, size_t off) {
			page_chunks(page, pgoff, len, [&](char *k, size_t n) {
				memcpy(to + off, k, n);
				off += n;
			});
		});
}

extern "C" size_t _copy_from_iter(void *addr, size_t bytes, struct iov_iter *i)
{
	if (unlikely(i->type & ITER_PIPE)) {
		WARN_ON(1);
		return 0;
	}
	if (bytes > i->count)
		bytes = i->count;
	return copy_from_walk(addr, bytes, i, true);
}
EXPORT_SYMBOL(_copy_from_iter);

extern "C" bool _copy_from_iter_full(void *addr, size_t bytes, struct iov_iter *i)
{
	if (unlikely(i->type & ITER_PIPE)) {
		WARN_ON(1);
		return false;
	}
	if (unlikely(i->count < bytes))
		return false;
	if (copy_from_walk(addr, bytes, i, false) != bytes)
		return false;
	iov_iter_advance(i, bytes);
	return true;
}
EXPORT_SYMBOL(_copy_from_iter_full);

/*
 * This machine has no cache-bypassing copy. The user segments are read
 * through the same range-checked copy as the ordinary forms: an iterator
 * set up by iov_iter_init was never checked against the address limit.
 */
extern "C" size_t _copy_from_iter_nocache(void *addr, size_t bytes, struct iov_iter *i)
{
	return _copy_from_iter(addr, bytes, i);
}
EXPORT_SYMBOL(_copy_from_iter_nocache);

extern "C" bool _copy_from_iter_full_nocache(void *addr, size_t bytes, struct iov_iter *i)
{
	return _copy_from_iter_full(addr, bytes, i);
}
EXPORT_SYMBOL(_copy_from_iter_full_nocache);

/* Whether [offset, offset + n) lies within the page's compound block; warns if not. */
static bool page_copy_sane(struct page *page, size_t offset, size_t n)
{
	struct page *head = compound_head(page);
	size_t v = n + offset + (size_t)(page - head) * PAGE_SIZE;

	if (likely(n <= v && v <= (PAGE_SIZE << (PageHead(head) ? compound_order(head) : 0))))
		return true;
	WARN_ON(1);
	return false;
}

extern "C" size_t iov_iter_copy_from_user_atomic(struct page *page, struct iov_iter *i,
						 unsigned long offset, size_t bytes)
{
	if (unlikely(!page_copy_sane(page, offset, bytes)))
		return 0;
	if (unlikely(i->type & ITER_PIPE)) {
		WARN_ON(1);
		return 0;
	}
	char *kaddr = (char *)kmap_atomic(page);
	size_t n = copy_from_walk(kaddr + offset, bytes, i, false);
	kunmap_atomic(kaddr);
	return n;
}
EXPORT_SYMBOL(iov_iter_copy_from_user_atomic);

/*
 * Touches [uaddr, uaddr + size) once a page (its start, every 4096 bytes,
 * then its last byte if that is in a page not yet touched) with the checked
 * one-byte user access: a zero store for writing, a read otherwise.
 * 0, or -EFAULT for a wrapping range or a failed access.
 */
static int fault_in_pages(char __user *uaddr, size_t size, bool write)
{
	char __user *end = uaddr + size - 1;
	char c = 0;

	if (unlikely(!size))
		return 0;
	if (unlikely(uaddr > end))
		return -EFAULT;
	auto touch = [&](char __user *p) {
		return write ? copy_to_user(p, &c, 1) : copy_from_user(&c, p, 1);
	};
	char __user *p = uaddr;
	do {
		if (touch(p))
			return -EFAULT;
		p += PAGE_SIZE;
	} while (p <= end && p > uaddr);
	if (((unsigned long)(p - PAGE_SIZE) & PAGE_MASK) != ((unsigned long)end & PAGE_MASK))
		if (touch(end))
			return -EFAULT;
	return 0;
}

/* The first non-empty piece of a user iterator, at most bytes long. */
static size_t first_user_piece(const struct iov_iter *i, size_t bytes, char __user **base)
{
	const struct iovec *iov = i->iov;
	size_t skip = i->iov_offset;
	while (skip >= iov->iov_len) {
		iov++;
		skip = 0;
	}
	*base = (char __user *)iov->iov_base + skip;
	return min_t(size_t, bytes, iov->iov_len - skip);
}

/*
 * The two-stage page copy of a user iterator: when the first piece can be
 * faulted in, an atomic mapping serves as much as it can; the rest goes
 * through a sleeping mapping, where faults are served.
 */
static size_t copy_page_user(struct page *page, size_t offset, size_t bytes, struct iov_iter *i,
			     bool to_user)
{
	char __user *base;
	size_t first = first_user_piece(i, bytes, &base);
	size_t done = 0;

	auto walk = [&](char *kaddr) {
		char *k = kaddr + offset + done;
		return iterate(
			i, bytes - done, true,
			[&](void __user *u, size_t len, size_t off) {
				return to_user ? copyout(u, k + off, len) : copyin(k + off, u, len);
			},
			[](void *, size_t, size_t) {}, [](struct page *, size_t, size_t, size_t) {});
	};
	if (!fault_in_pages(base, first, to_user)) {
		char *kaddr = (char *)kmap_atomic(page);
		done = walk(kaddr);
		kunmap_atomic(kaddr);
		if (done == bytes)
			return done;
	}
	char *kaddr = (char *)kmap(page);
	done += walk(kaddr);
	kunmap(page);
	return done;
}

extern "C" size_t copy_page_to_iter(struct page *page, size_t offset, size_t bytes,
				    struct iov_iter *i)
{
	if (unlikely(!page_copy_sane(page, offset, bytes)))
		return 0;
	if (i->type & (ITER_BVEC | ITER_KVEC)) {
		char *kaddr = (char *)kmap_atomic(page);
		size_t wanted = _copy_to_iter(kaddr + offset, bytes, i);
		kunmap_atomic(kaddr);
		return wanted;
	}
	if (i->type & ITER_PIPE)
		return copy_page_to_iter_pipe(page, offset, bytes, i);
	if (bytes > i->count)
		bytes = i->count;
	if (!bytes)
		return 0;
	return copy_page_user(page, offset, bytes, i, true);
}
EXPORT_SYMBOL(copy_page_to_iter);

extern "C" size_t copy_page_from_iter(struct page *page, size_t offset, size_t bytes,
				      struct iov_iter *i)
{
	if (unlikely(!page_copy_sane(page, offset, bytes)))
		return 0;
	if (unlikely(i->type & ITER_PIPE)) {
		WARN_ON(1);
		return 0;
	}
	if (i->type & (ITER_BVEC | ITER_KVEC)) {
		char *kaddr = (char *)kmap_atomic(page);
		size_t wanted = _copy_from_iter(kaddr + offset, bytes, i);
		kunmap_atomic(kaddr);
		return wanted;
	}
	if (bytes > i->count)
		bytes = i->count;
	if (!bytes)
		return 0;
	return copy_page_user(page, offset, bytes, i, false);
}
EXPORT_SYMBOL(copy_page_from_iter);

extern "C" size_t iov_iter_zero(size_t bytes, struct iov_iter *i)
{
	if (unlikely(i->type & ITER_PIPE))
		return pipe_zero(bytes, i);
	if (bytes > i->count)
		bytes = i->count;
	return iterate(
		i, bytes, true,
		[](void __user *base, size_t len, size_t) -> size_t {
			/* A clear either completes or reports the whole piece. */
			return user_range_ok(base, len) ? __clear_user(base, len) : len;
		},
		[](void *base, size_t len, size_t) { memset(base, 0, len); },
		[](struct page *page, size_t pgoff, size_t len, size_t) {
			page_chunks(page, pgoff, len, [](char *k, size_t n) { memset(k, 0, n); });
		});
}
EXPORT_SYMBOL(iov_iter_zero);

extern "C" void iov_iter_advance(struct iov_iter *i, size_t size)
{
	if (unlikely(i->type & ITER_PIPE)) {
		pipe_advance(i, size);
		return;
	}
	if (size > i->count)
		size = i->count;
	iterate(
		i, size, true, [](void __user *, size_t, size_t) -> size_t { return 0; },
		[](void *, size_t, size_t) {}, [](struct page *, size_t, size_t, size_t) {});
}
EXPORT_SYMBOL(iov_iter_advance);

extern "C" void iov_iter_revert(struct iov_iter *i, size_t unroll)
{
	if (!unroll)
		return;
	if (WARN_ON(unroll > MAX_RW_COUNT))
		return;
	i->count += unroll;
	if (unlikely(i->type & ITER_PIPE)) {
		pipe_revert(i, unroll);
		return;
	}
	if (unroll <= i->iov_offset) {
		i->iov_offset -= unroll;
		return;
	}
	unroll -= i->iov_offset;
	if (i->type & ITER_BVEC) {
		const struct bio_vec *bvec = i->bvec;
		for (;;) {
			size_t n = (--bvec)->bv_len;
			i->nr_segs++;
			if (unroll <= n) {
				i->bvec = bvec;
				i->iov_offset = n - unroll;
				return;
			}
			unroll -= n;
		}
	} else {
		const struct iovec *iov = i->iov;
		for (;;) {
			size_t n = (--iov)->iov_len;
			i->nr_segs++;
			if (unroll <= n) {
				i->iov = iov;
				i->iov_offset = n - unroll;
				return;
			}
			unroll -= n;
		}
	}
}
EXPORT_SYMBOL(iov_iter_revert);

extern "C" size_t iov_iter_single_seg_count(const struct iov_iter *i)
{
	if (unlikely(i->type & ITER_PIPE))
		return i->count;
	if (i->nr_segs == 1)
		return i->count;
	if (i->type & ITER_BVEC)
		return min_t(size_t, i->count, i->bvec->bv_len - i->iov_offset);
	return min_t(size_t, i->count, i->iov->iov_len - i->iov_offset);
}
EXPORT_SYMBOL(iov_iter_single_seg_count);

/* A non-advancing walk of every remaining piece: fn(start, len, bytes left before it). */
template <class Fn> static void for_each_piece(const struct iov_iter *i, Fn fn)
{
	struct iov_iter it = *i;
	size_t size = it.count;
	iterate(
		&it, size, false,
		[&](void __user *base, size_t len, size_t off) -> size_t {
			fn((unsigned long)base, len, size - off);
			return 0;
		},
		[&](void *base, size_t len, size_t off) { fn((unsigned long)base, len, size - off); },
		[&](struct page *, size_t pgoff, size_t len, size_t off) {
			fn(pgoff, len, size - off);
		});
}

extern "C" unsigned long iov_iter_alignment(const struct iov_iter *i)
{
	unsigned long res = 0;

	if (unlikely(i->type & ITER_PIPE))
		return pipe_alignment(i);
	for_each_piece(i, [&](unsigned long start, size_t len, size_t) { res |= start | len; });
	return res;
}
EXPORT_SYMBOL(iov_iter_alignment);

extern "C" unsigned long iov_iter_gap_alignment(const struct iov_iter *i)
{
	unsigned long res = 0;

	if (unlikely(i->type & ITER_PIPE)) {
		WARN_ON(1);
		return ~0UL;
	}
	for_each_piece(i, [&](unsigned long start, size_t len, size_t left) {
		res |= (!res ? 0 : start) | (left != len ? left : 0);
	});
	return res;
}
EXPORT_SYMBOL(iov_iter_gap_alignment);

extern "C" int iov_iter_npages(const struct iov_iter *i, int maxpages)
{
	int npages = 0;

	if (!i->count)
		return 0;
	if (unlikely(i->type & ITER_PIPE))
		return pipe_npages(i, maxpages);
	bool pages_kind = i->type & ITER_BVEC;
	for_each_piece(i, [&](unsigned long start, size_t len, size_t) {
		if (npages >= maxpages)
			return;
		if (pages_kind)
			npages++;
		else
			npages += DIV_ROUND_UP(start + len, PAGE_SIZE) - start / PAGE_SIZE;
		if (npages > maxpages)
			npages = maxpages;
	});
	return npages;
}
EXPORT_SYMBOL(iov_iter_npages);

extern "C" int iov_iter_fault_in_readable(struct iov_iter *i, size_t bytes)
{
	int err = 0;

	if (!(i->type & (ITER_BVEC | ITER_KVEC | ITER_PIPE))) {
		struct iov_iter it = *i;
		iterate(
			&it, bytes, false,
			[&](void __user *base, size_t len, size_t) -> size_t {
				err = fault_in_pages((char __user *)base, len, false);
				return err ? len : 0;
			},
			[](void *, size_t, size_t) {}, [](struct page *, size_t, size_t, size_t) {});
	}
	return err;
}
EXPORT_SYMBOL(iov_iter_fault_in_readable);

extern "C" int iov_iter_for_each_range(struct iov_iter *i, size_t bytes,
				       int (*f)(struct kvec *vec, void *context), void *context)
{
	int err = -EINVAL;

	if (!bytes)
		return 0;
	if (!(i->type & (ITER_BVEC | ITER_KVEC)))
		return -EINVAL;
	struct iov_iter it = *i;
	iterate(
		&it, bytes, false, [](void __user *, size_t, size_t) -> size_t { return 0; },
		[&](void *base, size_t len, size_t) {
			struct kvec v = {base, len};
			err = f(&v, context);
		},
		[&](struct page *page, size_t pgoff, size_t len, size_t) {
			struct kvec v = {(char *)kmap(page) + pgoff, len};
			err = f(&v, context);
			kunmap(page);
		});
	return err;
}
EXPORT_SYMBOL(iov_iter_for_each_range);

/* The page array for n pages; callers free it with kfree. */
static struct page **get_pages_array(size_t n)
{
	return (struct page **)kmalloc_array(n, sizeof(struct page *), GFP_KERNEL);
}

/*
 * The first non-empty piece of a user or page iterator, clamped to maxsize
 * (maxsize > 0 and <= count).
 */
struct first_piece {
	unsigned long addr; /* user address, or page offset */
	size_t len;
	struct page *page;  /* page segments */
};

static first_piece first_nonempty(const struct iov_iter *i, size_t maxsize)
{
	first_piece p = {};
	struct iov_iter it = *i;
	bool found = false;
	iterate(
		&it, maxsize, false,
		[&](void __user *base, size_t len, size_t) -> size_t {
			if (!found)
				p = {(unsigned long)base, len, nullptr};
			found = true;
			return len; /* stop after the first piece */
		},
		[](void *, size_t, size_t) {},
		[&](struct page *page, size_t pgoff, size_t len, size_t) {
			if (!found)
				p = {pgoff, len, page};
			found = true;
		});
	return p;
}

/* Pins the pages of a user piece, at most maxbytes from its page start. */
static ssize_t pin_user_piece(const struct iov_iter *i, first_piece p, size_t *start,
			      struct page **pages, size_t maxbytes)
{
	unsigned long addr = p.addr;
	size_t len = p.len;

	*start = addr & (PAGE_SIZE - 1);
	len += *start;
	if (len > maxbytes)
		len = maxbytes;
	addr &= PAGE_MASK;
	int n = DIV_ROUND_UP(len, PAGE_SIZE);
	int res = get_user_pages_fast(addr, n, iov_iter_rw(i) != WRITE, pages);
	if (unlikely(res < 0))
		return res;
	return (res == n ? len : (size_t)res * PAGE_SIZE) - *start;
}

extern "C" ssize_t iov_iter_get_pages(struct iov_iter *i, struct page **pages, size_t maxsize,
				      unsigned maxpages, size_t *start)
{
	if (maxsize > i->count)
		maxsize = i->count;
	if (unlikely(i->type & ITER_PIPE))
		return pipe_get_pages(i, pages, maxsize, maxpages, start);
	if (!maxsize)
		return 0;
	if (i->type & ITER_KVEC)
		return -EFAULT;
	first_piece p = first_nonempty(i, maxsize);
	if (i->type & ITER_BVEC) {
		*start = p.addr;
		get_page(*pages = p.page);
		return p.len;
	}
	return pin_user_piece(i, p, start, pages, (size_t)maxpages * PAGE_SIZE);
}
EXPORT_SYMBOL(iov_iter_get_pages);

extern "C" ssize_t iov_iter_get_pages_alloc(struct iov_iter *i, struct page ***pages,
					    size_t maxsize, size_t *start)
{
	struct page **p;

	if (maxsize > i->count)
		maxsize = i->count;
	if (unlikely(i->type & ITER_PIPE))
		return pipe_get_pages_alloc(i, pages, maxsize, start);
	if (!maxsize)
		return 0;
	if (i->type & ITER_KVEC)
		return -EFAULT;
	first_piece fp = first_nonempty(i, maxsize);
	if (i->type & ITER_BVEC) {
		*pages = p = get_pages_array(1);
		if (!p)
			return -ENOMEM;
		*start = fp.addr;
		get_page(*p = fp.page);
		return fp.len;
	}
	size_t n = DIV_ROUND_UP((fp.addr & (PAGE_SIZE - 1)) + fp.len, PAGE_SIZE);
	p = get_pages_array(n);
	if (!p)
		return -ENOMEM;
	ssize_t res = pin_user_piece(i, fp, start, p, n * PAGE_SIZE);
	if (unlikely(res < 0)) {
		kfree(p);
		return res;
	}
	*pages = p;
	return res;
}
EXPORT_SYMBOL(iov_iter_get_pages_alloc);

/* Adds a piece's partial sum at byte offset off of the running sum. */
static __wsum csum_block_add(__wsum csum, __wsum csum2, size_t off)
{
	u32 sum = csum2;
	if (off & 1)
		sum = (sum >> 8) | (sum << 24);
	u32 res = csum + sum;
	return res + (res < sum);
}

/* The checksumming walk into addr; a faulting user piece ends it, adding nothing. */
static size_t csum_from_walk(void *addr, size_t bytes, __wsum *sum, struct iov_iter *i,
			     bool advance)
{
	char *to = (char *)addr;
	return iterate(
		i, bytes, advance,
		[&](void __user *base, size_t len, size_t off) -> size_t {
			if (copyin(to + off, base, len))
				return len; /* the whole piece counts as not copied */
			*sum = csum_block_add(*sum, csum_partial(to + off, len, 0), off);
			return 0;
		},
		[&](void *base, size_t len, size_t off) {
			*sum = csum_block_add(*sum, csum_partial_copy_nocheck(base, to + off, len, 0),
					      off);
		},
		[&](struct page *page, size_t pgoff, size_t len, size_t off) {
			page_chunks(page, pgoff, len, [&](char *k, size_t n) {
				*sum = csum_block_add(*sum, csum_partial_copy_nocheck(k, to + off, n, 0),
						      off);
				off += n;
			});
		});
}

extern "C" size_t csum_and_copy_from_iter(void *addr, size_t bytes, __wsum *csum,
					  struct iov_iter *i)
{
	if (unlikely(i->type & ITER_PIPE)) {
		WARN_ON(1);
		return 0;
	}
	if (bytes > i->count)
		bytes = i->count;
	__wsum sum = *csum;
	size_t n = csum_from_walk(addr, bytes, &sum, i, true);
	*csum = sum;
	return n;
}
EXPORT_SYMBOL(csum_and_copy_from_iter);

extern "C" bool csum_and_copy_from_iter_full(void *addr, size_t bytes, __wsum *csum,
					     struct iov_iter *i)
{
	if (unlikely(i->type & ITER_PIPE)) {
		WARN_ON(1);
		return false;
	}
	if (unlikely(i->count < bytes))
		return false;
	__wsum sum = *csum;
	if (csum_from_walk(addr, bytes, &sum, i, false) != bytes)
		return false;
	*csum = sum;
	iov_iter_advance(i, bytes);
	return true;
}
EXPORT_SYMBOL(csum_and_copy_from_iter_full);

extern "C" size_t csum_and_copy_to_iter(const void *addr, size_t bytes, __wsum *csum,
					struct iov_iter *i)
{
	const char *from = (const char *)addr;

	if (unlikely(i->type & ITER_PIPE)) {
		WARN_ON(1);
		return 0;
	}
	if (bytes > i->count)
		bytes = i->count;
	__wsum sum = *csum;
	size_t n = iterate(
		i, bytes, true,
		[&](void __user *base, size_t len, size_t off) -> size_t {
			/* The sum of the source first, then the checked copy. */
			__wsum next = csum_partial(from + off, len, 0);
			if (copyout(base, from + off, len))
				return len;
			sum = csum_block_add(sum, next, off);
			return 0;
		},
		[&](void *base, size_t len, size_t off) {
			sum = csum_block_add(sum, csum_partial_copy_nocheck(from + off, base, len, 0), off);
		},
		[&](struct page *page, size_t pgoff, size_t len, size_t off) {
			page_chunks(page, pgoff, len, [&](char *k, size_t m) {
				sum = csum_block_add(sum, csum_partial_copy_nocheck(from + off, k, m, 0),
						     off);
				off += m;
			});
		});
	*csum = sum;
	return n;
}
EXPORT_SYMBOL(csum_and_copy_to_iter);

extern "C" const void *dup_iter(struct iov_iter *new_, struct iov_iter *old, gfp_t flags)
{
	*new_ = *old;
	if (unlikely(new_->type & ITER_PIPE)) {
		WARN_ON(1);
		return nullptr;
	}
	if (new_->type & ITER_BVEC)
		return new_->bvec = (const struct bio_vec *)kmemdup(
			       new_->bvec, new_->nr_segs * sizeof(struct bio_vec), flags);
	/* iovec and kvec */
	return new_->iov = (const struct iovec *)kmemdup(new_->iov,
							 new_->nr_segs * sizeof(struct iovec), flags);
}
EXPORT_SYMBOL(dup_iter);

extern "C" int import_iovec(int type, const struct iovec __user *uvector, unsigned nr_segs,
			    unsigned fast_segs, struct iovec **iov, struct iov_iter *i)
{
	struct iovec *p;
	ssize_t n = rw_copy_check_uvector(type, uvector, nr_segs, fast_segs, *iov, &p);
	if (n < 0) {
		if (p != *iov)
			kfree(p);
		*iov = nullptr;
		return n;
	}
	iov_iter_init(i, type, p, nr_segs, n);
	*iov = p == *iov ? nullptr : p;
	return 0;
}
EXPORT_SYMBOL(import_iovec);

extern "C" int import_single_range(int rw, void __user *buf, size_t len, struct iovec *iov,
				   struct iov_iter *i)
{
	if (len > MAX_RW_COUNT)
		len = MAX_RW_COUNT;
	if (unlikely(!user_range_ok(buf, len)))
		return -EFAULT;
	iov->iov_base = buf;
	iov->iov_len = len;
	iov_iter_init(i, rw, iov, 1, len);
	return 0;
}
EXPORT_SYMBOL(import_single_range);
