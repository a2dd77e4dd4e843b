// SPDX-License-Identifier: GPL-2.0
/*
 * Cross-CPU function calls. Each CPU has a lock-free queue of requests; a
 * requester pushes one and sends the call-function interrupt only when
 * the queue was empty (a pending interrupt will find later ones too). The
 * target runs the queue from that interrupt and hands each request back by
 * clearing its flags: before the function for asynchronous requests, after
 * it for synchronous ones, so a waiting requester sees all its effects.
 */
#include <norva/bug.h>
#include <norva/cmdline.h>
#include <norva/cpu.h>
#include <norva/cpuhotplug.h>
#include <norva/cpumask.h>
#include <norva/completion.h>
#include <norva/debug_locks.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gfp.h>
#include <norva/init.h>
#include <norva/irq_work.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/smpboot.h>
#include <norva/smp.h>
#include <norva/workqueue.h>
#include <asm/barrier.h>
#include <asm/smp.h>

namespace {

struct call_function_data {
	call_single_data_t __percpu *csd;
	cpumask_t cpumask;     /* targets of the call in progress */
	cpumask_t cpumask_ipi; /* those whose queue was empty */
};

DEFINE_PER_CPU(struct call_function_data, cfd_data);
DEFINE_PER_CPU(struct llist_head, call_single_queue);
DEFINE_PER_CPU(call_single_data_t, csd_data);

void csd_lock_wait(call_single_data_t *csd)
{
	while (READ_ONCE(csd->flags) & CSD_FLAG_LOCK)
		cpu_relax();
	smp_mb();
}

void csd_lock(call_single_data_t *csd)
{
	csd_lock_wait(csd);
	csd->flags |= CSD_FLAG_LOCK;
	/* The lock is visible before func and info are written. */
	smp_wmb();
}

void csd_unlock(call_single_data_t *csd)
{
	WARN_ON(!(csd->flags & CSD_FLAG_LOCK));
	smp_mb();
	WRITE_ONCE(csd->flags, 0U);
}

/* Queues csd (locked by the caller) on cpu, or runs it here for this CPU. */
int generic_exec_single(int cpu, call_single_data_t *csd, smp_call_func_t func, void *info)
{
	if (cpu == smp_processor_id()) {
		unsigned long flags;

		csd_unlock(csd);
		local_irq_save(flags);
		func(info);
		local_irq_restore(flags);
		return 0;
	}
	if ((unsigned int)cpu >= nr_cpu_ids || !cpu_online((unsigned int)cpu)) {
		csd_unlock(csd);
		return -ENXIO;
	}
	csd->func = func;
	csd->info = info;
	if (llist_add(&csd->llist, &per_cpu(call_single_queue, cpu)))
		arch_send_call_function_single_ipi(cpu);
	return 0;
}

/* A wait with interrupts off can deadlock against a CPU doing the same. */
bool irqs_off_call(void)
{
	return cpu_online((unsigned int)smp_processor_id()) && irqs_disabled() && !oops_in_progress;
}

void do_nothing(void *unused) {}

} /* namespace */

