/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The ARM generic timer: the system counter as clocksource and scheduler
 * clock, per-CPU CP15 comparators (or one memory-mapped frame) as clock-
 * event devices, and the event stream that wakes CPUs waiting in WFE.
 */
#ifndef _CLOCKSOURCE_ARM_ARCH_TIMER_H
#define _CLOCKSOURCE_ARM_ARCH_TIMER_H

#include <norva/compiler.h>
#include <norva/timecounter.h>
#include <norva/types.h>

/* Timer control bits (CP15 and frame). */
#define ARCH_TIMER_CTRL_ENABLE (1 << 0)
#define ARCH_TIMER_CTRL_IT_MASK (1 << 1)
#define ARCH_TIMER_CTRL_IT_STAT (1 << 2)

/* CNTKCTL bits. */
#define ARCH_TIMER_USR_PCT_ACCESS_EN (1 << 0)
#define ARCH_TIMER_USR_VCT_ACCESS_EN (1 << 1)
#define ARCH_TIMER_VIRT_EVT_EN (1 << 2)
#define ARCH_TIMER_EVT_TRIGGER_SHIFT 4
#define ARCH_TIMER_EVT_TRIGGER_MASK (0xF << ARCH_TIMER_EVT_TRIGGER_SHIFT)
#define ARCH_TIMER_USR_VT_ACCESS_EN (1 << 8)
#define ARCH_TIMER_USR_PT_ACCESS_EN (1 << 9)

/* The event stream's target rate: one event per 100 us. */
#define ARCH_TIMER_EVT_STREAM_FREQ 10000

/* The order of the interrupts of a CP15 timer node. */
enum arch_timer_ppi_nr {
	ARCH_TIMER_PHYS_SECURE_PPI,
	ARCH_TIMER_PHYS_NONSECURE_PPI,
	ARCH_TIMER_VIRT_PPI,
	ARCH_TIMER_HYP_PPI,
	ARCH_TIMER_MAX_TIMER_PPI
};

/* The order of the interrupts of a frame node. */
enum arch_timer_spi_nr {
	ARCH_TIMER_PHYS_SPI,
	ARCH_TIMER_VIRT_SPI,
	ARCH_TIMER_MAX_TIMER_SPI
};

#define ARCH_TIMER_MEM_MAX_FRAMES 8

/* What the hypervisor needs: a timecounter on the counter and the virtual timer's interrupt. */
struct arch_timer_kvm_info {
	struct timecounter timecounter;
	int virtual_irq;
};

/*
 * The counter bit whose transitions give events closest to the wanted rate:
 * half the counter rate at most, rounded to the nearer power of two, 0..15.
 */
static constexpr int arch_timer_evtstrm_trigger(u32 rate)
{
	u32 div = rate / ARCH_TIMER_EVT_STREAM_FREQ / 2;
	int lsb = div ? 31 - __builtin_clz(div) : -1;

	if (lsb > 0 && (div & (1u << (lsb - 1))))
		lsb++;
	return lsb < 0 ? 0 : lsb > 15 ? 15 : lsb;
}

__BEGIN_DECLS
u32 arch_timer_get_rate(void);
extern u64 (*arch_timer_read_counter)(void);
struct arch_timer_kvm_info *arch_timer_get_kvm_info(void);
bool arch_timer_evtstrm_available(void);
unsigned long arch_timer_read_counter_long(void);
int arch_timer_arch_init(void);
__END_DECLS

#endif /* _CLOCKSOURCE_ARM_ARCH_TIMER_H */
