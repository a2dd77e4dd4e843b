/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The userfault context shared by the descriptor (userfaultfd.cpp), its
 * requests (userfaultfd_ioctl.cpp) and the address-space events
 * (userfaultfd_events.cpp).
 */
#ifndef _FS_USERFAULTFD_INTERNAL_H
#define _FS_USERFAULTFD_INTERNAL_H

#include <norva/refcount.h>
#include <norva/seqlock.h>
#include <norva/userfaultfd_k.h>
#include <norva/wait.h>

/* Set in features once the handshake succeeded. */
#define UFFD_FEATURE_INITIALIZED (1U << 31)
/* What the handshake offers (write-protect faults are not). */
#define UFFD_API_FEATURES 0x1FEU

struct userfaultfd_ctx {
	/* Faults not yet read; its lock also guards fault_wqh. */
	wait_queue_head_t fault_pending_wqh;
	/* Faults read but not yet resolved. */
	wait_queue_head_t fault_wqh;
	/* Readers and pollers of the descriptor. */
	wait_queue_head_t fd_wqh;
	/* Address-space events not yet read. */
	wait_queue_head_t event_wqh;
	/* Written around each move from fault_pending_wqh to fault_wqh. */
	seqcount_t refile_seq;
	/* The descriptor's own, plus one per waiting fault or event. */
	refcount_t refcount;
	unsigned int flags;
	unsigned int features;
	bool released;
	/* A non-cooperative event is being reported: fills fail with -EAGAIN. */
	bool mmap_changing;
	struct mm_struct *mm; /* structure reference (mmgrab) */
};

struct userfaultfd_wait_queue {
	struct uffd_msg msg;
	wait_queue_entry_t wq;
	struct userfaultfd_ctx *ctx;
	bool waken;
};

struct userfaultfd_wake_range {
	unsigned long start;
	unsigned long len; /* 0: the whole address space */
};

__BEGIN_DECLS
extern const struct file_operations userfaultfd_fops;
extern struct kmem_cache *userfaultfd_ctx_cachep;

void userfaultfd_ctx_get(struct userfaultfd_ctx *ctx);
void userfaultfd_ctx_put(struct userfaultfd_ctx *ctx);
void __wake_userfault(struct userfaultfd_ctx *ctx, struct userfaultfd_wake_range *range);
long userfaultfd_ioctl(struct file *file, unsigned cmd, unsigned long arg);
__END_DECLS

static inline bool userfaultfd_is_initialized(struct userfaultfd_ctx *ctx)
{
	return READ_ONCE(ctx->features) & UFFD_FEATURE_INITIALIZED;
}

#endif /* _FS_USERFAULTFD_INTERNAL_H */
