/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Completions: a counted event. complete() records one event and wakes one
 * waiter; complete_all() marks the completion done for good (done =
 * COMPLETION_DONE_ALL, never counted down) and wakes every waiter; a wait
 * sleeps until an event is there and consumes it.
 *
 *   DECLARE_COMPLETION(ready);
 *   waiter: wait_for_completion(&ready);     worker: complete(&ready);
 */
#ifndef _NORVA_COMPLETION_H
#define _NORVA_COMPLETION_H

#include <norva/wait.h>

#define COMPLETION_DONE_ALL 0xffffffffU

struct completion {
	unsigned int done;
	wait_queue_head_t wait;
};

#define COMPLETION_INITIALIZER(work) { 0, __WAIT_QUEUE_HEAD_INITIALIZER((work).wait) }
#define DECLARE_COMPLETION(work) struct completion work = COMPLETION_INITIALIZER(work)

static inline void __init_completion(struct completion *x)
{
	x->done = 0;
	init_waitqueue_head(&x->wait);
}
#define init_completion(x) __init_completion(x)

static inline void reinit_completion(struct completion *x)
{
	x->done = 0;
}

__BEGIN_DECLS
void wait_for_completion(struct completion *x);
void wait_for_completion_io(struct completion *x);
int wait_for_completion_interruptible(struct completion *x);
int wait_for_completion_killable(struct completion *x);
unsigned long wait_for_completion_timeout(struct completion *x, unsigned long timeout);
unsigned long wait_for_completion_io_timeout(struct completion *x, unsigned long timeout);
long wait_for_completion_interruptible_timeout(struct completion *x, unsigned long timeout);
long wait_for_completion_killable_timeout(struct completion *x, unsigned long timeout);
bool try_wait_for_completion(struct completion *x);
bool completion_done(struct completion *x);
void complete(struct completion *x);
void complete_all(struct completion *x);
__END_DECLS

#endif
