// SPDX-License-Identifier: GPL-2.0
/*
 * Inter-processor interrupts: the root interrupt controller registers the
 * routine that raises a software-generated interrupt on a set of CPUs, the
 * senders below name the message, and handle_IPI dispatches a received one
 * on its CPU and counts it.
 */
#include <norva/completion.h>
#include <norva/cpumask.h>
#include <norva/delay.h>
#include <norva/export.h>
#include <norva/hardirq.h>
#include <norva/init.h>
#include <norva/interrupt.h>
#include <norva/irqflags.h>
#include <norva/irq_work.h>
#include <norva/percpu.h>
#include <norva/kernel.h>
#include <norva/nmi.h>
#include <norva/smp.h>
#include <norva/clockchips.h>
#include <norva/bug.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/time64.h>
#include <asm/barrier.h>
#include <asm/irq.h>
#include <norva/seq_file.h>
#include <asm/smp.h>
#include <asm/smp_plat.h>

namespace {

void (*__smp_cross_call)(const struct cpumask *, unsigned int);

/* The messages' texts in the interrupt list; the backtrace request is not listed. */
const char *const ipi_types[NR_IPI] = {
	"CPU wakeup interrupts",
	"Timer broadcast interrupts",
	"Rescheduling interrupts",
	"Function call interrupts",
	"CPU stop interrupts",
	"IRQ work interrupts",
	"completion interrupts",
};

struct completion *cpu_completion[NR_CPUS];
DEFINE_RAW_SPINLOCK(stop_lock);

/*
 * Sends through the root controller's routine. Before a controller has
 * registered one there is nobody to interrupt with it: the message is
 * dropped with a warning instead of calling through a null pointer.
 */
void smp_cross_call(const struct cpumask *target, unsigned int ipinr)
{
	void (*fn)(const struct cpumask *, unsigned int) = READ_ONCE(__smp_cross_call);

	if (WARN_ONCE(!fn, "IPI %u sent before an interrupt controller can send it\n", ipinr))
		return;
	fn(target, ipinr);
}

/* The backtrace request goes straight to the controller. */
void raise_nmi(cpumask_t *mask)
{
	void (*fn)(const struct cpumask *, unsigned int) = READ_ONCE(__smp_cross_call);

	if (fn)
		fn(mask, IPI_CPU_BACKTRACE);
}

/* The CPU leaves the system for good: masked, out of the online set, waiting. */
__noreturn void ipi_cpu_stop(unsigned int cpu)
{
	if (system_state <= SYSTEM_RUNNING) {
		raw_spin_lock(&stop_lock);
		pr_crit("CPU%u: stopping\n", cpu);
		dump_stack();
		raw_spin_unlock(&stop_lock);
	}

	set_cpu_online(cpu, false);
	local_fiq_disable();
	local_irq_disable();
	for (;;) {
		mb();
		wfe();
	}
}

void ipi_complete(unsigned int cpu)
{
	complete(cpu_completion[cpu]);
}

} /* namespace */

