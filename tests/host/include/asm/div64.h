/* SPDX-License-Identifier: GPL-2.0 */
/* Host double of the processor's 64-by-32 division: the compiler's division. */
#ifndef _ASM_ARM_DIV64_H
#define _ASM_ARM_DIV64_H

#include <norva/types.h>
#include <norva/printk.h>

static inline u32 __arch_div64_32(u64 *n, u32 base)
{
	if (base == 0) {
		pr_err("Division by zero in kernel.\n");
		*n = 0;
		return 0;
	}
	u64 q = *n / base;
	u32 r = (u32)(*n - q * base);
	*n = q;
	return r;
}

#endif
