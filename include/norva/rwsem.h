/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Reader-writer semaphores, for task context only. count is the number
 * of readers holding the semaphore, or -1 while a writer holds it.
 * Sleepers queue in arrival order; a release wakes the first waiter and,
 * when that is a reader, every reader queued behind it up to the next
 * writer. A queued writer keeps new readers out, so writers do not starve.
 */
#ifndef _NORVA_RWSEM_H
#define _NORVA_RWSEM_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>

struct lock_class_key;

struct __capability("rw_semaphore") rw_semaphore {
	raw_spinlock_t wait_lock; /* guards count and wait_list */
	long count;
	struct list_head wait_list;
};

#define __RWSEM_INITIALIZER(name)                                                 \
	{ .wait_lock = __RAW_SPIN_LOCK_UNLOCKED((name).wait_lock), .count = 0,        \
	  .wait_list = { &(name).wait_list, &(name).wait_list } }
#define DECLARE_RWSEM(name) struct rw_semaphore name = __RWSEM_INITIALIZER(name)

__BEGIN_DECLS
void __init_rwsem(struct rw_semaphore *sem, const char *name, struct lock_class_key *key);
void down_read(struct rw_semaphore *sem) __acquire_shared_cap(sem);
/* 1 when taken for reading without sleeping; 0 while a writer holds or waits for it. */
int down_read_trylock(struct rw_semaphore *sem) __try_acquire_shared_cap(1, sem);
void up_read(struct rw_semaphore *sem) __release_shared_cap(sem);
void down_write(struct rw_semaphore *sem) __acquire_cap(sem);
/* 0 when taken, -EINTR when a fatal signal arrived while waiting. */
int down_write_killable(struct rw_semaphore *sem) __try_acquire_cap(0, sem);
int down_write_trylock(struct rw_semaphore *sem) __try_acquire_cap(1, sem);
void up_write(struct rw_semaphore *sem) __release_cap(sem);
/* The writer becomes a reader without letting another writer in. */
void downgrade_write(struct rw_semaphore *sem) __release_cap(sem) __acquire_shared_cap(sem);
__END_DECLS

#define init_rwsem(sem) __init_rwsem((sem), #sem, NULL)

static inline int rwsem_is_locked(struct rw_semaphore *sem) { return READ_ONCE(sem->count) != 0; }

#endif /* _NORVA_RWSEM_H */
