// SPDX-License-Identifier: GPL-2.0
/*
 * The CPU stopper and stop-machine (see <norva/stop_machine.h>).
 *
 * Each CPU's stopper thread takes works off its list first in, first out,
 * and runs each with the preemption count raised. Requests covering
 * several CPUs queue one work per CPU under stop_cpus_in_progress, which
 * two-CPU requests back off from, so every stopper sees multi-CPU works in
 * the same order and no two stoppers wait on each other.
 */
#include <norva/bug.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/kthread.h>
#include <norva/list.h>
#include <norva/mutex.h>
#include <norva/nmi.h>
#include <norva/percpu.h>
#include <norva/preempt.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/wake_q.h>
#include <norva/smpboot.h>
#include <norva/spinlock.h>
#include <norva/stop_machine.h>

struct cpu_stopper {
	struct task_struct *thread;
	raw_spinlock_t lock;
	bool enabled __guarded_by(lock);		/* works may be queued */
	struct list_head works __guarded_by(lock);	/* first in, first out */
	struct cpu_stop_work stop_work;			/* this CPU's part of a multi-CPU request */
};

static DEFINE_PER_CPU(struct cpu_stopper, cpu_stopper);
static bool stop_machine_initialized;

/* One multi-CPU request at a time; queueing of one is in progress. */
static DEFINE_MUTEX(stop_cpus_mutex);
static bool stop_cpus_in_progress;

enum multi_stop_state {
	MULTI_STOP_NONE,
	MULTI_STOP_PREPARE,
	MULTI_STOP_DISABLE_IRQ,
	MULTI_STOP_RUN,
	MULTI_STOP_EXIT,
};

struct multi_stop_data {
	cpu_stop_fn_t fn;
	void *data;
	unsigned int num_threads;		/* CPUs taking part */
	const struct cpumask *active_cpus;	/* where fn runs; NULL: the first online CPU */
	enum multi_stop_state state;
	atomic_t thread_ack;			/* CPUs yet to see the current state */
};

static void cpu_stop_init_done(struct cpu_stop_done *done, unsigned int nr_todo)
{
	atomic_set(&done->nr_todo, (int)nr_todo);
	done->ret = 0;
	init_completion(&done->completion);
}

static void cpu_stop_signal_done(struct cpu_stop_done *done)
{
	if (atomic_dec_and_test(&done->nr_todo))
		complete(&done->completion);
}

static void __cpu_stop_queue_work(struct cpu_stopper *stopper, struct cpu_stop_work *work,
				  struct wake_q_head *wakeq) __requires(stopper->lock)
{
	list_add_tail(&work->list, &stopper->works);
	wake_q_add(wakeq, stopper->thread);
}

/* Queues work on cpu; false (the work counted done) when the stopper is off. */
static bool cpu_stop_queue_work(unsigned int cpu, struct cpu_stop_work *work)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);
	DEFINE_WAKE_Q(wakeq);
	bool enabled;

	preempt_disable();
	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&stopper->lock);
		enabled = stopper->enabled;
		if (enabled)
			__cpu_stop_queue_work(stopper, work, &wakeq);
		else if (work->done)
			cpu_stop_signal_done(work->done);
	}
	wake_up_q(&wakeq);
	preempt_enable();
	return enabled;
}

static void set_state(struct multi_stop_data *msdata, enum multi_stop_state newstate)
{
	atomic_set(&msdata->thread_ack, (int)msdata->num_threads);
	smp_wmb();
	WRITE_ONCE(msdata->state, newstate);
}

/* The last CPU to see a state moves every CPU on to the next. */
static void ack_state(struct multi_stop_data *msdata)
{
	if (atomic_dec_and_test(&msdata->thread_ack))
		set_state(msdata, (enum multi_stop_state)(msdata->state + 1));
}

