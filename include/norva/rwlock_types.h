/* SPDX-License-Identifier: GPL-2.0 */
/* Reader-writer spin lock type: many readers or one writer. */
#ifndef _NORVA_RWLOCK_TYPES_H
#define _NORVA_RWLOCK_TYPES_H

#include <norva/compiler.h>
#include <asm/spinlock_types.h>

typedef struct __capability("rwlock") {
	arch_rwlock_t raw_lock;
} rwlock_t;

static_assert(sizeof(rwlock_t) == 4);

#define __RW_LOCK_UNLOCKED(lockname) { __ARCH_RW_LOCK_UNLOCKED }
#define DEFINE_RWLOCK(x) rwlock_t x = __RW_LOCK_UNLOCKED(x)

#endif
