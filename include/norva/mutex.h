/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Sleeping locks. The owner word holds the owning task (0 when free). Until
 * the scheduler exists a contended lock cannot be waited for: that is a BUG.
 */
#ifndef _NORVA_MUTEX_H
#define _NORVA_MUTEX_H

#include <norva/compiler.h>
#include <norva/types.h>

struct mutex {
	atomic_long_t owner;
	struct list_head wait_list;
};

#define __MUTEX_INITIALIZER(name) \
	{ .owner = {0}, .wait_list = {&(name).wait_list, &(name).wait_list} }
#define DEFINE_MUTEX(name) struct mutex name = __MUTEX_INITIALIZER(name)

__BEGIN_DECLS
void mutex_init(struct mutex *lock);
void mutex_lock(struct mutex *lock);
int mutex_trylock(struct mutex *lock);
void mutex_unlock(struct mutex *lock);
bool mutex_is_locked(struct mutex *lock);
__END_DECLS

#endif