extern "C" {

unsigned int setup_max_cpus = NR_CPUS;

int smp_call_function_single(int cpu, smp_call_func_t func, void *info, int wait)
{
	call_single_data_t stack_csd = {.llist = {}, .func = nullptr, .info = nullptr,
					.flags = CSD_FLAG_LOCK | CSD_FLAG_SYNCHRONOUS};
	call_single_data_t *csd = &stack_csd;
	int err;

	preempt_disable();
	WARN_ON_ONCE(irqs_off_call());
	if (!wait) {
		csd = this_cpu_ptr(&csd_data);
		csd_lock(csd);
	}
	err = generic_exec_single(cpu, csd, func, info);
	if (wait)
		csd_lock_wait(csd);
	preempt_enable();
	return err;
}
EXPORT_SYMBOL(smp_call_function_single);

int smp_call_function_single_async(int cpu, call_single_data_t *csd)
{
	int err;

	preempt_disable();
	if (WARN_ON_ONCE(csd->flags & CSD_FLAG_LOCK))
		csd_lock_wait(csd);
	csd->flags = CSD_FLAG_LOCK;
	smp_wmb();
	err = generic_exec_single(cpu, csd, csd->func, csd->info);
	preempt_enable();
	return err;
}
EXPORT_SYMBOL_GPL(smp_call_function_single_async);

int smp_call_function_any(const struct cpumask *mask, smp_call_func_t func, void *info, int wait)
{
	unsigned int cpu;

	preempt_disable();
	cpu = (unsigned int)smp_processor_id();
	if (!cpumask_test_cpu(cpu, mask))
		cpu = cpumask_next_and(-1, mask, cpu_online_mask);
	preempt_enable();
	if (cpu >= nr_cpu_ids)
		return -ENXIO;
	return smp_call_function_single((int)cpu, func, info, wait);
}
EXPORT_SYMBOL_GPL(smp_call_function_any);

void smp_call_function_many(const struct cpumask *mask, smp_call_func_t func, void *info,
			    bool wait)
{
	unsigned int this_cpu = (unsigned int)smp_processor_id();
	struct call_function_data *cfd;
	unsigned int cpu, next_cpu;

	WARN_ON_ONCE(irqs_off_call() && !early_boot_irqs_disabled);

	cpu = cpumask_next_and(-1, mask, cpu_online_mask);
	if (cpu == this_cpu)
		cpu = cpumask_next_and((int)cpu, mask, cpu_online_mask);
	if (cpu >= nr_cpu_ids)
		return;
	next_cpu = cpumask_next_and((int)cpu, mask, cpu_online_mask);
	if (next_cpu == this_cpu)
		next_cpu = cpumask_next_and((int)next_cpu, mask, cpu_online_mask);
	if (next_cpu >= nr_cpu_ids) {
		smp_call_function_single((int)cpu, func, info, wait);
		return;
	}

	cfd = this_cpu_ptr(&cfd_data);
	cpumask_and(&cfd->cpumask, mask, cpu_online_mask);
	cpumask_clear_cpu(this_cpu, &cfd->cpumask);
	if (cpumask_empty(&cfd->cpumask))
		return;

	cpumask_clear(&cfd->cpumask_ipi);
	for_each_cpu(cpu, &cfd->cpumask) {
		call_single_data_t *csd = per_cpu_ptr(cfd->csd, cpu);

		csd_lock(csd);
		if (wait)
			csd->flags |= CSD_FLAG_SYNCHRONOUS;
		csd->func = func;
		csd->info = info;
		if (llist_add(&csd->llist, &per_cpu(call_single_queue, cpu)))
			cpumask_set_cpu(cpu, &cfd->cpumask_ipi);
	}
	arch_send_call_function_ipi_mask(&cfd->cpumask_ipi);

	if (wait) {
		for_each_cpu(cpu, &cfd->cpumask)
			csd_lock_wait(per_cpu_ptr(cfd->csd, cpu));
	}
}
EXPORT_SYMBOL(smp_call_function_many);

int smp_call_function(smp_call_func_t func, void *info, int wait)
{
	preempt_disable();
	smp_call_function_many(cpu_online_mask, func, info, wait);
	preempt_enable();
	return 0;
}
EXPORT_SYMBOL(smp_call_function);

int on_each_cpu(smp_call_func_t func, void *info, int wait)
{
	unsigned long flags;

	preempt_disable();
	smp_call_function_many(cpu_online_mask, func, info, wait);
	local_irq_save(flags);
	func(info);
	local_irq_restore(flags);
	preempt_enable();
	return 0;
}
EXPORT_SYMBOL(on_each_cpu);

void on_each_cpu_mask(const struct cpumask *mask, smp_call_func_t func, void *info, bool wait)
{
	unsigned int cpu;

	preempt_disable();
	cpu = (unsigned int)smp_processor_id();
	smp_call_function_many(mask, func, info, wait);
	if (cpumask_test_cpu(cpu, mask)) {
		unsigned long flags;

		local_irq_save(flags);
		func(info);
		local_irq_restore(flags);
	}
	preempt_enable();
}
EXPORT_SYMBOL(on_each_cpu_mask);

void on_each_cpu_cond(smp_cond_func_t cond_func, smp_call_func_t func, void *info, bool wait,
		      unsigned int gfp_flags)
{
	cpumask_t mask = CPU_MASK_NONE;
	unsigned int cpu;

	if (gfp_flags & __GFP_DIRECT_RECLAIM)
		_cond_resched();
	preempt_disable();
	for_each_online_cpu(cpu) {
		if (cond_func((int)cpu, info))
			cpumask_set_cpu(cpu, &mask);
	}
	on_each_cpu_mask(&mask, func, info, wait);
	preempt_enable();
}
EXPORT_SYMBOL(on_each_cpu_cond);

void kick_all_cpus_sync(void)
{
	smp_mb();
	smp_call_function(do_nothing, nullptr, 1);
}
EXPORT_SYMBOL_GPL(kick_all_cpus_sync);

void wake_up_all_idle_cpus(void)
{
	unsigned int cpu;

	preempt_disable();
	for_each_online_cpu(cpu) {
		if (cpu != (unsigned int)smp_processor_id())
			wake_up_if_idle((int)cpu);
	}
	preempt_enable();
}
EXPORT_SYMBOL_GPL(wake_up_all_idle_cpus);

void flush_smp_call_function_queue(bool warn_cpu_offline)
{
	static bool warned;
	struct llist_node *entry;
	call_single_data_t *csd, *t;

	entry = llist_del_all(this_cpu_ptr(&call_single_queue));
	smp_mb();
	entry = llist_reverse_order(entry);

	if (unlikely(warn_cpu_offline && !cpu_online((unsigned int)smp_processor_id()) && !warned &&
		     entry)) {
		warned = true;
		WARN(1, "IPI on offline CPU %d\n", smp_processor_id());
		llist_for_each_entry(csd, entry, llist)
			pr_warn("smp: IPI callback %pS sent to offline CPU\n", (void *)csd->func);
	}

	llist_for_each_entry_safe(csd, t, entry, llist) {
		smp_call_func_t func = csd->func;
		void *info = csd->info;

		if (csd->flags & CSD_FLAG_SYNCHRONOUS) {
			func(info);
			csd_unlock(csd);
		} else {
			csd_unlock(csd);
			func(info);
		}
	}
	/* Work queued here from another CPU may have come with this interrupt. */
	irq_work_run();
}

void generic_smp_call_function_single_interrupt(void)
{
	flush_smp_call_function_queue(true);
}

int smpcfd_prepare_cpu(unsigned int cpu)
{
	struct call_function_data *cfd = &per_cpu(cfd_data, cpu);

	if (cfd->csd)
		return 0;
	cpumask_clear(&cfd->cpumask);
	cpumask_clear(&cfd->cpumask_ipi);
	cfd->csd = alloc_percpu(call_single_data_t);
	if (!cfd->csd)
		return -ENOMEM;
	return 0;
}

int smpcfd_dead_cpu(unsigned int cpu)
{
	struct call_function_data *cfd = &per_cpu(cfd_data, cpu);

	free_percpu(cfd->csd);
	cfd->csd = nullptr;
	return 0;
}

/* Requests that arrive while the CPU leaves still run, without a warning. */
int smpcfd_dying_cpu(unsigned int cpu)
{
	flush_smp_call_function_queue(false);
	return 0;
}

void __init call_function_init(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu)
		init_llist_head(&per_cpu(call_single_queue, cpu));
	(void)smpcfd_prepare_cpu((unsigned int)smp_processor_id());
}