/* Run by every CPU taking part: the lock-step walk to MULTI_STOP_EXIT. */
static int multi_cpu_stop(void *data)
{
	struct multi_stop_data *msdata = (struct multi_stop_data *)data;
	enum multi_stop_state newstate, curstate = MULTI_STOP_NONE;
	unsigned int cpu = (unsigned int)smp_processor_id();
	unsigned long flags;
	bool is_active;
	int err = 0;

	/* Called directly from an inactive CPU, interrupts may be off already. */
	local_save_flags(flags);
	if (!msdata->active_cpus)
		is_active = cpu == cpumask_first(cpu_online_mask);
	else
		is_active = cpumask_test_cpu(cpu, msdata->active_cpus);

	do {
		cpu_relax();
		newstate = READ_ONCE(msdata->state);
		if (newstate != curstate) {
			curstate = newstate;
			switch (curstate) {
			case MULTI_STOP_DISABLE_IRQ:
				local_irq_disable();
				break;
			case MULTI_STOP_RUN:
				if (is_active)
					err = msdata->fn(msdata->data);
				break;
			default:
				break;
			}
			ack_state(msdata);
		} else if (curstate > MULTI_STOP_PREPARE) {
			/* Every CPU may spin here with interrupts off for long. */
			touch_softlockup_watchdog();
		}
	} while (curstate != MULTI_STOP_EXIT);

	local_irq_restore(flags);
	return err;
}

/* Queues both works, lower CPU first, backing off from a multi-CPU request. */
static int cpu_stop_queue_two_works(unsigned int cpu1, struct cpu_stop_work *work1,
				    unsigned int cpu2, struct cpu_stop_work *work2)
	__no_thread_safety_analysis /* two stopper locks in CPU order */
{
	struct cpu_stopper *stopper1 = &per_cpu(cpu_stopper, cpu1);
	struct cpu_stopper *stopper2 = &per_cpu(cpu_stopper, cpu2);
	DEFINE_WAKE_Q(wakeq);
	int err;

retry:
	preempt_disable();
	raw_spin_lock_irq(&stopper1->lock);
	raw_spin_lock(&stopper2->lock);
	err = -ENOENT;
	if (!stopper1->enabled || !stopper2->enabled)
		goto unlock;
	/* A multi-CPU request is queueing: its works must come first on both. */
	err = 0;
	if (unlikely(READ_ONCE(stop_cpus_in_progress)))
		err = -EDEADLK;
	else {
		__cpu_stop_queue_work(stopper1, work1, &wakeq);
		__cpu_stop_queue_work(stopper2, work2, &wakeq);
	}
unlock:
	raw_spin_unlock(&stopper2->lock);
	raw_spin_unlock_irq(&stopper1->lock);
	if (unlikely(err == -EDEADLK)) {
		preempt_enable();
		while (READ_ONCE(stop_cpus_in_progress))
			cpu_relax();
		goto retry;
	}
	wake_up_q(&wakeq);
	preempt_enable();
	return err;
}

/* Fills and queues this request's work on every CPU of cpumask, in order. */
static bool queue_stop_cpus_work(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg,
				 struct cpu_stop_done *done)
{
	struct cpu_stop_work *work;
	unsigned int cpu;
	bool queued = false;

	preempt_disable();
	WRITE_ONCE(stop_cpus_in_progress, true);
	for_each_cpu(cpu, cpumask) {
		work = &per_cpu(cpu_stopper, cpu).stop_work;
		work->fn = fn;
		work->arg = arg;
		work->done = done;
		if (cpu_stop_queue_work(cpu, work))
			queued = true;
	}
	WRITE_ONCE(stop_cpus_in_progress, false);
	preempt_enable();
	return queued;
}

static int __stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg)
	__requires(stop_cpus_mutex)
{
	struct cpu_stop_done done;

	cpu_stop_init_done(&done, cpumask_weight(cpumask));
	if (!queue_stop_cpus_work(cpumask, fn, arg, &done))
		return -ENOENT;
	wait_for_completion(&done.completion);
	return done.ret;
}

/* The CPUs of mask whose stoppers take works now. */
static void cpu_stop_enabled_mask(struct cpumask *out, const struct cpumask *mask)
{
	unsigned int cpu;

	cpumask_clear(out);
	for_each_cpu(cpu, mask) {
		struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);
		nv::guard<raw_spinlock_t, nv::irqsave> g(&stopper->lock);

		if (stopper->enabled)
			cpumask_set_cpu(cpu, out);
	}
}

