/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Notifier blocks: a callback that a chain calls with an event and its
 * data. An atomic chain is called in any context, without sleeping;
 * writers serialise on its lock.
 */
#ifndef _NORVA_NOTIFIER_H
#define _NORVA_NOTIFIER_H

#include <norva/rwsem.h>

#include <norva/compiler.h>
#include <norva/mutex.h>
#include <norva/spinlock.h>
#include <norva/srcu.h>

#define NOTIFY_DONE 0x0000
#define NOTIFY_OK 0x0001
#define NOTIFY_STOP_MASK 0x8000
#define NOTIFY_BAD (NOTIFY_STOP_MASK | 0x0002)
#define NOTIFY_STOP (NOTIFY_OK | NOTIFY_STOP_MASK)

/* An error as a notifier result that stops the chain, and back. */
static inline int notifier_from_errno(int err)
{
	if (err)
		return NOTIFY_STOP_MASK | (NOTIFY_OK - err);
	return NOTIFY_OK;
}

static inline int notifier_to_errno(int ret)
{
	ret &= ~NOTIFY_STOP_MASK;
	return ret > NOTIFY_OK ? NOTIFY_OK - ret : 0;
}

struct notifier_block;
typedef int (*notifier_fn_t)(struct notifier_block *nb, unsigned long action, void *data);

struct notifier_block {
	notifier_fn_t notifier_call;
	struct notifier_block *next;
	int priority;
};

struct atomic_notifier_head {
	spinlock_t lock;
	struct notifier_block *head;
};

#define ATOMIC_NOTIFIER_INIT(name) { __SPIN_LOCK_UNLOCKED(name.lock), NULL }
#define ATOMIC_NOTIFIER_HEAD(name) struct atomic_notifier_head name = ATOMIC_NOTIFIER_INIT(name)

/* A chain whose callbacks run in process context and may sleep. */
struct blocking_notifier_head {
	struct rw_semaphore rwsem;
	struct notifier_block *head;
};

#define BLOCKING_INIT_NOTIFIER_HEAD(name)        \
	do {                                     \
		init_rwsem(&(name)->rwsem);      \
		(name)->head = NULL;             \
	} while (0)
#define BLOCKING_NOTIFIER_INIT(name) { __RWSEM_INITIALIZER((name).rwsem), NULL }
#define BLOCKING_NOTIFIER_HEAD(name) struct blocking_notifier_head name = BLOCKING_NOTIFIER_INIT(name)

/* A chain without locking: the caller serialises registration and calls. */
struct raw_notifier_head {
	struct notifier_block *head;
};

#define RAW_NOTIFIER_INIT(name) { NULL }
#define RAW_NOTIFIER_HEAD(name) struct raw_notifier_head name = RAW_NOTIFIER_INIT(name)

/* A chain walked under sleepable RCU: cheap calls, callbacks may sleep, removal waits. */
struct srcu_notifier_head {
	struct mutex mutex;
	struct srcu_struct srcu;
	struct notifier_block *head;
};

__BEGIN_DECLS
/*
 * The __ forms call at most nr_to_call blocks (-1: all) and count each
 * call in *nr_calls when nr_calls is given.
 */
int __atomic_notifier_call_chain(struct atomic_notifier_head *nh, unsigned long val, void *v,
				 int nr_to_call, int *nr_calls);
int __blocking_notifier_call_chain(struct blocking_notifier_head *nh, unsigned long val, void *v,
				   int nr_to_call, int *nr_calls);
int __raw_notifier_call_chain(struct raw_notifier_head *nh, unsigned long val, void *v,
			      int nr_to_call, int *nr_calls);
int __srcu_notifier_call_chain(struct srcu_notifier_head *nh, unsigned long val, void *v,
			       int nr_to_call, int *nr_calls);
/* Registers nb unless it is already on the chain; 0. */
int blocking_notifier_chain_cond_register(struct blocking_notifier_head *nh,
					  struct notifier_block *nb);
/* Initialises the mutex, the SRCU domain and an empty list. */
void srcu_init_notifier_head(struct srcu_notifier_head *nh);
int srcu_notifier_chain_register(struct srcu_notifier_head *nh, struct notifier_block *nb);
/* 0 or -ENOENT; waits for the chain's readers before returning. */
int srcu_notifier_chain_unregister(struct srcu_notifier_head *nh, struct notifier_block *nb);
int srcu_notifier_call_chain(struct srcu_notifier_head *nh, unsigned long val, void *v);
int raw_notifier_chain_register(struct raw_notifier_head *nh, struct notifier_block *nb);
int raw_notifier_chain_unregister(struct raw_notifier_head *nh, struct notifier_block *nb);
int raw_notifier_call_chain(struct raw_notifier_head *nh, unsigned long val, void *v);
int blocking_notifier_chain_register(struct blocking_notifier_head *nh, struct notifier_block *nb);
int blocking_notifier_chain_unregister(struct blocking_notifier_head *nh, struct notifier_block *nb);
int blocking_notifier_call_chain(struct blocking_notifier_head *nh, unsigned long val, void *v);
/* Adds nb in priority order, after blocks of the same priority; returns 0. */
int atomic_notifier_chain_register(struct atomic_notifier_head *nh, struct notifier_block *nb);
/*
 * Unlinks nb; returns 0, or -ENOENT when it is not on the chain. Waits for
 * an RCU grace period, so that no walk still uses nb when it returns.
 */
int atomic_notifier_chain_unregister(struct atomic_notifier_head *nh, struct notifier_block *nb);
/* Calls each block until one returns a value with NOTIFY_STOP_MASK; the last result. */
int atomic_notifier_call_chain(struct atomic_notifier_head *nh, unsigned long val, void *v);
/* The same for at most nr_to_call blocks (-1: all), counting those called in *nr_calls if given. */
int __atomic_notifier_call_chain(struct atomic_notifier_head *nh, unsigned long val, void *v,
				 int nr_to_call, int *nr_calls);
__END_DECLS

#endif
