/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The generic timer's CP15 registers: the counter frequency, the kernel
 * control register, the physical and virtual timers and the two counts.
 * Every count read follows an isb, every register write is followed by one.
 */
#ifndef _ASM_ARM_ARCH_TIMER_H
#define _ASM_ARM_ARCH_TIMER_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/barrier.h>

/* The register of a timer a driver accesses. */
enum arch_timer_reg {
	ARCH_TIMER_REG_CTRL,
	ARCH_TIMER_REG_TVAL,
};

/* Which register set: the physical or the virtual timer. */
#define ARCH_TIMER_PHYS_ACCESS 0
#define ARCH_TIMER_VIRT_ACCESS 1

static __always_inline void arch_timer_reg_write_cp15(int access, enum arch_timer_reg reg, u32 val)
{
	if (access == ARCH_TIMER_PHYS_ACCESS) {
		if (reg == ARCH_TIMER_REG_CTRL)
			__asm__ __volatile__("mcr p15, 0, %0, c14, c2, 1" : : "r"(val));
		else
			__asm__ __volatile__("mcr p15, 0, %0, c14, c2, 0" : : "r"(val));
	} else {
		if (reg == ARCH_TIMER_REG_CTRL)
			__asm__ __volatile__("mcr p15, 0, %0, c14, c3, 1" : : "r"(val));
		else
			__asm__ __volatile__("mcr p15, 0, %0, c14, c3, 0" : : "r"(val));
	}
	isb();
}

static __always_inline u32 arch_timer_reg_read_cp15(int access, enum arch_timer_reg reg)
{
	u32 val;

	if (access == ARCH_TIMER_PHYS_ACCESS) {
		if (reg == ARCH_TIMER_REG_CTRL)
			__asm__ __volatile__("mrc p15, 0, %0, c14, c2, 1" : "=r"(val));
		else
			__asm__ __volatile__("mrc p15, 0, %0, c14, c2, 0" : "=r"(val));
	} else {
		if (reg == ARCH_TIMER_REG_CTRL)
			__asm__ __volatile__("mrc p15, 0, %0, c14, c3, 1" : "=r"(val));
		else
			__asm__ __volatile__("mrc p15, 0, %0, c14, c3, 0" : "=r"(val));
	}
	return val;
}

/* A CP15 read of one 32-bit register, or of a 64-bit count after an isb. */
#define ARCH_TIMER_CP15_READ32(name, insn)                       \
	static inline u32 name(void)                             \
	{                                                        \
		u32 val;                                         \
		__asm__ __volatile__(insn : "=r"(val));          \
		return val;                                      \
	}
#define ARCH_TIMER_CP15_READ64(name, insn)                       \
	static inline u64 name(void)                             \
	{                                                        \
		u64 cval;                                        \
		isb();                                           \
		__asm__ __volatile__(insn : "=r"(cval));         \
		return cval;                                     \
	}

ARCH_TIMER_CP15_READ32(arch_timer_get_cntfrq, "mrc p15, 0, %0, c14, c0, 0")
ARCH_TIMER_CP15_READ32(arch_timer_get_cntkctl, "mrc p15, 0, %0, c14, c1, 0")
ARCH_TIMER_CP15_READ64(__arch_counter_get_cntpct, "mrrc p15, 0, %Q0, %R0, c14")
ARCH_TIMER_CP15_READ64(__arch_counter_get_cntvct, "mrrc p15, 1, %Q0, %R0, c14")

static inline void arch_timer_set_cntkctl(u32 cntkctl)
{
	__asm__ __volatile__("mcr p15, 0, %0, c14, c1, 0" : : "r"(cntkctl));
	isb();
}

#endif /* _ASM_ARM_ARCH_TIMER_H */
