// SPDX-License-Identifier: GPL-2.0
/*
 * Collecting AIO events: io_getevents and io_pgetevents copy events from
 * the ring between head and tail to user memory, sleeping until at least
 * min_nr have arrived, the timeout passes or a signal comes.
 */
#include <norva/aio.h>
#include <norva/errno.h>
#include <norva/guard.h>
#include <norva/highmem.h>
#include <norva/hrtimer.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/time64.h>
#include <norva/timekeeping.h>
#include <norva/uaccess.h>
#include "aio_internal.h"

/* Moves up to nr events from the ring to user memory: the count, or -EFAULT. */
static long aio_read_events_ring(struct kioctx *ctx, struct io_event __user *event, long nr)
{
	unsigned head, tail;
	long ret = 0;

	nv::guard<struct mutex> g(&ctx->ring_lock);

	struct aio_ring *ring = (struct aio_ring *)kmap_atomic(ctx->ring_pages[0]);
	head = READ_ONCE(ring->head);
	tail = READ_ONCE(ring->tail);
	kunmap_atomic(ring);
	/* The events are read after the tail that covers them. */
	smp_rmb();

	pr_debug("h%u t%u m%u\n", head, tail, ctx->nr_events);
	if (head == tail)
		return 0;

	head %= ctx->nr_events;
	tail %= ctx->nr_events;

	while (ret < nr) {
		long avail = (long)((head <= tail ? tail : ctx->nr_events) - head);
		unsigned pos;

		if (head == tail)
			break;

		pos = head + AIO_EVENTS_OFFSET;
		struct page *page = ctx->ring_pages[pos / AIO_EVENTS_PER_PAGE];
		pos %= AIO_EVENTS_PER_PAGE;

		avail = min(avail, nr - ret);
		avail = min(avail, (long)(AIO_EVENTS_PER_PAGE - pos));

		struct io_event *ev = (struct io_event *)kmap(page);
		unsigned long copy_ret = copy_to_user(event + ret, ev + pos, sizeof(*ev) * (size_t)avail);
		kunmap(page);

		if (unlikely(copy_ret))
			return -EFAULT;

		ret += avail;
		head += (unsigned)avail;
		head %= ctx->nr_events;
	}

	ring = (struct aio_ring *)kmap_atomic(ctx->ring_pages[0]);
	ring->head = head;
	kunmap_atomic(ring);

	pr_debug("%li  h%u t%u\n", ret, head, tail);
	return ret;
}

/* One attempt: true when done (an error, or at least min_nr events in *i). */
static bool aio_read_events(struct kioctx *ctx, long min_nr, long nr, struct io_event __user *event,
			    long *i)
{
	long ret = aio_read_events_ring(ctx, event + *i, nr - *i);

	if (ret > 0)
		*i += ret;
	if (unlikely(atomic_read(&ctx->dead)))
		ret = -EINVAL;
	if (!*i)
		*i = ret;
	return ret < 0 || *i >= min_nr;
}

static long read_events(struct kioctx *ctx, long min_nr, long nr, struct io_event __user *event,
			ktime_t until)
{
	long ret = 0;

	if (until == 0) {
		aio_read_events(ctx, min_nr, nr, event, &ret);
		return ret;
	}

	ktime_t expires = until == KTIME_MAX ? KTIME_MAX : ktime_add_safe(ktime_get(), until);
	DEFINE_WAIT(wait);

	while (true) {
		prepare_to_wait(&ctx->wait, &wait, ST_SLEEP);
		if (aio_read_events(ctx, min_nr, nr, event, &ret))
			break;
		if (signal_pending(current))
			break;
		if (expires == KTIME_MAX) {
			schedule();
		} else if (!schedule_hrtimeout_range(&expires, current->timer_slack_ns,
						     HRTIMER_MODE_ABS)) {
			/* Timed out: one last look. */
			aio_read_events(ctx, min_nr, nr, event, &ret);
			break;
		}
	}
	finish_wait(&ctx->wait, &wait);
	return ret;
}

extern "C" long do_io_getevents(aio_context_t ctx_id, long min_nr, long nr,
				struct io_event __user *events, struct timespec64 *ts)
{
	ktime_t until = KTIME_MAX;
	long ret = -EINVAL;

	if (ts && ts->tv_sec < 9223372036LL)
		until = (ktime_t)timespec64_to_ns(ts);

	struct kioctx *ioctx = lookup_ioctx(ctx_id);
	if (likely(ioctx)) {
		if (likely(min_nr <= nr && min_nr >= 0))
			ret = read_events(ioctx, min_nr, nr, events, until);
		put_ioctx(ioctx);
	}
	return ret;
}

static int aio_get_timeout(struct timespec64 *ts, struct timespec __user *timeout)
{
	struct timespec t;

	if (copy_from_user(&t, timeout, sizeof(t)))
		return -EFAULT;
	ts->tv_sec = t.tv_sec;
	ts->tv_nsec = t.tv_nsec;
	return 0;
}

extern "C" {

long sys_io_getevents(aio_context_t ctx_id, long min_nr, long nr, struct io_event __user *events,
		      struct timespec __user *timeout)
{
	struct timespec64 ts;

	if (timeout && unlikely(aio_get_timeout(&ts, timeout)))
		return -EFAULT;

	long ret = do_io_getevents(ctx_id, min_nr, nr, events, timeout ? &ts : nullptr);
	if (!ret && signal_pending(current))
		ret = -EINTR;
	return ret;
}

/* The signal-mask argument of io_pgetevents. */
struct __aio_sigset {
	const sigset_t __user *sigmask;
	size_t sigsetsize;
};
static_assert(sizeof(struct __aio_sigset) == 8);

long sys_io_pgetevents(aio_context_t ctx_id, long min_nr, long nr, struct io_event __user *events,
		       struct timespec __user *timeout, const void __user *usig)
{
	struct __aio_sigset ksig = {nullptr, 0};
	struct timespec64 ts;

	if (timeout && unlikely(aio_get_timeout(&ts, timeout)))
		return -EFAULT;
	if (usig && copy_from_user(&ksig, usig, sizeof(ksig)))
		return -EFAULT;

	/*
	 * A temporary blocked set needs the signal code's mask service; the
	 * poll code's installer checks the set (-EINVAL, -EFAULT) and refuses
	 * it while that service is missing.
	 */
	if (ksig.sigmask) {
		int err = poll_install_sigmask(ksig.sigmask, ksig.sigsetsize);
		if (err)
			return err;
	}

	long ret = do_io_getevents(ctx_id, min_nr, nr, events, timeout ? &ts : nullptr);
	if (signal_pending(current) && !ret)
		ret = -ERESTARTNOHAND;
	return ret;
}

} /* extern "C" */
