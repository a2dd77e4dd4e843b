// SPDX-License-Identifier: GPL-2.0
/*
 * The out-of-line part of the FIFO ring buffers: set-up, wrapping copies
 * to and from kernel and user memory, scatterlists for DMA into and out of
 * the ring, and the record mode. Each side copies, issues its barrier, then
 * publishes its own index.
 */
#include <asm/barrier.h>
#include <asm/uaccess.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/kfifo.h>
#include <norva/log2.h>
#include <norva/slab.h>
#include <norva/string.h>

static inline unsigned int kfifo_size(const struct __kfifo *fifo) { return fifo->mask + 1; }

extern "C" int __kfifo_alloc(struct __kfifo *fifo, unsigned int size, size_t esize, gfp_t gfp)
{
	size = size < 2 ? size : roundup_pow_of_two(size);
	fifo->in = 0;
	fifo->out = 0;
	fifo->esize = esize;
	if (size < 2) {
		fifo->data = nullptr;
		fifo->mask = 0;
		return -EINVAL;
	}
	fifo->data = kmalloc_array(esize, size, gfp);
	if (!fifo->data) {
		fifo->mask = 0;
		return -ENOMEM;
	}
	fifo->mask = size - 1;
	return 0;
}
EXPORT_SYMBOL(__kfifo_alloc);

extern "C" void __kfifo_free(struct __kfifo *fifo)
{
	kfree(fifo->data);
	fifo->in = 0;
	fifo->out = 0;
	fifo->esize = 0;
	fifo->data = nullptr;
	fifo->mask = 0;
}
EXPORT_SYMBOL(__kfifo_free);

extern "C" int __kfifo_init(struct __kfifo *fifo, void *buffer, unsigned int size, size_t esize)
{
	size /= esize;
	if (size)
		size = rounddown_pow_of_two(size);
	fifo->in = 0;
	fifo->out = 0;
	fifo->esize = esize;
	fifo->data = buffer;
	if (size < 2) {
		fifo->mask = 0;
		return -EINVAL;
	}
	fifo->mask = size - 1;
	return 0;
}
EXPORT_SYMBOL(__kfifo_init);

/*
 * The two pieces of a wrapping range of len elements at index off, in
 * bytes: [off, off + first) up to the end of the array and [0, second).
 */
struct ring_span {
	unsigned int off, first, second;
};

static ring_span ring_span_of(const struct __kfifo *fifo, unsigned int len, unsigned int off)
{
	unsigned int size = kfifo_size(fifo), esize = fifo->esize;

	off &= fifo->mask;
	if (esize != 1) {
		off *= esize;
		size *= esize;
		len *= esize;
	}
	unsigned int l = len < size - off ? len : size - off;
	return {off, l, len - l};
}

static void kfifo_copy_in(struct __kfifo *fifo, const void *src, unsigned int len,
			  unsigned int off)
{
	ring_span s = ring_span_of(fifo, len, off);
	memcpy((char *)fifo->data + s.off, src, s.first);
	memcpy(fifo->data, (const char *)src + s.first, s.second);
	/* The data before the caller's update of in. */
	smp_wmb();
}

extern "C" unsigned int __kfifo_in(struct __kfifo *fifo, const void *buf, unsigned int len)
{
	unsigned int l = kfifo_unused(fifo);
	if (len > l)
		len = l;
	kfifo_copy_in(fifo, buf, len, fifo->in);
	fifo->in += len;
	return len;
}
EXPORT_SYMBOL(__kfifo_in);

static void kfifo_copy_out(struct __kfifo *fifo, void *dst, unsigned int len, unsigned int off)
{
	ring_span s = ring_span_of(fifo, len, off);
	memcpy(dst, (const char *)fifo->data + s.off, s.first);
	memcpy((char *)dst + s.first, fifo->data, s.second);
	/* The reads of the data before the caller's update of out. */
	smp_wmb();
}

extern "C" unsigned int __kfifo_out_peek(struct __kfifo *fifo, void *buf, unsigned int len)
{
	unsigned int l = fifo->in - fifo->out;
	if (len > l)
		len = l;
	kfifo_copy_out(fifo, buf, len, fifo->out);
	return len;
}
EXPORT_SYMBOL(__kfifo_out_peek);

