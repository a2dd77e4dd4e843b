// SPDX-License-Identifier: GPL-2.0
/*
 * The high-resolution scheduler tick: a per-queue hrtimer that ends the
 * running task's slice exactly, instead of at the next periodic tick. The
 * classes arm it only while the HRTICK switch is on, the queue's CPU is
 * active and its timer base runs in high-resolution mode. Another CPU's
 * queue is armed on that CPU, through an irq_work sent to it (the timer
 * is pinned to the queue's CPU).
 */
#include <norva/hrtimer.h>
#include <norva/irq_work.h>
#include <norva/sched.h>

#include "sched.h"

/* A shorter slice is not worth a timer interrupt. */
#define HRTICK_MIN_DELAY_NS 10000

namespace {

/* The timer's expiry, on the queue's CPU: the class sees a tick with queued set. */
enum hrtimer_restart hrtick(struct hrtimer *timer)
{
	struct rq *rq = container_of(timer, struct rq, hrtick_timer);

	WARN_ON_ONCE(cpu_of(rq) != smp_processor_id());
	{
		rq_guard g(rq);

		update_rq_clock(rq);
		rq->curr->sched_class->task_tick(rq, rq->curr, 1);
	}
	return HRTIMER_NORESTART;
}

void __hrtick_restart(struct rq *rq)
{
	hrtimer_start_expires(&rq->hrtick_timer, HRTIMER_MODE_ABS_PINNED);
}

/* The request of another CPU, run on the queue's own. */
void __hrtick_start(struct irq_work *work)
{
	struct rq *rq = container_of(work, struct rq, hrtick_csd);
	rq_guard g(rq);

	__hrtick_restart(rq);
	rq->hrtick_csd_pending = 0;
}

} /* namespace */

bool hrtick_enabled(struct rq *rq)
{
	if (!sched_feat(HRTICK))
		return false;
	if (!cpu_active(cpu_of(rq)))
		return false;
	return hrtimer_is_hres_active(&rq->hrtick_timer);
}

void hrtick_clear(struct rq *rq)
{
	if (hrtimer_active(&rq->hrtick_timer))
		hrtimer_cancel(&rq->hrtick_timer);
}

void hrtick_start(struct rq *rq, u64 delay)
{
	struct hrtimer *timer = &rq->hrtick_timer;
	s64 delta = delay < HRTICK_MIN_DELAY_NS ? HRTICK_MIN_DELAY_NS : (s64)delay;

	hrtimer_set_expires(timer, timer->base->get_time() + delta);
	if (rq == this_rq()) {
		__hrtick_restart(rq);
	} else if (!rq->hrtick_csd_pending) {
		irq_work_queue_on(&rq->hrtick_csd, cpu_of(rq));
		rq->hrtick_csd_pending = 1;
	}
}

/* With sched_init, which clears the pending flag. */
void hrtick_rq_init(struct rq *rq)
{
	init_irq_work(&rq->hrtick_csd, __hrtick_start);
	hrtimer_init(&rq->hrtick_timer, CLOCK_MONOTONIC, HRTIMER_MODE_REL);
	rq->hrtick_timer.function = hrtick;
}
