/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * Kernel-native asynchronous I/O: the request record a process submits
 * (struct iocb), the completion record the kernel posts (struct io_event)
 * and the header of the completion ring mapped at the context ID.
 */
#ifndef _UAPI_NORVA_AIO_ABI_H
#define _UAPI_NORVA_AIO_ABI_H

#include <norva/types.h>

typedef unsigned long aio_context_t;

enum {
	IOCB_CMD_PREAD = 0,
	IOCB_CMD_PWRITE = 1,
	IOCB_CMD_FSYNC = 2,
	IOCB_CMD_FDSYNC = 3,
	IOCB_CMD_POLL = 5,
	IOCB_CMD_NOOP = 6,
	IOCB_CMD_PREADV = 7,
	IOCB_CMD_PWRITEV = 8,
};

/* aio_flags */
#define IOCB_FLAG_RESFD (1 << 0)  /* signal the eventfd aio_resfd on completion */
#define IOCB_FLAG_IOPRIO (1 << 1) /* aio_reqprio is an I/O priority */

/* One completion, 32 bytes. */
struct io_event {
	__u64 data; /* the request's aio_data */
	__u64 obj;  /* user address of the request's iocb */
	__s64 res;  /* byte count, negative error or poll mask */
	__s64 res2; /* secondary result */
};

/* One request, 64 bytes (little-endian: aio_key before aio_rw_flags). */
struct iocb {
	__u64 aio_data;
	__u32 aio_key;	    /* set to 0 at submission */
	__u32 aio_rw_flags; /* RWF_* */
	__u16 aio_lio_opcode;
	__s16 aio_reqprio;
	__u32 aio_fildes;
	__u64 aio_buf;	  /* buffer, iovec array, or poll mask */
	__u64 aio_nbytes; /* byte count, or number of iovecs */
	__s64 aio_offset;
	__u64 aio_reserved2; /* must be 0 */
	__u32 aio_flags;
	__u32 aio_resfd;
};

#define AIO_RING_MAGIC 0xa10a10a1
#define AIO_RING_COMPAT_FEATURES 1
#define AIO_RING_INCOMPAT_FEATURES 0

/* The ring header at the context ID; nr io_events follow it. */
struct aio_ring {
	unsigned id; /* index in the process's context table */
	unsigned nr; /* event slots */
	unsigned head;
	unsigned tail;
	unsigned magic;
	unsigned compat_features;
	unsigned incompat_features;
	unsigned header_length; /* size of this header */
	struct io_event io_events[];
};

#endif