extern "C" unsigned int __kfifo_out(struct __kfifo *fifo, void *buf, unsigned int len)
{
	len = __kfifo_out_peek(fifo, buf, len);
	fifo->out += len;
	return len;
}
EXPORT_SYMBOL(__kfifo_out);

/*
 * User copies of the two pieces (to_user: ring to user memory); the second
 * is not attempted after a short first. Returns the elements not copied;
 * *copied gets the bytes moved.
 */
static unsigned long kfifo_copy_user(struct __kfifo *fifo, void __user *user, unsigned int len,
				     unsigned int off, unsigned int *copied, bool to_user)
{
	ring_span s = ring_span_of(fifo, len, off);
	unsigned int esize = fifo->esize;
	auto copy = [&](char *ring, char __user *u, unsigned int n) {
		return to_user ? copy_to_user(u, ring, n) : copy_from_user(ring, u, n);
	};
	unsigned long ret = copy((char *)fifo->data + s.off, (char __user *)user, s.first);

	if (ret)
		ret = DIV_ROUND_UP(ret + s.second, esize);
	else {
		ret = copy((char *)fifo->data, (char __user *)user + s.first, s.second);
		if (ret)
			ret = DIV_ROUND_UP(ret, esize);
	}
	smp_wmb();
	*copied = s.first + s.second - ret * esize;
	return ret;
}

static unsigned long kfifo_copy_from_user(struct __kfifo *fifo, const void __user *from,
					  unsigned int len, unsigned int off, unsigned int *copied)
{
	return kfifo_copy_user(fifo, (void __user *)from, len, off, copied, false);
}

static unsigned long kfifo_copy_to_user(struct __kfifo *fifo, void __user *to, unsigned int len,
					unsigned int off, unsigned int *copied)
{
	return kfifo_copy_user(fifo, to, len, off, copied, true);
}

extern "C" int __kfifo_from_user(struct __kfifo *fifo, const void __user *from,
				 unsigned long len, unsigned int *copied)
{
	if (fifo->esize != 1)
		len /= fifo->esize;
	unsigned int l = kfifo_unused(fifo);
	if (len > l)
		len = l;
	unsigned long ret = kfifo_copy_from_user(fifo, from, len, fifo->in, copied);
	fifo->in += len - ret;
	return ret ? -EFAULT : 0;
}
EXPORT_SYMBOL(__kfifo_from_user);

extern "C" int __kfifo_to_user(struct __kfifo *fifo, void __user *to, unsigned long len,
			       unsigned int *copied)
{
	if (fifo->esize != 1)
		len /= fifo->esize;
	unsigned int l = fifo->in - fifo->out;
	if (len > l)
		len = l;
	unsigned long ret = kfifo_copy_to_user(fifo, to, len, fifo->out, copied);
	fifo->out += len - ret;
	return ret ? -EFAULT : 0;
}
EXPORT_SYMBOL(__kfifo_to_user);

/* Record mode: the header of the record at out, and writing one at in. */
static unsigned int __kfifo_peek_n(struct __kfifo *fifo, size_t recsize)
{
	const unsigned char *data = (const unsigned char *)fifo->data;
	unsigned int l = data[fifo->out & fifo->mask];
	if (recsize > 1)
		l |= (unsigned int)data[(fifo->out + 1) & fifo->mask] << 8;
	return l;
}

static void __kfifo_poke_n(struct __kfifo *fifo, unsigned int n, size_t recsize)
{
	unsigned char *data = (unsigned char *)fifo->data;
	data[fifo->in & fifo->mask] = (unsigned char)n;
	if (recsize > 1)
		data[(fifo->in + 1) & fifo->mask] = (unsigned char)(n >> 8);
}

extern "C" unsigned int __kfifo_max_r(unsigned int len, size_t recsize)
{
	unsigned int max = (1u << (recsize << 3)) - 1;
	return len > max ? max : len;
}
EXPORT_SYMBOL(__kfifo_max_r);

extern "C" unsigned int __kfifo_len_r(struct __kfifo *fifo, size_t recsize)
{
	return __kfifo_peek_n(fifo, recsize);
}
EXPORT_SYMBOL(__kfifo_len_r);

