// SPDX-License-Identifier: GPL-2.0
// What the message dispatch calls on its CPU, recorded for the tests.
#include <norva/completion.h>
#include <norva/cpumask.h>
#include <norva/interrupt.h>
#include <norva/percpu.h>
#include <norva/sched.h>
#include <asm/delay.h>

extern "C" {

DEFINE_PER_CPU(irq_cpustat_t, irq_stat);
unsigned long __per_cpu_offset[NR_CPUS];
enum system_states system_state = SYSTEM_RUNNING;
struct arm_delay_ops arm_delay_ops;
static int scheduler_ipis, completions, irq_depth, irq_work_runs, irq_work_depth;
static int call_function_runs, call_function_depth, broadcasts, backtraces;
static struct pt_regs *irq_regs;

void scheduler_ipi(void) { scheduler_ipis++; }
void complete(struct completion *x) { completions++; }
void irq_work_run(void)
{
	irq_work_runs++;
	irq_work_depth = irq_depth;
}
void generic_smp_call_function_single_interrupt(void)
{
	call_function_runs++;
	call_function_depth = irq_depth;
}
int tick_receive_broadcast(void) { return broadcasts++, 0; }
bool nmi_cpu_backtrace(struct pt_regs *regs) { return backtraces++, true; }
void nmi_trigger_cpumask_backtrace(const cpumask_t *mask, bool exclude_self,
				   void (*raise)(cpumask_t *mask))
{
}
void irq_enter(void) { irq_depth++; }
void irq_exit(void) { irq_depth--; }
void dump_stack(void) {}
struct pt_regs *set_irq_regs(struct pt_regs *regs)
{
	struct pt_regs *old = irq_regs;
	irq_regs = regs;
	return old;
}
struct task_struct *get_current(void) { return &init_task; }

unsigned int fixture_ipi_count(int cpu, int ipi) { return per_cpu(irq_stat, cpu).ipi_irqs[ipi]; }
int fixture_irq_work_runs(void) { return irq_work_runs; }
int fixture_irq_work_depth(void) { return irq_work_depth; }
int fixture_scheduler_ipis(void) { return scheduler_ipis; }
int fixture_call_function_runs(void) { return call_function_runs; }
int fixture_call_function_depth(void) { return call_function_depth; }
int fixture_broadcasts(void) { return broadcasts; }
int fixture_backtraces(void) { return backtraces; }
int fixture_completions(void) { return completions; }
int fixture_irq_depth(void) { return irq_depth; }
struct pt_regs *fixture_irq_regs(void) { return irq_regs; }

}
