/* SPDX-License-Identifier: GPL-2.0 */
/*
 * FIFO ring buffers of fixed-size elements. The two indices run freely
 * (wrapping round 2^32) and are masked into a power-of-two array, so one
 * producer (the only writer of in) and one consumer (the only writer of out)
 * need no lock; several producers or consumers serialise themselves.
 *
 * Record mode (element size 1, recsize 1 or 2): each record is preceded by
 * a recsize-byte length, low byte first; records are at most 255 or 65535
 * bytes long.
 *
 * Element-mode lengths count elements, record-mode lengths count bytes.
 * The user-memory forms may fault and so sleep.
 */
#ifndef _NORVA_KFIFO_H
#define _NORVA_KFIFO_H

#include <norva/compiler.h>
#include <norva/types.h>

struct scatterlist;

struct __kfifo {
	unsigned int in;    /* elements ever put in */
	unsigned int out;   /* elements ever taken out */
	unsigned int mask;  /* size - 1; 0 for an unusable fifo */
	unsigned int esize; /* bytes per element */
	void *data;         /* size x esize bytes */
};

__BEGIN_DECLS

/* 0, -EINVAL (size rounds to below 2: data NULL, mask 0) or -ENOMEM. */
[[nodiscard]] int __kfifo_alloc(struct __kfifo *fifo, unsigned int size, size_t esize, gfp_t gfp);
void __kfifo_free(struct __kfifo *fifo);
/* Over a caller's buffer of size bytes; 0 or -EINVAL. */
[[nodiscard]] int __kfifo_init(struct __kfifo *fifo, void *buffer, unsigned int size, size_t esize);

/* Elements stored / copied; the copy wraps at the end of the array. */
unsigned int __kfifo_in(struct __kfifo *fifo, const void *buf, unsigned int len);
unsigned int __kfifo_out(struct __kfifo *fifo, void *buf, unsigned int len);
unsigned int __kfifo_out_peek(struct __kfifo *fifo, void *buf, unsigned int len);

/* len in bytes; *copied gets the bytes moved; 0 or -EFAULT. */
[[nodiscard]] int __kfifo_from_user(struct __kfifo *fifo, const void __user *from,
				    unsigned long len, unsigned int *copied);
[[nodiscard]] int __kfifo_to_user(struct __kfifo *fifo, void __user *to, unsigned long len,
				  unsigned int *copied);

/* Describe free space / data as scatterlist entries; the indices stay. */
unsigned int __kfifo_dma_in_prepare(struct __kfifo *fifo, struct scatterlist *sgl, int nents,
				    unsigned int len);
unsigned int __kfifo_dma_out_prepare(struct __kfifo *fifo, struct scatterlist *sgl, int nents,
				     unsigned int len);

/* Record mode. */
unsigned int __kfifo_max_r(unsigned int len, size_t recsize);
unsigned int __kfifo_len_r(struct __kfifo *fifo, size_t recsize);
unsigned int __kfifo_in_r(struct __kfifo *fifo, const void *buf, unsigned int len, size_t recsize);
unsigned int __kfifo_out_peek_r(struct __kfifo *fifo, void *buf, unsigned int len, size_t recsize);
unsigned int __kfifo_out_r(struct __kfifo *fifo, void *buf, unsigned int len, size_t recsize);
void __kfifo_skip_r(struct __kfifo *fifo, size_t recsize);
[[nodiscard]] int __kfifo_from_user_r(struct __kfifo *fifo, const void __user *from,
				      unsigned long len, unsigned int *copied, size_t recsize);
[[nodiscard]] int __kfifo_to_user_r(struct __kfifo *fifo, void __user *to, unsigned long len,
				    unsigned int *copied, size_t recsize);
unsigned int __kfifo_dma_in_prepare_r(struct __kfifo *fifo, struct scatterlist *sgl, int nents,
				      unsigned int len, size_t recsize);
void __kfifo_dma_in_finish_r(struct __kfifo *fifo, unsigned int len, size_t recsize);
unsigned int __kfifo_dma_out_prepare_r(struct __kfifo *fifo, struct scatterlist *sgl, int nents,
				       unsigned int len, size_t recsize);
void __kfifo_dma_out_finish_r(struct __kfifo *fifo, size_t recsize);

__END_DECLS

/* Unused elements. */
static inline unsigned int kfifo_unused(const struct __kfifo *fifo)
{
	return (fifo->mask + 1) - (fifo->in - fifo->out);
}

#endif /* _NORVA_KFIFO_H */
