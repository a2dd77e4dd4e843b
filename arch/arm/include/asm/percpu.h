/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The running CPU's per-CPU offset lives in the privileged thread-ID
 * register TPIDRPRW, so a per-CPU access needs no CPU number.
 */
#ifndef _ASM_ARM_PERCPU_H
#define _ASM_ARM_PERCPU_H

#include <norva/compiler.h>

static inline void set_my_cpu_offset(unsigned long off)
{
	/* Earlier per-CPU accesses must not move past the switch. */
	__asm__ __volatile__("mcr p15, 0, %0, c13, c0, 4" : : "r"(off) : "memory");
}

static inline unsigned long __my_cpu_offset_read(void)
{
	unsigned long off;

	__asm__ __volatile__("mrc p15, 0, %0, c13, c0, 4" : "=r"(off));
	return off;
}

#define __my_cpu_offset __my_cpu_offset_read()

#endif /* _ASM_ARM_PERCPU_H */
