/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The ticket lock word: the ticket being served in the low 16 bits, the next
 * ticket to hand out in the high 16 bits. Free when both halves are equal.
 */
#ifndef _ASM_ARM_SPINLOCK_TYPES_H
#define _ASM_ARM_SPINLOCK_TYPES_H

#include <norva/types.h>

#define TICKET_SHIFT 16

struct __raw_tickets {
	u16 owner;
	u16 next;
};

typedef struct {
	union {
		u32 slock;
		struct __raw_tickets tickets;
	};
} arch_spinlock_t;

static_assert(sizeof(arch_spinlock_t) == 4);

#define __ARCH_SPIN_LOCK_UNLOCKED { { 0 } }

/* Reader-writer lock word: reader count, or 0x80000000 for a writer. */
typedef struct {
	u32 lock;
} arch_rwlock_t;

#define __ARCH_RW_LOCK_UNLOCKED { 0 }

#endif
