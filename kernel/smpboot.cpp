// SPDX-License-Identifier: GPL-2.0
/*
 * Per-CPU hotplug threads, the idle tasks CPUs are brought up with, and the
 * death-reporting word of CPUs going down.
 *
 * A registered service gets one thread per online CPU, created parked and
 * bound to its CPU, then unparked (unless the service parks its threads
 * itself). Every thread runs smpboot_thread_fn, which calls the service's
 * hooks: setup on the first run, thread_fn while thread_should_run says
 * there is work, park/unpark around parking, cleanup when stopped.
 */
#include <norva/atomic.h>
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/delay.h>
#include <norva/err.h>
#include <norva/init.h>
#include <norva/jiffies.h>
#include <norva/export.h>
#include <norva/kthread.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/slab.h>
#include <norva/smpboot.h>

/* ---- Idle tasks ---- */

static DEFINE_PER_CPU(struct task_struct *, idle_threads);

struct task_struct *idle_thread_get(unsigned int cpu)
{
	struct task_struct *tsk = per_cpu(idle_threads, cpu);

	if (!tsk)
		return (struct task_struct *)ERR_PTR(-ENOMEM);
	init_idle(tsk, (int)cpu);
	return tsk;
}

void __init idle_thread_set_boot_cpu(void)
{
	per_cpu(idle_threads, smp_processor_id()) = current;
}

/* An idle task for every other possible CPU; a CPU without one cannot start. */
void __init idle_threads_init(void)
{
	unsigned int cpu, boot_cpu = (unsigned int)smp_processor_id();

	for_each_possible_cpu(cpu) {
		struct task_struct *tsk;

		if (cpu == boot_cpu || per_cpu(idle_threads, cpu))
			continue;
		tsk = fork_idle((int)cpu);
		if (IS_ERR(tsk))
			pr_err("SMP: fork_idle() failed for CPU %u\n", cpu);
		else
			per_cpu(idle_threads, cpu) = tsk;
	}
}

/* ---- Per-CPU hotplug threads ---- */

static LIST_HEAD(hotplug_threads);
static DEFINE_MUTEX(smpboot_threads_lock);

enum {
	HP_THREAD_NONE = 0,
	HP_THREAD_ACTIVE,
	HP_THREAD_PARKED,
};

struct smpboot_thread_data {
	unsigned int cpu;
	unsigned int status;
	struct smp_hotplug_thread *ht;
};

static int smpboot_thread_fn(void *data)
{
	struct smpboot_thread_data *td = (struct smpboot_thread_data *)data;
	struct smp_hotplug_thread *ht = td->ht;

	for (;;) {
		set_current_state(TASK_INTERRUPTIBLE);
		preempt_disable();
		if (kthread_should_stop()) {
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			/* cleanup only runs when setup did. */
			if (ht->cleanup && td->status != HP_THREAD_NONE)
				ht->cleanup(td->cpu, cpu_online(td->cpu));
			kfree(td);
			return 0;
		}

		if (kthread_should_park()) {
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			if (ht->park && td->status == HP_THREAD_ACTIVE) {
				BUG_ON(td->cpu != (unsigned int)smp_processor_id());
				ht->park(td->cpu);
				td->status = HP_THREAD_PARKED;
			}
			kthread_parkme();
			/* Woken from the park: maybe to stop. */
			continue;
		}

		BUG_ON(td->cpu != (unsigned int)smp_processor_id());

		switch (td->status) {
		case HP_THREAD_NONE:
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			if (ht->setup)
				ht->setup(td->cpu);
			td->status = HP_THREAD_ACTIVE;
			continue;
		case HP_THREAD_PARKED:
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			if (ht->unpark)
				ht->unpark(td->cpu);
			td->status = HP_THREAD_ACTIVE;
			continue;
		}

		if (!ht->thread_should_run(td->cpu)) {
			preempt_enable_no_resched();
			schedule();
		} else {
			__set_current_state(TASK_RUNNING);
			preempt_enable();
			ht->thread_fn(td->cpu);
		}
	}
}

