// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the irq_work tests: items whose callbacks record their
 * runs (and may queue themselves again), recorded raises and function-call
 * messages, the tick-stopped switch, and acting as another CPU.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/irq_work.h>
#include <norva/kernel.h>
#include <norva/percpu.h>
#include <norva/sched.h>
#include <asm/irqflags.h>

extern "C" {

bool host_irq_work_has_interrupt = true;
static int raises, call_ipis, call_ipi_cpu = -1;
static bool tick_is_stopped;

void arch_irq_work_raise(void) { raises++; }
void arch_send_call_function_single_ipi(int cpu)
{
	call_ipis++;
	call_ipi_cpu = cpu;
}
bool tick_nohz_tick_stopped(void) { return tick_is_stopped; }

static struct irq_work items[4];
static int runs[4], requeue_left[4], ran_on[4];
static unsigned long flags_in_callback[4];

static void work_func(struct irq_work *w)
{
	int i = (int)(w - items);

	runs[i]++;
	ran_on[i] = smp_processor_id();
	flags_in_callback[i] = w->flags;
	if (requeue_left[i] > 0) {
		requeue_left[i]--;
		irq_work_queue(w);
	}
}

/*
 * Another CPU's per-CPU copies: a zeroed area standing for the whole data
 * segment. The host linker merges the per-CPU section into the data among
 * everything else (spread wider under the address checker), so only the
 * segment's bounds are known to enclose every per-CPU variable.
 */
static char cpu1_area[16 << 20];
static DEFINE_PER_CPU(int, kw_anchor);
extern unsigned long __per_cpu_offset[NR_CPUS];
extern char __data_start[], _edata[];

void kw_run(void);
unsigned long kw_cpu1_offset(void);
void kw_run_as_cpu1(void);

void kw_reset(bool has_interrupt)
{
	/* Items a test left queued come off the lists before they are reinitialised. */
	kw_run();
	kw_run_as_cpu1();
	host_irq_work_has_interrupt = has_interrupt;
	raises = call_ipis = 0;
	call_ipi_cpu = -1;
	tick_is_stopped = false;
	for (int i = 0; i < 4; i++) {
		init_irq_work(&items[i], work_func);
		runs[i] = requeue_left[i] = 0;
		ran_on[i] = -1;
	}
	__per_cpu_offset[1] = kw_cpu1_offset();
}

/* CPU 1's per-CPU offset: its copy of the data segment is cpu1_area. */
unsigned long kw_cpu1_offset(void)
{
	BUG_ON((char *)&kw_anchor < __data_start || (char *)&kw_anchor >= _edata);
	BUG_ON((size_t)(_edata - __data_start) > sizeof(cpu1_area));
	return (unsigned long)cpu1_area - (unsigned long)__data_start;
}

void kw_set_lazy(int i) { items[i].flags |= IRQ_WORK_FLAG_LAZY; }
void kw_requeue_in_callback(int i, int times) { requeue_left[i] = times; }
bool kw_queue(int i) { return irq_work_queue(&items[i]); }
bool kw_queue_on(int i, int cpu) { return irq_work_queue_on(&items[i], cpu); }
unsigned long kw_flags(int i) { return items[i].flags; }
unsigned long kw_flags_in_callback(int i) { return flags_in_callback[i]; }
int kw_runs(int i) { return runs[i]; }
int kw_ran_on(int i) { return ran_on[i]; }
int kw_raises(void) { return raises; }
int kw_call_ipis(void) { return call_ipis; }
int kw_call_ipi_cpu(void) { return call_ipi_cpu; }
void kw_set_tick_stopped(bool on) { tick_is_stopped = on; }
bool kw_needs_cpu(void) { return irq_work_needs_cpu(); }
void kw_set_cpu_online(int cpu, bool on) { set_cpu_online(cpu, on); }

/* Runs fn with interrupts disabled, as the interrupt and the tick do. */
static void irqs_off(void (*fn)(void))
{
	unsigned long flags = arch_local_irq_save();
	fn();
	arch_local_irq_restore(flags);
}
void kw_run(void) { irqs_off(irq_work_run); }
void kw_tick(void) { irqs_off(irq_work_tick); }

/* The same on CPU 1: its CPU number and per-CPU offset while fn runs. */
void kw_run_as_cpu1(void)
{
	unsigned int cpu = current_thread_info()->cpu;
	unsigned long off = host_my_cpu_offset;

	current_thread_info()->cpu = 1;
	host_my_cpu_offset = __per_cpu_offset[1];
	irqs_off(irq_work_run);
	host_my_cpu_offset = off;
	current_thread_info()->cpu = cpu;
}

void kw_sync(int i) { irq_work_sync(&items[i]); }
/* Marks the item busy as a running callback on another CPU would. */
void kw_set_flags(int i, unsigned long f) { __atomic_store_n(&items[i].flags, f, __ATOMIC_SEQ_CST); }
}
