// SPDX-License-Identifier: GPL-2.0
/*
 * Stop-machine while the boot CPU is the only one running: with no other
 * CPU online nothing else can execute kernel code, so masking interrupts
 * on this CPU is all it takes to run the function alone.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/list.h>
#include <norva/percpu.h>
#include <norva/preempt.h>
#include <norva/sched.h>
#include <norva/smpboot.h>
#include <norva/spinlock.h>
#include <norva/stop_machine.h>

extern "C" int stop_machine_cpuslocked(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	unsigned long flags;
	int ret;

	/* Other CPUs would have to be parked by their stopper threads first. */
	if (WARN_ON_ONCE(num_online_cpus() > 1))
		return -ENOSYS;

	local_irq_save(flags);
	ret = fn(data);
	local_irq_restore(flags);
	return ret;
}

/* CPU hotplug cannot happen with one CPU, so there is no hotplug lock to take. */
extern "C" int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	return stop_machine_cpuslocked(fn, data, cpus);
}
EXPORT_SYMBOL_GPL(stop_machine);

/* ------------------------------------------------------------------------
 * Per-CPU stopper threads: each CPU's "migration/%u" runs queued jobs at
 * in the stop class, ahead of every other task, as soon as its CPU
 * schedules.
 * ---------------------------------------------------------------------- */

struct cpu_stopper {
	raw_spinlock_t lock;
	bool enabled __guarded_by(lock);
	struct list_head works __guarded_by(lock);
};

static DEFINE_PER_CPU(struct cpu_stopper, cpu_stopper);
static DEFINE_PER_CPU(struct task_struct *, cpu_stopper_task);

extern "C" bool stop_one_cpu_nowait(unsigned int cpu, cpu_stop_fn_t fn, void *arg,
				    struct cpu_stop_work *work_buf)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);
	unsigned long flags;
	bool enabled;

	*work_buf = (struct cpu_stop_work){.list = LIST_HEAD_INIT(work_buf->list), .fn = fn, .arg = arg};
	raw_spin_lock_irqsave(&stopper->lock, flags);
	enabled = stopper->enabled;
	if (enabled)
		list_add_tail(&work_buf->list, &stopper->works);
	raw_spin_unlock_irqrestore(&stopper->lock, flags);
	if (enabled)
		wake_up_process(per_cpu(cpu_stopper_task, cpu));
	return enabled;
}

static int cpu_stop_should_run(unsigned int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);
	nv::guard<raw_spinlock_t, nv::irqsave> g(&stopper->lock);
	return !list_empty(&stopper->works);
}

static void cpu_stopper_thread(unsigned int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);

	for (;;) {
		struct cpu_stop_work *work = nullptr;

		raw_spin_lock_irq(&stopper->lock);
		if (!list_empty(&stopper->works)) {
			work = list_first_entry(&stopper->works, struct cpu_stop_work, list);
			list_del_init(&work->list);
		}
		raw_spin_unlock_irq(&stopper->lock);
		if (!work)
			return;
		/* The job may free its record: read it first. */
		cpu_stop_fn_t fn = work->fn;
		void *arg = work->arg;
		preempt_disable();
		fn(arg);
		preempt_enable();
	}
}

static void cpu_stop_create(unsigned int cpu)
{
	sched_set_stop_task((int)cpu, per_cpu(cpu_stopper_task, cpu));
}

static void cpu_stop_set_enabled(unsigned int cpu, bool on)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);
	nv::guard<raw_spinlock_t, nv::irqsave> g(&stopper->lock);
	stopper->enabled = on;
}

static void cpu_stop_park(unsigned int cpu)
{
	cpu_stop_set_enabled(cpu, false);
}

static void cpu_stop_unpark(unsigned int cpu)
{
	cpu_stop_set_enabled(cpu, true);
}

static struct smp_hotplug_thread cpu_stop_threads = {
	.store = &cpu_stopper_task,
	.thread_should_run = cpu_stop_should_run,
	.thread_fn = cpu_stopper_thread,
	.create = cpu_stop_create,
	.setup = cpu_stop_unpark,
	.park = cpu_stop_park,
	.unpark = cpu_stop_unpark,
	.selfparking = false,
	.thread_comm = "migration/%u",
};

static int __init cpu_stop_init(void)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);

		raw_spin_lock_init(&stopper->lock);
		INIT_LIST_HEAD(&stopper->works);
	}
	BUG_ON(smpboot_register_percpu_thread(&cpu_stop_threads));
	return 0;
}
early_initcall(cpu_stop_init);