static int __smpboot_create_thread(struct smp_hotplug_thread *ht, unsigned int cpu)
{
	struct task_struct *tsk = *per_cpu_ptr(ht->store, cpu);
	struct smpboot_thread_data *td;

	if (tsk)
		return 0;

	td = (struct smpboot_thread_data *)kzalloc(sizeof(*td), GFP_KERNEL);
	if (!td)
		return -ENOMEM;
	td->cpu = cpu;
	td->ht = ht;

	tsk = kthread_create_on_cpu(smpboot_thread_fn, td, cpu, ht->thread_comm);
	if (IS_ERR(tsk)) {
		kfree(td);
		return (int)PTR_ERR(tsk);
	}
	/* Parked: it runs once its CPU is up. */
	kthread_set_per_cpu(tsk, (int)cpu);
	kthread_park(tsk);
	get_task_struct(tsk);
	*per_cpu_ptr(ht->store, cpu) = tsk;
	if (ht->create) {
		if (!wait_task_inactive(tsk, ST_PARKED))
			WARN_ON(1);
		else
			ht->create(cpu);
	}
	return 0;
}

int smpboot_create_threads(unsigned int cpu)
{
	struct smp_hotplug_thread *cur;
	int ret = 0;

	mutex_lock(&smpboot_threads_lock);
	list_for_each_entry(cur, &hotplug_threads, list) {
		ret = __smpboot_create_thread(cur, cpu);
		if (ret)
			break;
	}
	mutex_unlock(&smpboot_threads_lock);
	return ret;
}

static void smpboot_unpark_thread(struct smp_hotplug_thread *ht, unsigned int cpu)
{
	struct task_struct *tsk = *per_cpu_ptr(ht->store, cpu);

	if (!ht->selfparking)
		kthread_unpark(tsk);
}

int smpboot_unpark_threads(unsigned int cpu)
{
	struct smp_hotplug_thread *cur;

	mutex_lock(&smpboot_threads_lock);
	list_for_each_entry(cur, &hotplug_threads, list)
		smpboot_unpark_thread(cur, cpu);
	mutex_unlock(&smpboot_threads_lock);
	return 0;
}

static void smpboot_park_thread(struct smp_hotplug_thread *ht, unsigned int cpu)
{
	struct task_struct *tsk = *per_cpu_ptr(ht->store, cpu);

	if (tsk && !ht->selfparking)
		kthread_park(tsk);
}

int smpboot_park_threads(unsigned int cpu)
{
	struct smp_hotplug_thread *cur;

	mutex_lock(&smpboot_threads_lock);
	list_for_each_entry_reverse(cur, &hotplug_threads, list)
		smpboot_park_thread(cur, cpu);
	mutex_unlock(&smpboot_threads_lock);
	return 0;
}

static void smpboot_destroy_threads(struct smp_hotplug_thread *ht)
{
	unsigned int cpu;

	for_each_possible_cpu(cpu) {
		struct task_struct *tsk = *per_cpu_ptr(ht->store, cpu);

		if (tsk) {
			kthread_stop(tsk);
			put_task_struct(tsk);
			*per_cpu_ptr(ht->store, cpu) = NULL;
		}
	}
}

