/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARMv7 memory barriers. The SMP forms order accesses between CPUs of the
 * inner-shareable domain; the plain forms also order device accesses.
 */
#ifndef _ASM_ARM_BARRIER_H
#define _ASM_ARM_BARRIER_H

#include <norva/compiler.h>

#define isb(option) __asm__ __volatile__("isb " #option : : : "memory")
#define dsb(option) __asm__ __volatile__("dsb " #option : : : "memory")
#define dmb(option) __asm__ __volatile__("dmb " #option : : : "memory")

#define sev() __asm__ __volatile__("sev" : : : "memory")
#define wfe() __asm__ __volatile__("wfe" : : : "memory")
#define wfi() __asm__ __volatile__("wfi" : : : "memory")

__BEGIN_DECLS
/* The outer-cache sync and the SoC barrier that mandatory barriers end with. */
void arm_heavy_mb(void);
/* An optional SoC barrier hook, set by machine support; null by default. */
extern void (*soc_mb)(void);
__END_DECLS

#define __arm_heavy_mb(option...)                                      \
	do {                                                               \
		dsb(option);                                                   \
		arm_heavy_mb();                                                \
	} while (0)

#define mb() __arm_heavy_mb()
#define rmb() dsb()
#define wmb() __arm_heavy_mb(st)
#define dma_rmb() dmb(osh)
#define dma_wmb() dmb(oshst)

#define smp_mb() dmb(ish)
#define smp_rmb() smp_mb()
#define smp_wmb() dmb(ishst)

#define smp_mb__before_atomic() smp_mb()
#define smp_mb__after_atomic() smp_mb()

/* A full barrier, then a short run of no-ops: lets a contending CPU progress. */
#define cpu_relax()                                                    \
	do {                                                               \
		smp_mb();                                                      \
		__asm__ __volatile__("nop; nop; nop; nop; nop; nop; nop; nop; nop; nop"); \
	} while (0)

/* Release store and acquire load: the ordering half of a full barrier. */
#define smp_store_release(p, v)                                        \
	do {                                                               \
		smp_mb();                                                      \
		WRITE_ONCE(*(p), (v));                                         \
	} while (0)
#define smp_load_acquire(p)                                            \
	({                                                                 \
		__typeof__(*(p)) ___p1 = READ_ONCE(*(p));                      \
		smp_mb();                                                      \
		___p1;                                                         \
	})
#define smp_store_mb(var, value)                                       \
	do {                                                               \
		WRITE_ONCE(var, value);                                        \
		smp_mb();                                                      \
	} while (0)

#endif
