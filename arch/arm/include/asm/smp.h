/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The per-machine SMP hooks. Machine descriptors, device-tree enable methods
 * and PSCI supply instances; smp_set_ops copies the chosen one into smp_ops.
 * The chosen record starts and stops the secondary CPUs (smp.cpp).
 */
#ifndef _ASM_ARM_SMP_H
#define _ASM_ARM_SMP_H

#include <norva/compiler.h>
#include <norva/types.h>

struct task_struct;
struct cpumask;
struct completion;
struct pt_regs;

/* The inter-processor messages, by software-generated interrupt number. */
enum ipi_msg_type {
	IPI_WAKEUP,
	IPI_TIMER,
	IPI_RESCHEDULE,
	IPI_CALL_FUNC,
	IPI_CPU_STOP,
	IPI_IRQ_WORK,
	IPI_COMPLETION,
	/* Counted and listed: the messages above. */
	NR_IPI,
	IPI_CPU_BACKTRACE = NR_IPI,
};

struct smp_operations {
	void (*smp_init_cpus)(void);
	void (*smp_prepare_cpus)(unsigned int max_cpus);
	void (*smp_secondary_init)(unsigned int cpu);
	int (*smp_boot_secondary)(unsigned int cpu, struct task_struct *idle);
	int (*cpu_kill)(unsigned int cpu);
	void (*cpu_die)(unsigned int cpu);
	bool (*cpu_can_disable)(unsigned int cpu);
	int (*cpu_disable)(unsigned int cpu);
};

struct seq_file;

/* The hand-off to a starting CPU, read by head.S with the MMU off. */
struct secondary_data {
	u64 pgdir;                    /* physical address of the identity map */
	unsigned long swapper_pg_dir; /* page frame of swapper_pg_dir */
	void *stack;                  /* the idle task's initial stack pointer */
};

__BEGIN_DECLS
extern struct smp_operations smp_ops;
void smp_set_ops(const struct smp_operations *ops);
void smp_init_cpus(void);
/* Points the boot CPU at its per-CPU copy, once the per-CPU areas exist. */
void smp_prepare_boot_cpu(void);

/* Registers the root controller's sender of software-generated interrupts. */
void set_smp_cross_call(void (*fn)(const struct cpumask *, unsigned int));
void handle_IPI(int ipinr, struct pt_regs *regs);
void smp_send_reschedule(int cpu);
void arch_send_call_function_ipi_mask(const struct cpumask *mask);
void arch_send_call_function_single_ipi(int cpu);
void arch_send_wakeup_ipi_mask(const struct cpumask *mask);
void tick_broadcast(const struct cpumask *mask);
int register_ipi_completion(struct completion *completion, int cpu);
u64 smp_irq_stat_cpu(unsigned int cpu);
/* The inter-processor interrupt lines of /proc/interrupts. */
void show_ipi_list(struct seq_file *p, int prec);
/* Asks the CPUs of mask (less this one when exclude_self) to print their backtraces. */
void arch_trigger_cpumask_backtrace(const struct cpumask *mask, bool exclude_self);
void smp_send_stop(void);
/* Where a secondary CPU enters the kernel, at its physical address (head.S). */
void secondary_startup(void);
void panic_smp_self_stop(void);

extern struct secondary_data secondary_data;
void secondary_start_kernel(void);
/* Whether a CPU can be started, killed, taken offline (kexec, CPU devices). */
int platform_can_secondary_boot(void);
int platform_can_cpu_hotplug(void);
bool platform_can_hotplug_cpu(unsigned int cpu);
__END_DECLS

#endif
