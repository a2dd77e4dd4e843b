/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Wound/wait mutexes: several mutexes taken in any order under one acquire
 * context without deadlock. Contexts are ordered by their stamp (a larger
 * stamp is younger). When two contexts conflict, the younger one backs off:
 * the lock call returns -EDEADLK, and the caller releases every mutex held
 * under the context and starts again with the same stamp.
 *
 * Wait-die (is_wait_die 1): a younger context that would wait for an older
 * one gets -EDEADLK at once. Wound-wait (0): an older context wounds the
 * younger holder, which gets -EDEADLK at its next contended wait.
 *
 * The user fills the context (task, stamp, is_wait_die, acquired 0,
 * wounded 0) before the first lock; stamps of concurrent contexts differ.
 */
#ifndef _NORVA_WW_MUTEX_H
#define _NORVA_WW_MUTEX_H

#include <norva/mutex.h>

struct ww_acquire_ctx {
	struct task_struct *task;
	unsigned long stamp;    /* age ticket: larger = younger (by signed difference) */
	unsigned int acquired;  /* wound/wait mutexes held under the context */
	unsigned short wounded; /* an older context asked this one to back off */
	unsigned short is_wait_die;
};

struct ww_mutex {
	struct mutex base;
	struct ww_acquire_ctx *ctx; /* the holder's context; none when free or held without */
};

#define __WW_MUTEX_INITIALIZER(name) { .base = __MUTEX_INITIALIZER((name).base), .ctx = NULL }
#define DEFINE_WW_MUTEX(name) struct ww_mutex name = __WW_MUTEX_INITIALIZER(name)

static inline void ww_mutex_init(struct ww_mutex *lock)
{
	__mutex_init(&lock->base, "ww_mutex", NULL);
	lock->ctx = NULL;
}

__BEGIN_DECLS
/*
 * 0 when taken; -EALREADY when lock is already held under ctx; -EDEADLK
 * when the caller must back off. With ctx none, mutex_lock. May sleep.
 */
int ww_mutex_lock(struct ww_mutex *lock, struct ww_acquire_ctx *ctx);
/* As ww_mutex_lock, and -EINTR when a signal arrived while waiting. */
int ww_mutex_lock_interruptible(struct ww_mutex *lock, struct ww_acquire_ctx *ctx);
/* Releases lock and takes it off its context's count. */
void ww_mutex_unlock(struct ww_mutex *lock);
__END_DECLS

#endif
