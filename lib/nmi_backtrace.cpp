// SPDX-License-Identifier: GPL-2.0
/*
 * Triggered backtraces: the requesting CPU marks the CPUs that owe one,
 * raises the backtrace interrupt on them and waits; each CPU prints its
 * registers (or its stack) from the handler and clears its bit.
 */
#include <norva/bitops.h>
#include <norva/cpumask.h>
#include <norva/delay.h>
#include <norva/nmi.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <asm/barrier.h>
#include <asm/ptrace.h>
#include <asm/traps.h>

/* Provided by the scheduler's idle code once its text is marked, bound weakly until then. */
extern "C" bool cpu_in_idle(unsigned long pc) __weak;

namespace {

/* CPUs that still owe a backtrace. */
cpumask_t backtrace_mask;
/* Bit 0: a triggered backtrace is in progress. */
unsigned long backtrace_flag;

} /* namespace */

extern "C" void nmi_trigger_cpumask_backtrace(const cpumask_t *mask, bool exclude_self,
					      void (*raise)(cpumask_t *mask))
{
	int i, this_cpu;

	preempt_disable();
	this_cpu = smp_processor_id();

	if (test_and_set_bit(0, &backtrace_flag)) {
		/* Another trigger is running: its output will do. */
		preempt_enable();
		return;
	}

	cpumask_copy(&backtrace_mask, mask);
	if (exclude_self)
		cpumask_clear_cpu(this_cpu, &backtrace_mask);

	/* This CPU's own backtrace needs no interrupt. */
	if (cpumask_test_cpu(this_cpu, &backtrace_mask))
		nmi_cpu_backtrace(NULL);

	if (!cpumask_empty(&backtrace_mask)) {
		pr_info("Sending NMI from CPU %d to CPUs %*pbl:\n", this_cpu,
			cpumask_pr_args(&backtrace_mask));
		raise(&backtrace_mask);
	}

	/* Up to 10 seconds for the other CPUs. */
	for (i = 0; i < 10 * 1000; i++) {
		if (cpumask_empty(&backtrace_mask))
			break;
		udelay(1000);
		if (touch_softlockup_watchdog)
			touch_softlockup_watchdog();
	}

	/* printk has no per-CPU safe buffers to flush: messages go straight to the log. */
	clear_bit_unlock(0, &backtrace_flag);
	preempt_enable();
}

extern "C" bool nmi_cpu_backtrace(struct pt_regs *regs)
{
	int cpu = smp_processor_id();

	if (!cpumask_test_cpu(cpu, &backtrace_mask))
		return false;

	if (regs && cpu_in_idle && cpu_in_idle(instruction_pointer(regs))) {
		pr_warn("NMI backtrace for cpu %d skipped: idling at %pS\n", cpu,
			(void *)instruction_pointer(regs));
	} else {
		pr_warn("NMI backtrace for cpu %d\n", cpu);
		if (regs)
			show_regs(regs);
		else
			dump_stack();
	}
	cpumask_clear_cpu(cpu, &backtrace_mask);
	return true;
}