extern "C" {

void __init set_smp_cross_call(void (*fn)(const struct cpumask *, unsigned int))
{
	/* The first root controller keeps the job. */
	if (!__smp_cross_call)
		__smp_cross_call = fn;
}

void arch_send_call_function_ipi_mask(const struct cpumask *mask)
{
	smp_cross_call(mask, IPI_CALL_FUNC);
}

void arch_send_wakeup_ipi_mask(const struct cpumask *mask)
{
	smp_cross_call(mask, IPI_WAKEUP);
}

void arch_send_call_function_single_ipi(int cpu)
{
	smp_cross_call(cpumask_of(cpu), IPI_CALL_FUNC);
}

/* irq_work's self-interrupt; a uniprocessor has none and runs the work from its tick. */
void arch_irq_work_raise(void)
{
	if (is_smp())
		smp_cross_call(cpumask_of(smp_processor_id()), IPI_IRQ_WORK);
}

void smp_send_reschedule(int cpu)
{
	smp_cross_call(cpumask_of(cpu), IPI_RESCHEDULE);
}

void tick_broadcast(const struct cpumask *mask)
{
	smp_cross_call(mask, IPI_TIMER);
}

int register_ipi_completion(struct completion *completion, int cpu)
{
	cpu_completion[cpu] = completion;
	return IPI_COMPLETION;
}

/* One line per message of the interrupt list: "IPI<n>:" aligned to the number column. */
void show_ipi_list(struct seq_file *p, int prec)
{
	for (unsigned int i = 0; i < NR_IPI; i++) {
		unsigned int cpu;

		seq_printf(p, "%*s%u: ", prec - 1, "IPI", i);
		for_each_online_cpu(cpu)
			seq_printf(p, "%10u ", per_cpu(irq_stat, cpu).ipi_irqs[i]);
		seq_printf(p, " %s\n", ipi_types[i]);
	}
}

u64 smp_irq_stat_cpu(unsigned int cpu)
{
	u64 sum = 0;

	for (unsigned int i = 0; i < NR_IPI; i++)
		sum += per_cpu(irq_stat, cpu).ipi_irqs[i];
	return sum;
}

void arch_trigger_cpumask_backtrace(const cpumask_t *mask, bool exclude_self)
{
	nmi_trigger_cpumask_backtrace(mask, exclude_self, raise_nmi);
}

/* A received message, on its CPU. */
void handle_IPI(int ipinr, struct pt_regs *regs)
{
	unsigned int cpu = smp_processor_id();
	struct pt_regs *old_regs = set_irq_regs(regs);

	if ((unsigned int)ipinr < NR_IPI)
		per_cpu(irq_stat, cpu).ipi_irqs[ipinr]++;

	switch (ipinr) {
	case IPI_WAKEUP:
		break;
	case IPI_TIMER:
		irq_enter();
		tick_receive_broadcast();
		irq_exit();
		break;
	case IPI_RESCHEDULE:
		scheduler_ipi();
		break;
	case IPI_CALL_FUNC:
		irq_enter();
		generic_smp_call_function_single_interrupt();
		irq_exit();
		break;
	case IPI_IRQ_WORK:
		irq_enter();
		irq_work_run();
		irq_exit();
		break;
	case IPI_CPU_STOP:
		irq_enter();
		ipi_cpu_stop(cpu);
	case IPI_COMPLETION:
		irq_enter();
		ipi_complete(cpu);
		irq_exit();
		break;
	case IPI_CPU_BACKTRACE:
		irq_enter();
		nmi_cpu_backtrace(regs);
		irq_exit();
		break;
	default:
		pr_crit("CPU%u: Unknown IPI message 0x%x\n", cpu, ipinr);
		break;
	}
	set_irq_regs(old_regs);
}

void do_IPI(int ipinr, struct pt_regs *regs)
{
	handle_IPI(ipinr, regs);
}

void smp_send_stop(void)
{
	struct cpumask mask;

	cpumask_copy(&mask, cpu_online_mask);
	cpumask_clear_cpu(smp_processor_id(), &mask);
	if (!cpumask_empty(&mask))
		smp_cross_call(&mask, IPI_CPU_STOP);

	/* Wait up to a second for them to go. */
	for (unsigned long timeout = USEC_PER_SEC; num_online_cpus() > 1 && timeout; timeout--)
		udelay(1);

	if (num_online_cpus() > 1)
		pr_warn("SMP: failed to stop secondary CPUs\n");
}

__noreturn void panic_smp_self_stop(void)
{
	pr_debug("CPU %u will stop doing anything useful since another CPU has paniced\n",
		 smp_processor_id());
	set_cpu_online(smp_processor_id(), false);
	for (;;)
		mb();
}

/* The profiling timer's multiplier cannot be changed. */
int setup_profiling_timer(unsigned int multiplier)
{
	return -EINVAL;
}

} /* extern "C" */
