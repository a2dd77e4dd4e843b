/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The holding pen of the ARM reference platforms: released secondary CPUs
 * spin in versatile_secondary_startup, caches off, until pen_release names
 * them; the booting CPU waits under boot_lock until they have left it.
 */
#ifndef _ARM_PLAT_VERSATILE_PLATSMP_H
#define _ARM_PLAT_VERSATILE_PLATSMP_H

#include <norva/compiler.h>

struct task_struct;

__BEGIN_DECLS
/* The hardware number that may leave the pen, or -1; cleaned to memory on every write. */
extern volatile int pen_release;
void write_pen_release(int val);
/* Where released CPUs enter, at its physical address, with the MMU and caches off. */
void versatile_secondary_startup(void);
void versatile_secondary_init(unsigned int cpu);
/* 0 once the CPU left the pen within a second, else -ENOSYS. */
int versatile_boot_secondary(unsigned int cpu, struct task_struct *idle);
__END_DECLS

#endif