/* ---- Running a function in a worker of a given CPU ---- */

struct smp_call_on_cpu_struct {
	struct work_struct work;
	struct completion done;
	int (*func)(void *);
	void *data;
	int ret;
	int cpu;
};

static void smp_call_on_cpu_callback(struct work_struct *work)
{
	struct smp_call_on_cpu_struct *sscs = container_of(work, struct smp_call_on_cpu_struct, work);

	sscs->ret = sscs->func(sscs->data);
	complete(&sscs->done);
}

int smp_call_on_cpu(unsigned int cpu, int (*func)(void *), void *par, bool phys)
{
	struct smp_call_on_cpu_struct sscs = {};

	INIT_WORK(&sscs.work, smp_call_on_cpu_callback);
	init_completion(&sscs.done);
	sscs.func = func;
	sscs.data = par;
	sscs.cpu = phys ? (int)cpu : -1;

	if (cpu >= nr_cpu_ids || !cpu_online(cpu))
		return -ENXIO;
	queue_work_on((int)cpu, system_wq, &sscs.work);
	wait_for_completion(&sscs.done);
	return sscs.ret;
}
EXPORT_SYMBOL_GPL(smp_call_on_cpu);

/* ---- Start-up ---- */

static int __init nosmp(char *str)
{
	setup_max_cpus = 0;
	arch_disable_smp_support();
	return 0;
}
early_param("nosmp", nosmp);

static int __init maxcpus(char *str)
{
	int n = 0;

	get_option(&str, &n);
	setup_max_cpus = (unsigned int)n;
	if (setup_max_cpus == 0)
		arch_disable_smp_support();
	return 0;
}
early_param("maxcpus", maxcpus);

static int __init nrcpus(char *str)
{
	int nr_cpus = 0;

	get_option(&str, &nr_cpus);
	if (nr_cpus > 0 && (unsigned int)nr_cpus < nr_cpu_ids)
		nr_cpu_ids = (unsigned int)nr_cpus;
	return 0;
}
early_param("nr_cpus", nrcpus);

void __init smp_init(void)
{
	unsigned int cpu, num;

	idle_threads_init();
	cpuhp_threads_init();

	pr_info("smp: Bringing up secondary CPUs ...\n");
	for_each_present_cpu(cpu) {
		if (num_online_cpus() >= setup_max_cpus)
			break;
		if (!cpu_online(cpu))
			(void)cpu_up(cpu);
	}
	num = num_online_cpus();
	pr_info("smp: Brought up %d node%s, %d CPU%s\n", 1, "", num, num > 1 ? "s" : "");
	smp_cpus_done(setup_max_cpus);
}

} /* extern "C" */
