/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The running CPU's per-CPU offset in a host build: a plain variable that a
 * test sets to pretend it runs on another CPU.
 */
#ifndef _ASM_ARM_PERCPU_H
#define _ASM_ARM_PERCPU_H

#include <norva/compiler.h>

__BEGIN_DECLS
extern unsigned long host_my_cpu_offset;
__END_DECLS

static inline void set_my_cpu_offset(unsigned long off)
{
	host_my_cpu_offset = off;
}

#define __my_cpu_offset (host_my_cpu_offset)

#endif /* _ASM_ARM_PERCPU_H */
