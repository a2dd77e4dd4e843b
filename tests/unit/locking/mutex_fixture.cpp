// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side fixture of the mutex tests, beside the scheduler's fixture:
 * slot-numbered mutexes, wound/wait mutexes and acquire contexts, with
 * read-outs of the owner word and the wait list.
 */
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/sched.h>
#include <norva/ww_mutex.h>

extern "C" {

struct task_struct *fx_task(int slot);

static struct mutex mfx_mutexes[4];
static struct ww_mutex mfx_ww_mutexes[4];
static struct ww_acquire_ctx mfx_ctxs[4];

struct mutex *mfx_mutex(int i)
{
	mutex_init(&mfx_mutexes[i]);
	return &mfx_mutexes[i];
}

unsigned long mfx_owner(struct mutex *m)
{
	return (unsigned long)atomic_long_read(&m->owner);
}

int mfx_waiters(struct mutex *m)
{
	struct mutex_waiter *w;
	int n = 0;

	list_for_each_entry(w, &m->wait_list, list)
		n++;
	return n;
}

/* The owner-word value of slot's task (-1: the boot CPU's idle task). */
unsigned long mfx_task_word(int slot)
{
	return (unsigned long)(slot < 0 ? &init_task : fx_task(slot));
}

struct ww_mutex *mfx_ww(int i)
{
	ww_mutex_init(&mfx_ww_mutexes[i]);
	return &mfx_ww_mutexes[i];
}

struct mutex *mfx_ww_base(struct ww_mutex *w)
{
	return &w->base;
}

struct ww_acquire_ctx *mfx_ww_ctx_of(struct ww_mutex *w)
{
	return READ_ONCE(w->ctx);
}

/* Context i for slot's task with the given stamp and algorithm. */
struct ww_acquire_ctx *mfx_ctx(int i, int slot, unsigned long stamp, bool wait_die)
{
	struct ww_acquire_ctx *c = &mfx_ctxs[i];

	c->task = slot < 0 ? &init_task : fx_task(slot);
	c->stamp = stamp;
	c->acquired = 0;
	c->wounded = 0;
	c->is_wait_die = wait_die;
	return c;
}

unsigned int mfx_ctx_acquired(struct ww_acquire_ctx *c) { return c->acquired; }
unsigned int mfx_ctx_wounded(struct ww_acquire_ctx *c) { return READ_ONCE(c->wounded); }

} /* extern "C" */