int smpboot_register_percpu_thread(struct smp_hotplug_thread *plug_thread)
{
	unsigned int cpu;
	int ret = 0;

	cpus_read_lock();
	mutex_lock(&smpboot_threads_lock);
	for_each_online_cpu(cpu) {
		ret = __smpboot_create_thread(plug_thread, cpu);
		if (ret) {
			smpboot_destroy_threads(plug_thread);
			goto out;
		}
		smpboot_unpark_thread(plug_thread, cpu);
	}
	list_add(&plug_thread->list, &hotplug_threads);
out:
	mutex_unlock(&smpboot_threads_lock);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(smpboot_register_percpu_thread);

void smpboot_unregister_percpu_thread(struct smp_hotplug_thread *plug_thread)
{
	cpus_read_lock();
	mutex_lock(&smpboot_threads_lock);
	list_del(&plug_thread->list);
	smpboot_destroy_threads(plug_thread);
	mutex_unlock(&smpboot_threads_lock);
	cpus_read_unlock();
}
EXPORT_SYMBOL_GPL(smpboot_unregister_percpu_thread);

/* ---- Death reporting ---- */

enum {
	CPU_ONLINE_STATE = 2,
	CPU_UP_PREPARE_STATE = 3,
	CPU_DEAD_STATE = 7,
	CPU_DEAD_FROZEN_STATE = 8, /* death reported after the survivor gave up */
	CPU_POST_DEAD_STATE = 9,   /* dead and acknowledged */
	CPU_BROKEN_STATE = 11,     /* the survivor gave up waiting */
};

static DEFINE_PER_CPU(atomic_t, cpu_hotplug_state) = ATOMIC_INIT(CPU_POST_DEAD_STATE);

int cpu_report_state(int cpu)
{
	return atomic_read(&per_cpu(cpu_hotplug_state, cpu));
}

int cpu_check_up_prepare(int cpu)
{
	switch (atomic_read(&per_cpu(cpu_hotplug_state, cpu))) {
	case CPU_POST_DEAD_STATE:
		atomic_set(&per_cpu(cpu_hotplug_state, cpu), CPU_UP_PREPARE_STATE);
		return 0;
	case CPU_DEAD_FROZEN_STATE:
		return -EBUSY;
	case CPU_BROKEN_STATE:
		return -EAGAIN;
	default:
		return -EIO;
	}
}

void cpu_set_state_online(int cpu)
{
	(void)atomic_xchg(&per_cpu(cpu_hotplug_state, cpu), CPU_ONLINE_STATE);
}

bool cpu_wait_death(unsigned int cpu, int seconds)
{
	int jf_left = seconds * HZ;
	int oldstate;
	bool ret = true;
	int sleep_jf = 1;

	_cond_resched();
	if (atomic_read(&per_cpu(cpu_hotplug_state, cpu)) == CPU_DEAD_STATE)
		goto update_state;
	udelay(5);

	while (atomic_read(&per_cpu(cpu_hotplug_state, cpu)) != CPU_DEAD_STATE) {
		schedule_timeout_uninterruptible(sleep_jf);
		jf_left -= sleep_jf;
		if (jf_left <= 0)
			break;
		sleep_jf = DIV_ROUND_UP(sleep_jf * 11, 10);
	}
update_state:
	oldstate = atomic_read(&per_cpu(cpu_hotplug_state, cpu));
	if (oldstate == CPU_DEAD_STATE) {
		smp_mb();
		atomic_set(&per_cpu(cpu_hotplug_state, cpu), CPU_POST_DEAD_STATE);
	} else {
		/* The outgoing CPU may report meanwhile: only one of the two wins. */
		while (atomic_cmpxchg(&per_cpu(cpu_hotplug_state, cpu), oldstate, CPU_BROKEN_STATE) !=
		       oldstate) {
			oldstate = atomic_read(&per_cpu(cpu_hotplug_state, cpu));
			if (oldstate == CPU_DEAD_STATE) {
				smp_mb();
				atomic_set(&per_cpu(cpu_hotplug_state, cpu), CPU_POST_DEAD_STATE);
				return true;
			}
		}
		ret = false;
	}
	return ret;
}

bool cpu_report_death(void)
{
	int oldstate, newstate;
	int cpu = smp_processor_id();

	do {
		oldstate = atomic_read(&per_cpu(cpu_hotplug_state, cpu));
		newstate = oldstate == CPU_BROKEN_STATE ? CPU_DEAD_FROZEN_STATE : CPU_DEAD_STATE;
	} while (atomic_cmpxchg(&per_cpu(cpu_hotplug_state, cpu), oldstate, newstate) != oldstate);
	return newstate == CPU_DEAD_STATE;
}
