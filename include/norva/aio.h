/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel-native asynchronous I/O: contexts with a completion ring mapped
 * into the owner's address space (the context ID is the ring's address),
 * requests submitted to a context and one io_event posted per request.
 *
 *   io_setup(nr, &ctx) -> io_submit(ctx, n, iocbs) -> io_getevents(ctx, ...)
 *
 * File systems that finish a read or write later return -EIOCBQUEUED and
 * call kiocb->ki_complete once; kiocb_set_cancel_fn makes such a request
 * cancellable through io_cancel.
 */
#ifndef _NORVA_AIO_H
#define _NORVA_AIO_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <uapi/norva/aio_abi.h>

struct kiocb;
struct mm_struct;
struct timespec;

typedef int(kiocb_cancel_fn)(struct kiocb *);

__BEGIN_DECLS
/* Tears down every context of an address space that is going away. */
void exit_aio(struct mm_struct *mm);
/* Makes an in-flight read or write cancellable. */
void kiocb_set_cancel_fn(struct kiocb *req, kiocb_cancel_fn *cancel);

/* The sum of the requested events of all live contexts, and its limit ("aio-nr", "aio-max-nr"). */
extern unsigned long aio_nr;
extern unsigned long aio_max_nr;

long sys_io_setup(unsigned nr_events, aio_context_t __user *ctxp);
long sys_io_destroy(aio_context_t ctx);
long sys_io_submit(aio_context_t ctx_id, long nr, struct iocb __user *__user *iocbpp);
long sys_io_cancel(aio_context_t ctx_id, struct iocb __user *iocb, struct io_event __user *result);
long sys_io_getevents(aio_context_t ctx_id, long min_nr, long nr, struct io_event __user *events,
		      struct timespec __user *timeout);
long sys_io_pgetevents(aio_context_t ctx_id, long min_nr, long nr, struct io_event __user *events,
		       struct timespec __user *timeout, const void __user *usig);
__END_DECLS

#endif /* _NORVA_AIO_H */