extern "C" {

int stop_one_cpu(unsigned int cpu, cpu_stop_fn_t fn, void *arg)
{
	struct cpu_stop_done done;
	struct cpu_stop_work work = {.list = LIST_HEAD_INIT(work.list), .fn = fn, .arg = arg, .done = &done};

	cpu_stop_init_done(&done, 1);
	if (!cpu_stop_queue_work(cpu, &work))
		return -ENOENT;
	/* On the caller's own CPU the stopper runs right here. */
	_cond_resched();
	wait_for_completion(&done.completion);
	return done.ret;
}
EXPORT_SYMBOL_GPL(stop_one_cpu);

bool stop_one_cpu_nowait(unsigned int cpu, cpu_stop_fn_t fn, void *arg,
			 struct cpu_stop_work *work_buf)
{
	*work_buf = (struct cpu_stop_work){
		.list = LIST_HEAD_INIT(work_buf->list), .fn = fn, .arg = arg, .done = nullptr};
	return cpu_stop_queue_work(cpu, work_buf);
}
EXPORT_SYMBOL_GPL(stop_one_cpu_nowait);

int stop_two_cpus(unsigned int cpu1, unsigned int cpu2, cpu_stop_fn_t fn, void *arg)
{
	struct cpu_stop_done done;
	struct cpu_stop_work work1, work2;
	struct multi_stop_data msdata = {
		.fn = fn, .data = arg, .num_threads = 2, .active_cpus = cpumask_of(cpu1),
		.state = MULTI_STOP_NONE, .thread_ack = ATOMIC_INIT(0)};

	work1 = work2 = (struct cpu_stop_work){
		.list = LIST_HEAD_INIT(work1.list), .fn = multi_cpu_stop, .arg = &msdata, .done = &done};
	INIT_LIST_HEAD(&work2.list);
	cpu_stop_init_done(&done, 2);
	set_state(&msdata, MULTI_STOP_PREPARE);
	if (cpu1 > cpu2) {
		unsigned int t = cpu1;

		cpu1 = cpu2;
		cpu2 = t;
	}
	if (cpu_stop_queue_two_works(cpu1, &work1, cpu2, &work2))
		return -ENOENT;
	wait_for_completion(&done.completion);
	return done.ret;
}
EXPORT_SYMBOL_GPL(stop_two_cpus);

int stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg)
{
	nv::guard<struct mutex> g(&stop_cpus_mutex);
	return __stop_cpus(cpumask, fn, arg);
}
EXPORT_SYMBOL_GPL(stop_cpus);

int try_stop_cpus(const struct cpumask *cpumask, cpu_stop_fn_t fn, void *arg)
{
	int ret;

	if (!mutex_trylock(&stop_cpus_mutex))
		return -EAGAIN;
	ret = __stop_cpus(cpumask, fn, arg);
	mutex_unlock(&stop_cpus_mutex);
	return ret;
}
EXPORT_SYMBOL_GPL(try_stop_cpus);

int stop_machine_cpuslocked(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	struct multi_stop_data msdata = {
		.fn = fn, .data = data, .num_threads = num_online_cpus(), .active_cpus = cpus,
		.state = MULTI_STOP_NONE, .thread_ack = ATOMIC_INIT(0)};
	struct cpumask stopping;

	if (!READ_ONCE(stop_machine_initialized)) {
		/* Before the stoppers exist only the boot CPU should run. */
		unsigned long flags;
		int ret;

		WARN_ON_ONCE(msdata.num_threads != 1);
		local_irq_save(flags);
		ret = fn(data);
		local_irq_restore(flags);
		return ret;
	}

	nv::guard<struct mutex> g(&stop_cpus_mutex);
	/*
	 * Every CPU that takes part must acknowledge each state, so count only
	 * those whose stopper runs: an online CPU whose stopper was never
	 * unparked would hold the others forever.
	 */
	cpu_stop_enabled_mask(&stopping, cpu_online_mask);
	msdata.num_threads = cpumask_weight(&stopping);
	WARN_ONCE(msdata.num_threads != num_online_cpus(),
		  "stop_machine: %u of %u online CPUs have a running stopper\n",
		  msdata.num_threads, num_online_cpus());
	set_state(&msdata, MULTI_STOP_PREPARE);
	return __stop_cpus(&stopping, multi_cpu_stop, &msdata);
}