extern "C" unsigned int __kfifo_in_r(struct __kfifo *fifo, const void *buf, unsigned int len,
				     size_t recsize)
{
	if (len + recsize > kfifo_unused(fifo))
		return 0;
	__kfifo_poke_n(fifo, len, recsize);
	kfifo_copy_in(fifo, buf, len, fifo->in + recsize);
	fifo->in += len + recsize;
	return len;
}
EXPORT_SYMBOL(__kfifo_in_r);

/* Copies min(len, record length) bytes of the next record; *n gets its length. */
static unsigned int kfifo_out_copy_r(struct __kfifo *fifo, void *buf, unsigned int len,
				     size_t recsize, unsigned int *n)
{
	*n = __kfifo_peek_n(fifo, recsize);
	if (len > *n)
		len = *n;
	kfifo_copy_out(fifo, buf, len, fifo->out + recsize);
	return len;
}

extern "C" unsigned int __kfifo_out_peek_r(struct __kfifo *fifo, void *buf, unsigned int len,
					   size_t recsize)
{
	unsigned int n;
	if (fifo->in == fifo->out)
		return 0;
	return kfifo_out_copy_r(fifo, buf, len, recsize, &n);
}
EXPORT_SYMBOL(__kfifo_out_peek_r);

extern "C" unsigned int __kfifo_out_r(struct __kfifo *fifo, void *buf, unsigned int len,
				      size_t recsize)
{
	unsigned int n;
	if (fifo->in == fifo->out)
		return 0;
	len = kfifo_out_copy_r(fifo, buf, len, recsize, &n);
	fifo->out += n + recsize;
	return len;
}
EXPORT_SYMBOL(__kfifo_out_r);

extern "C" void __kfifo_skip_r(struct __kfifo *fifo, size_t recsize)
{
	unsigned int n = __kfifo_peek_n(fifo, recsize);
	fifo->out += n + recsize;
}
EXPORT_SYMBOL(__kfifo_skip_r);

extern "C" int __kfifo_from_user_r(struct __kfifo *fifo, const void __user *from,
				   unsigned long len, unsigned int *copied, size_t recsize)
{
	unsigned int l = __kfifo_max_r(len > 0xFFFFFFFFul ? 0xFFFFFFFFu : (unsigned int)len, recsize);

	if (l + recsize > kfifo_unused(fifo)) {
		*copied = 0;
		return 0;
	}
	__kfifo_poke_n(fifo, l, recsize);
	if (kfifo_copy_from_user(fifo, from, l, fifo->in + recsize, copied)) {
		*copied = 0; /* the record is dropped: in does not move */
		return -EFAULT;
	}
	fifo->in += l + recsize;
	return 0;
}
EXPORT_SYMBOL(__kfifo_from_user_r);

extern "C" int __kfifo_to_user_r(struct __kfifo *fifo, void __user *to, unsigned long len,
				 unsigned int *copied, size_t recsize)
{
	if (fifo->in == fifo->out) {
		*copied = 0;
		return 0;
	}
	unsigned int n = __kfifo_peek_n(fifo, recsize);
	unsigned int l = len > n ? n : (unsigned int)len;
	if (kfifo_copy_to_user(fifo, to, l, fifo->out + recsize, copied)) {
		*copied = 0; /* the record stays */
		return -EFAULT;
	}
	fifo->out += n + recsize;
	return 0;
}
EXPORT_SYMBOL(__kfifo_to_user_r);

extern "C" void __kfifo_dma_in_finish_r(struct __kfifo *fifo, unsigned int len, size_t recsize)
{
	len = __kfifo_max_r(len, recsize);
	__kfifo_poke_n(fifo, len, recsize);
	fifo->in += len + recsize;
}
EXPORT_SYMBOL(__kfifo_dma_in_finish_r);

extern "C" void __kfifo_dma_out_finish_r(struct __kfifo *fifo, size_t recsize)
{
	unsigned int len = __kfifo_peek_n(fifo, recsize);
	fifo->out += len + recsize;
}
EXPORT_SYMBOL(__kfifo_dma_out_finish_r);
