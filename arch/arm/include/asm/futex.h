/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Atomic operations on a user futex word, by exclusive load and store.
 * A fault at either access resumes at a fix-up that returns -EFAULT; the
 * callers have checked the address against the user limit and disabled
 * page faults, so a fault never sleeps here.
 */
#ifndef _ASM_ARM_FUTEX_H
#define _ASM_ARM_FUTEX_H

#include <norva/compiler.h>
#include <norva/errno.h>
#include <norva/types.h>
#include <asm/barrier.h>

/* The fix-up of labels 1 and 2: ret = err, resume at 3. */
#define __futex_atomic_ex_table(err_reg)                  \
	"3:\n"                                                \
	"	.pushsection __ex_table,\"a\"\n"                  \
	"	.align	3\n"                                      \
	"	.long	1b, 4f, 2b, 4f\n"                         \
	"	.popsection\n"                                    \
	"	.pushsection .fixup,\"ax\"\n"                     \
	"	.align	2\n"                                      \
	"4:	mov	%0, " err_reg "\n"                            \
	"	b	3b\n"                                         \
	"	.popsection"

/*
 * *uval = the word found; the word becomes newval if it was oldval.
 * 0, or -EFAULT on a fault.
 */
static inline int futex_atomic_cmpxchg_inatomic(u32 *uval, u32 __user *uaddr, u32 oldval,
						u32 newval)
{
	int ret = 0;
	u32 val;

	smp_mb();
	__asm__ __volatile__("1:	ldrex	%1, [%4]\n"
			     "	teq	%1, %2\n"
			     "	bne	3f\n"
			     "2:	strex	%0, %3, [%4]\n"
			     "	teq	%0, #0\n"
			     "	bne	1b\n"
			     __futex_atomic_ex_table("%5")
			     : "+&r"(ret), "=&r"(val)
			     : "r"(oldval), "r"(newval), "r"(uaddr), "Ir"(-EFAULT)
			     : "cc", "memory");
	smp_mb();
	*uval = val;
	return ret;
}

#define __futex_atomic_op(insn, ret, oldval, tmp, uaddr, oparg)             \
	__asm__ __volatile__("1:	ldrex	%1, [%3]\n"                              \
			     "	" insn "\n"                                     \
			     "2:	strex	%2, %0, [%3]\n"                               \
			     "	teq	%2, #0\n"                                      \
			     "	bne	1b\n"                                          \
			     "	mov	%0, #0\n"                                      \
			     __futex_atomic_ex_table("%5")                       \
			     : "=&r"(ret), "=&r"(oldval), "=&r"(tmp)              \
			     : "r"(uaddr), "r"(oparg), "Ir"(-EFAULT)             \
			     : "cc", "memory")

/*
 * Applies op (0 set, 1 add, 2 or, 3 and-not, 4 xor) with oparg to the
 * word; *oval = the old value. 0, -EFAULT, or -ENOSYS for another op.
 */
static inline int arch_futex_atomic_op_inuser(int op, int oparg, int *oval, u32 __user *uaddr)
{
	int oldval = 0, ret, tmp;

	smp_mb();
	switch (op) {
	case 0:
		__futex_atomic_op("mov	%0, %4", ret, oldval, tmp, uaddr, oparg);
		break;
	case 1:
		__futex_atomic_op("add	%0, %1, %4", ret, oldval, tmp, uaddr, oparg);
		break;
	case 2:
		__futex_atomic_op("orr	%0, %1, %4", ret, oldval, tmp, uaddr, oparg);
		break;
	case 3:
		__futex_atomic_op("and	%0, %1, %4", ret, oldval, tmp, uaddr, ~oparg);
		break;
	case 4:
		__futex_atomic_op("eor	%0, %1, %4", ret, oldval, tmp, uaddr, oparg);
		break;
	default:
		ret = -ENOSYS;
	}
	smp_mb();
	if (!ret)
		*oval = oldval;
	return ret;
}

#endif