int stop_machine(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
{
	int ret;

	cpus_read_lock();
	ret = stop_machine_cpuslocked(fn, data, cpus);
	cpus_read_unlock();
	return ret;
}
EXPORT_SYMBOL_GPL(stop_machine);

int stop_machine_from_inactive_cpu(cpu_stop_fn_t fn, void *data, const struct cpumask *cpus)
	__no_thread_safety_analysis /* the mutex is taken by spinning on its try-lock */
{
	struct multi_stop_data msdata = {
		.fn = fn, .data = data, .num_threads = 0, .active_cpus = cpus,
		.state = MULTI_STOP_NONE, .thread_ack = ATOMIC_INIT(0)};
	struct cpu_stop_done done;
	struct cpumask stopping;
	int ret;

	BUG_ON(cpu_active((unsigned int)raw_smp_processor_id()));
	while (!mutex_trylock(&stop_cpus_mutex))
		cpu_relax();

	cpu_stop_enabled_mask(&stopping, cpu_active_mask);
	msdata.num_threads = cpumask_weight(&stopping) + 1;
	set_state(&msdata, MULTI_STOP_PREPARE);
	cpu_stop_init_done(&done, cpumask_weight(&stopping));
	queue_stop_cpus_work(&stopping, multi_cpu_stop, &msdata, &done);
	ret = multi_cpu_stop(&msdata);

	/* This CPU cannot sleep: spin until the others are done. */
	while (!completion_done(&done.completion))
		cpu_relax();
	mutex_unlock(&stop_cpus_mutex);
	return ret ?: done.ret;
}

void stop_machine_park(int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);

	/* The works queued before still run before the thread parks. */
	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&stopper->lock);
		stopper->enabled = false;
	}
	kthread_park(stopper->thread);
}

void stop_machine_unpark(int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);

	{
		nv::guard<raw_spinlock_t, nv::irqsave> g(&stopper->lock);
		stopper->enabled = true;
	}
	kthread_unpark(stopper->thread);
}

} /* extern "C" */

/* ------------------------------------------------------------------------
 * The stopper threads: "migration/%u" in the stop class, woken by queueing.
 * ---------------------------------------------------------------------- */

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

		/* The job may free its record once done is signalled: read it first. */
		cpu_stop_fn_t fn = work->fn;
		void *arg = work->arg;
		struct cpu_stop_done *done = work->done;
		int ret;

		preempt_count_inc();
		ret = fn(arg);
		if (done) {
			if (ret)
				done->ret = ret;
			cpu_stop_signal_done(done);
		}
		preempt_count_dec();
		WARN_ONCE(preempt_count(), "cpu_stop: %ps(%p) leaked preempt count\n", (void *)fn, arg);
	}
}

static void cpu_stop_create(unsigned int cpu)
{
	sched_set_stop_task((int)cpu, per_cpu(cpu_stopper, cpu).thread);
}

static void cpu_stop_park(unsigned int cpu)
{
	struct cpu_stopper *stopper = &per_cpu(cpu_stopper, cpu);
	nv::guard<raw_spinlock_t, nv::irqsave> g(&stopper->lock);

	WARN_ON(!list_empty(&stopper->works));
}

static struct smp_hotplug_thread cpu_stop_threads = {
	.store = &cpu_stopper.thread,
	.thread_should_run = cpu_stop_should_run,
	.thread_fn = cpu_stopper_thread,
	.create = cpu_stop_create,
	.park = cpu_stop_park,
	.selfparking = true,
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
	stop_machine_unpark((int)smp_processor_id());
	WRITE_ONCE(stop_machine_initialized, true);
	return 0;
}
early_initcall(cpu_stop_init);
