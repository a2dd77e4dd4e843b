/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The preemption count in the running thread's thread_info. The kernel is
 * not preemptible and spin locks do not count here: the count is non-zero
 * only inside hard-interrupt and softirq context and while bottom halves
 * are disabled. Bits 0-7 count preemption disables, 8-15 softirq activity
 * (0x100 while softirqs are served, 0x200 per bottom-half disable), 16-19
 * nested hard interrupts, bit 20 an NMI.
 */
#ifndef _NORVA_PREEMPT_H
#define _NORVA_PREEMPT_H

#include <norva/compiler.h>
#include <asm/thread_info.h>

#define PREEMPT_BITS 8
#define SOFTIRQ_BITS 8
#define HARDIRQ_BITS 4
#define NMI_BITS 1
#define PREEMPT_SHIFT 0
#define SOFTIRQ_SHIFT (PREEMPT_SHIFT + PREEMPT_BITS)
#define HARDIRQ_SHIFT (SOFTIRQ_SHIFT + SOFTIRQ_BITS)
#define NMI_SHIFT (HARDIRQ_SHIFT + HARDIRQ_BITS)
#define PREEMPT_OFFSET (1UL << PREEMPT_SHIFT)
#define SOFTIRQ_OFFSET (1UL << SOFTIRQ_SHIFT)
#define HARDIRQ_OFFSET (1UL << HARDIRQ_SHIFT)
#define NMI_OFFSET (1UL << NMI_SHIFT)
#define PREEMPT_MASK 0x000000ffUL
#define SOFTIRQ_MASK 0x0000ff00UL
#define HARDIRQ_MASK 0x000f0000UL
#define NMI_MASK 0x00100000UL
/* One bottom-half disable: twice the softirq unit, so serving stays odd. */
#define SOFTIRQ_DISABLE_OFFSET (2 * SOFTIRQ_OFFSET)
#define SOFTIRQ_LOCK_OFFSET SOFTIRQ_DISABLE_OFFSET

static __always_inline int preempt_count(void)
{
	return READ_ONCE(current_thread_info()->preempt_count);
}

static __always_inline volatile int *preempt_count_ptr(void)
{
	return &current_thread_info()->preempt_count;
}

static __always_inline void preempt_count_set(int pc)
{
	*preempt_count_ptr() = pc;
}

/* Plain read-modify-write: only this CPU's own code changes its count. */
static __always_inline void __preempt_count_add(int val)
{
	*preempt_count_ptr() += val;
}

static __always_inline void __preempt_count_sub(int val)
{
	*preempt_count_ptr() -= val;
}

#define preempt_count_add(val) __preempt_count_add(val)
#define preempt_count_sub(val) __preempt_count_sub(val)
#define preempt_count_inc() preempt_count_add(1)
#define preempt_count_dec() preempt_count_sub(1)

#define hardirq_count() ((unsigned long)preempt_count() & HARDIRQ_MASK)
#define softirq_count() ((unsigned long)preempt_count() & SOFTIRQ_MASK)
#define irq_count() ((unsigned long)preempt_count() & (HARDIRQ_MASK | SOFTIRQ_MASK | NMI_MASK))
#define in_irq() (hardirq_count() != 0)
#define in_softirq() (softirq_count() != 0)
#define in_interrupt() (irq_count() != 0)
#define in_serving_softirq() ((softirq_count() & SOFTIRQ_OFFSET) != 0)
#define in_nmi() (((unsigned long)preempt_count() & NMI_MASK) != 0)
#define in_task() (!(preempt_count() & (NMI_MASK | HARDIRQ_MASK | SOFTIRQ_OFFSET)))
/* Any non-zero count forbids sleeping. */
#define in_atomic() (preempt_count() != 0)

/*
 * Without kernel preemption, disabling it only has to keep the compiler
 * from moving memory accesses across the bracket.
 */
#define preempt_disable() barrier()
#define preempt_enable() barrier()
#define preempt_enable_no_resched() barrier()
#define sched_preempt_enable_no_resched() barrier()
#define preempt_disable_notrace() barrier()
#define preempt_enable_notrace() barrier()
#define preemptible() 0

#endif
