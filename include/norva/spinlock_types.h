/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Spin lock types. raw_spinlock_t is the processor's ticket lock word;
 * spinlock_t wraps one. Both are capabilities for clang's thread-safety
 * analysis, so data can be declared __guarded_by(lock).
 */
#ifndef _NORVA_SPINLOCK_TYPES_H
#define _NORVA_SPINLOCK_TYPES_H

#include <norva/compiler.h>
#include <asm/spinlock_types.h>

typedef struct __capability("spinlock") raw_spinlock {
	arch_spinlock_t raw_lock;
} raw_spinlock_t;

typedef struct __capability("spinlock") spinlock {
	struct raw_spinlock rlock;
} spinlock_t;

static_assert(sizeof(raw_spinlock_t) == 4 && sizeof(spinlock_t) == 4);

#define __RAW_SPIN_LOCK_UNLOCKED(lockname) { __ARCH_SPIN_LOCK_UNLOCKED }
#define __SPIN_LOCK_UNLOCKED(lockname) { __RAW_SPIN_LOCK_UNLOCKED(lockname) }
#define DEFINE_RAW_SPINLOCK(x) raw_spinlock_t x = __RAW_SPIN_LOCK_UNLOCKED(x)
#define DEFINE_SPINLOCK(x) spinlock_t x = __SPIN_LOCK_UNLOCKED(x)

#endif
