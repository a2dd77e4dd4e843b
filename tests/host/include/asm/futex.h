/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host test double: the atomic operations on a futex word, on the host's
 * atomics. The word is the test's own memory and never faults.
 */
#ifndef _HOST_ASM_FUTEX_H
#define _HOST_ASM_FUTEX_H

#include <norva/compiler.h>
#include <norva/errno.h>
#include <norva/types.h>

static inline int futex_atomic_cmpxchg_inatomic(u32 *uval, u32 __user *uaddr, u32 oldval,
						u32 newval)
{
	u32 expected = oldval;

	__atomic_compare_exchange_n((u32 *)uaddr, &expected, newval, false, __ATOMIC_SEQ_CST,
				    __ATOMIC_SEQ_CST);
	*uval = expected;
	return 0;
}

/* op 0 set, 1 add, 2 or, 3 and-not, 4 xor; -ENOSYS for another. */
static inline int arch_futex_atomic_op_inuser(int op, int oparg, int *oval, u32 __user *uaddr)
{
	u32 *p = (u32 *)uaddr, arg = (u32)oparg;

	switch (op) {
	case 0:
		*oval = (int)__atomic_exchange_n(p, arg, __ATOMIC_SEQ_CST);
		return 0;
	case 1:
		*oval = (int)__atomic_fetch_add(p, arg, __ATOMIC_SEQ_CST);
		return 0;
	case 2:
		*oval = (int)__atomic_fetch_or(p, arg, __ATOMIC_SEQ_CST);
		return 0;
	case 3:
		*oval = (int)__atomic_fetch_and(p, ~arg, __ATOMIC_SEQ_CST);
		return 0;
	case 4:
		*oval = (int)__atomic_fetch_xor(p, arg, __ATOMIC_SEQ_CST);
		return 0;
	default:
		return -ENOSYS;
	}
}

#endif
