/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Event counters: a 64-bit count behind a descriptor ("[eventfd]").
 * Writers add to it, readers take it (or one unit in semaphore mode) and
 * block while it is zero. Kernel users that got a context from a
 * descriptor signal it with eventfd_signal, from any context.
 *
 *   struct eventfd_ctx *ctx = eventfd_ctx_fdget(fd);
 *   eventfd_signal(ctx, 1);
 *   eventfd_ctx_put(ctx);
 */
#ifndef _NORVA_EVENTFD_H
#define _NORVA_EVENTFD_H

#include <norva/compiler.h>
#include <norva/types.h>

/* Creation flags. */
#define EFD_SEMAPHORE 0x1
#define EFD_CLOEXEC 0x80000
#define EFD_NONBLOCK 0x800
#define EFD_SHARED_FCNTL_FLAGS (EFD_CLOEXEC | EFD_NONBLOCK)
#define EFD_FLAGS_SET (EFD_SHARED_FCNTL_FLAGS | EFD_SEMAPHORE)

struct eventfd_ctx;
struct file;
struct wait_queue_entry;

__BEGIN_DECLS
/* The context of an eventfd descriptor with a new reference; ERR_PTR(-EBADF or -EINVAL). */
struct eventfd_ctx *eventfd_ctx_fdget(int fd);
struct eventfd_ctx *eventfd_ctx_fileget(struct file *file);
/* The eventfd file itself with a reference; ERR_PTR(-EBADF or -EINVAL). */
struct file *eventfd_fget(int fd);
void eventfd_ctx_put(struct eventfd_ctx *ctx);
/* Adds n (clamped at 2^64-1) and wakes readers; the amount added. */
u64 eventfd_signal(struct eventfd_ctx *ctx, u64 n);
/* Takes the count as a read does into *cnt and unhooks wait: 0, or -EAGAIN when it was 0. */
int eventfd_ctx_remove_wait_queue(struct eventfd_ctx *ctx, struct wait_queue_entry *wait, u64 *cnt);

long sys_eventfd2(unsigned int count, int flags);
long sys_eventfd(unsigned int count);
__END_DECLS

#endif /* _NORVA_EVENTFD_H */
