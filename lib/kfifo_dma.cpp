// SPDX-License-Identifier: GPL-2.0
/*
 * Scatterlists for DMA into and out of a FIFO ring: the free space after
 * in (or the data after out) as up to two pieces, each described by runs of
 * physically contiguous pages. The indices do not move; the caller advances
 * in or out by what the transfer did. The ring must lie in the linear map.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/kfifo.h>
#include <norva/mm.h>
#include <norva/scatterlist.h>

/* Describes [buf, buf + len) in at most nents entries; returns the entries used. */
static unsigned int setup_sgl_buf(struct scatterlist *sgl, void *buf, int nents, unsigned int len)
{
	if (!nents || !len)
		return 0;

	unsigned int off = offset_in_page(buf);
	char *base = (char *)buf - off;   /* page-aligned start */
	size_t total = (size_t)len + off; /* bytes from base */
	size_t run_pos = 0;               /* page-aligned start of the run, from base */
	struct page *run_page = virt_to_page(base);
	unsigned int run_off = off, n = 0;

	for (size_t pos = PAGE_SIZE; pos < total; pos += PAGE_SIZE) {
		struct page *next = virt_to_page(base + pos);
		if (page_to_phys(next) == page_to_phys(run_page) + (pos - run_pos))
			continue;
		/* A discontinuity ends the run. */
		sg_set_page(sgl, run_page, pos - run_pos - run_off, run_off);
		if (++n == (unsigned int)nents)
			return n;
		sgl = sg_next(sgl);
		if (!sgl)
			return n;
		run_pos = pos;
		run_page = next;
		run_off = 0;
	}
	sg_set_page(sgl, run_page, total - run_pos - run_off, run_off);
	return n + 1;
}

/* The region of len elements at index off of the ring, as scatterlist entries. */
static unsigned int setup_sgl(struct __kfifo *fifo, struct scatterlist *sgl, int nents,
			      unsigned int len, unsigned int off)
{
	unsigned int size = fifo->mask + 1, esize = fifo->esize;

	off &= fifo->mask;
	if (esize != 1) {
		off *= esize;
		size *= esize;
		len *= esize;
	}
	unsigned int l = len < size - off ? len : size - off;
	unsigned int n = setup_sgl_buf(sgl, (char *)fifo->data + off, nents, l);
	n += setup_sgl_buf(sgl + n, fifo->data, nents - n, len - l);
	return n;
}

extern "C" unsigned int __kfifo_dma_in_prepare(struct __kfifo *fifo, struct scatterlist *sgl,
					       int nents, unsigned int len)
{
	unsigned int l = kfifo_unused(fifo);
	if (len > l)
		len = l;
	return setup_sgl(fifo, sgl, nents, len, fifo->in);
}
EXPORT_SYMBOL(__kfifo_dma_in_prepare);

extern "C" unsigned int __kfifo_dma_out_prepare(struct __kfifo *fifo, struct scatterlist *sgl,
						int nents, unsigned int len)
{
	unsigned int l = fifo->in - fifo->out;
	if (len > l)
		len = l;
	return setup_sgl(fifo, sgl, nents, len, fifo->out);
}
EXPORT_SYMBOL(__kfifo_dma_out_prepare);

extern "C" unsigned int __kfifo_dma_in_prepare_r(struct __kfifo *fifo, struct scatterlist *sgl,
						 int nents, unsigned int len, size_t recsize)
{
	BUG_ON(!nents);
	len = __kfifo_max_r(len, recsize);
	if (len + recsize > kfifo_unused(fifo))
		return 0;
	/* After the room of the record's header. */
	return setup_sgl(fifo, sgl, nents, len, fifo->in + recsize);
}
EXPORT_SYMBOL(__kfifo_dma_in_prepare_r);

extern "C" unsigned int __kfifo_dma_out_prepare_r(struct __kfifo *fifo, struct scatterlist *sgl,
						  int nents, unsigned int len, size_t recsize)
{
	BUG_ON(!nents);
	len = __kfifo_max_r(len, recsize);
	if (len + recsize > fifo->in - fifo->out)
		return 0;
	return setup_sgl(fifo, sgl, nents, len, fifo->out + recsize);
}
EXPORT_SYMBOL(__kfifo_dma_out_prepare_r);
