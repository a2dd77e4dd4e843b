/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Host test double: the generic timer's CP15 registers. Every access goes
 * to the register file of tests/host/doubles/arch_timer.cpp, which a test
 * presets and reads back (tests/host/cp15_timer.h).
 */
#ifndef _ASM_ARM_ARCH_TIMER_H
#define _ASM_ARM_ARCH_TIMER_H

#include <norva/compiler.h>
#include <norva/types.h>

enum arch_timer_reg {
	ARCH_TIMER_REG_CTRL,
	ARCH_TIMER_REG_TVAL,
};

#define ARCH_TIMER_PHYS_ACCESS 0
#define ARCH_TIMER_VIRT_ACCESS 1

/* Register numbers of the file; the same in tests/host/cp15_timer.h. */
#define HOST_CP15_CNTP_CTL 0
#define HOST_CP15_CNTP_TVAL 1
#define HOST_CP15_CNTV_CTL 2
#define HOST_CP15_CNTV_TVAL 3
#define HOST_CP15_CNTFRQ 4
#define HOST_CP15_CNTKCTL 5
#define HOST_CP15_CNTPCT 6
#define HOST_CP15_CNTVCT 7

__BEGIN_DECLS
u64 host_cp15_timer_read(unsigned int reg);
void host_cp15_timer_write(unsigned int reg, u64 val);
__END_DECLS

static __always_inline unsigned int host_cp15_timer_reg(int access, enum arch_timer_reg reg)
{
	return (access == ARCH_TIMER_PHYS_ACCESS ? HOST_CP15_CNTP_CTL : HOST_CP15_CNTV_CTL) +
	       (reg == ARCH_TIMER_REG_TVAL);
}

static __always_inline void arch_timer_reg_write_cp15(int access, enum arch_timer_reg reg, u32 val)
{
	host_cp15_timer_write(host_cp15_timer_reg(access, reg), val);
}

static __always_inline u32 arch_timer_reg_read_cp15(int access, enum arch_timer_reg reg)
{
	return (u32)host_cp15_timer_read(host_cp15_timer_reg(access, reg));
}

static inline u32 arch_timer_get_cntfrq(void) { return (u32)host_cp15_timer_read(HOST_CP15_CNTFRQ); }
static inline u32 arch_timer_get_cntkctl(void) { return (u32)host_cp15_timer_read(HOST_CP15_CNTKCTL); }
static inline u64 __arch_counter_get_cntpct(void) { return host_cp15_timer_read(HOST_CP15_CNTPCT); }
static inline u64 __arch_counter_get_cntvct(void) { return host_cp15_timer_read(HOST_CP15_CNTVCT); }
static inline void arch_timer_set_cntkctl(u32 cntkctl) { host_cp15_timer_write(HOST_CP15_CNTKCTL, cntkctl); }

#endif /* _ASM_ARM_ARCH_TIMER_H */
