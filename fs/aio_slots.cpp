// SPDX-License-Identifier: GPL-2.0
/*
 * Free ring slots of an AIO context. A request is admitted only with a
 * reserved slot, so no event can be lost. Slots move between a shared
 * pool and per-CPU caches in batches of req_batch, so most submissions
 * and completions touch no shared counter.
 */
#include <norva/guard.h>
#include <norva/highmem.h>
#include <norva/irqflags.h>
#include <norva/percpu.h>
#include "aio_internal.h"

extern "C" {

void put_reqs_available(struct kioctx *ctx, unsigned nr)
{
	unsigned long flags;

	local_irq_save(flags);
	struct kioctx_cpu *kcpu = this_cpu_ptr(ctx->cpu);
	kcpu->reqs_available += nr;
	while (kcpu->reqs_available >= ctx->req_batch * 2) {
		kcpu->reqs_available -= ctx->req_batch;
		atomic_add((int)ctx->req_batch, &ctx->reqs_available);
	}
	local_irq_restore(flags);
}

static bool __get_reqs_available(struct kioctx *ctx)
{
	unsigned long flags;
	bool ret = false;

	local_irq_save(flags);
	struct kioctx_cpu *kcpu = this_cpu_ptr(ctx->cpu);
	if (!kcpu->reqs_available) {
		int avail = atomic_read(&ctx->reqs_available);

		do {
			if (avail < (int)ctx->req_batch)
				goto out;
			int old = avail;
			avail = atomic_cmpxchg(&ctx->reqs_available, old, old - (int)ctx->req_batch);
			if (avail == old)
				break;
		} while (true);
		kcpu->reqs_available += ctx->req_batch;
	}
	ret = true;
	kcpu->reqs_available--;
out:
	local_irq_restore(flags);
	return ret;
}

/*
 * The events between head and tail are still in the ring; the rest of
 * what was posted since the last refill has been consumed.
 */
void refill_reqs_available(struct kioctx *ctx, unsigned head, unsigned tail)
{
	unsigned events_in_ring, completed;

	head %= ctx->nr_events;
	if (head <= tail)
		events_in_ring = tail - head;
	else
		events_in_ring = ctx->nr_events - (head - tail);

	completed = ctx->completed_events;
	if (events_in_ring < completed)
		completed -= events_in_ring;
	else
		completed = 0;
	if (!completed)
		return;
	ctx->completed_events -= completed;
	put_reqs_available(ctx, completed);
}

/* Returns the slots of events user space consumed without io_getevents. */
void user_refill_reqs_available(struct kioctx *ctx)
{
	nv::guard<spinlock_t, nv::irq> g(&ctx->completion_lock);
	if (ctx->completed_events) {
		struct aio_ring *ring = (struct aio_ring *)kmap_atomic(ctx->ring_pages[0]);
		unsigned head = READ_ONCE(ring->head);

		kunmap_atomic(ring);
		refill_reqs_available(ctx, head, ctx->tail);
	}
}

bool get_reqs_available(struct kioctx *ctx)
{
	if (__get_reqs_available(ctx))
		return true;
	user_refill_reqs_available(ctx);
	return __get_reqs_available(ctx);
}

} /* extern "C" */
