/* SPDX-License-Identifier: GPL-2.0 */
/*
 * 64-by-32 division through the processor's __do_div64, whose register
 * convention is its own: dividend in r0 (low) and r1 (high), divisor in r4;
 * quotient in r2 (low) and r3 (high), remainder in r1; r0, ip, lr and the
 * flags are clobbered.
 */
#ifndef _ASM_ARM_DIV64_H
#define _ASM_ARM_DIV64_H

#include <norva/types.h>

/* Divides *n by base in place and returns the remainder (zeros for base 0). */
static inline u32 __arch_div64_32(u64 *n, u32 base)
{
	register u32 lo asm("r0") = (u32)*n;
	register u32 hi asm("r1") = (u32)(*n >> 32);
	register u32 d asm("r4") = base;
	register u32 qlo asm("r2");
	register u32 qhi asm("r3");

	asm volatile("bl __do_div64"
		     : "=r"(qlo), "=r"(qhi), "+r"(lo), "+r"(hi)
		     : "r"(d)
		     : "ip", "lr", "cc", "memory");
	*n = ((u64)qhi << 32) | qlo;
	return hi;
}

#endif
