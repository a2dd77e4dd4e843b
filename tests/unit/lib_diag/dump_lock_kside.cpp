// SPDX-License-Identifier: GPL-2.0
// Kernel-side glue of the dump-lock tests: the stack printer the dump
// calls, which can dump again from inside (as a fault while dumping
// would) or hold the dump until the test lets it go; CPUs as host threads.
#include <norva/atomic.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/utsname.h>
#include <asm/irqflags.h>

extern "C" {

struct uts_namespace init_uts_ns = {
	.name = {
		.sysname = "Norva",
		.release = "1.0.0",
		.version = "#1 SMP Wed Dec 16 12:00:00 UTC 2026",
	},
};

struct task_struct *get_current(void)
{
	return &init_task;
}

int test_nest_once;
int test_hold;            /* 1: the next stack print waits until test_hold is 0 */
int test_holding;         /* set while a print waits */
int test_irqs_off_inside; /* interrupts were masked while the stack printed */

void show_stack(struct task_struct *tsk, unsigned long *sp)
{
	printk("stack on cpu %d\n", smp_processor_id());
	test_irqs_off_inside = (host_cpsr & PSR_I_BIT) != 0;
	if (test_nest_once) {
		test_nest_once = 0;
		dump_stack();
	}
	if (__atomic_load_n(&test_hold, __ATOMIC_ACQUIRE)) {
		__atomic_store_n(&test_holding, 1, __ATOMIC_RELEASE);
		while (__atomic_load_n(&test_hold, __ATOMIC_ACQUIRE))
			;
		__atomic_store_n(&test_holding, 0, __ATOMIC_RELEASE);
	}
}

void test_dump_as_cpu(int cpu)
{
	struct thread_info ti = {};

	ti.cpu = cpu;
	ti.task = &init_task;
	host_current_thread_info = &ti;
	dump_stack();
	host_current_thread_info = &init_thread_union.thread_info;
}

bool test_irqs_on(void)
{
	return !(host_cpsr & PSR_I_BIT);
}

} /* extern "C" */
