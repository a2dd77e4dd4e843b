// SPDX-License-Identifier: GPL-2.0
/*
 * The CPU hotplug state machine. A CPU moves between CPUHP_OFFLINE and
 * CPUHP_ONLINE one numbered step at a time: prepare steps on the control
 * CPU, starting and dying steps on the CPU itself with interrupts off, and
 * online steps in the CPU's hotplug thread "cpuhp/N". A failing step rolls
 * the CPU back to where the walk began.
 */
#include <norva/bug.h>
#include <norva/cpu.h>
#include <norva/cpuhotplug.h>
#include <norva/cpumask.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/hrtimer.h>
#include <norva/init.h>
#include <norva/irqdesc.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/kthread.h>
#include <norva/mm_types.h>
#include <norva/nmi.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/rcutree.h>
#include <norva/sched.h>
#include <norva/sched/hotplug.h>
#include <norva/sched/mm.h>
#include <norva/smp.h>
#include <norva/smpboot.h>
#include <norva/stop_machine.h>
#include <norva/tick.h>
#include <norva/timer.h>
#include <asm/barrier.h>

#include "cpuhp_internal.h"

DEFINE_PER_CPU(struct cpuhp_cpu_state, cpuhp_state) = {
	.state = CPUHP_OFFLINE, .target = CPUHP_OFFLINE, .fail = CPUHP_INVALID,
	.thread = nullptr, .should_run = false, .rollback = false, .single = false,
	.bringup = false, .booted_once = false, .node = nullptr, .last = nullptr,
	.cb_state = CPUHP_OFFLINE, .result = 0, .done_up = {}, .done_down = {},
};

/* The current walk runs with tasks frozen (suspend and resume). */
bool cpuhp_tasks_frozen;

static int bringup_cpu(unsigned int cpu);
static int finish_cpu(unsigned int cpu);
static int takedown_cpu(unsigned int cpu);

namespace {

struct builtin_step {
	enum cpuhp_state nr;
	const char *name;
	int (*startup)(unsigned int cpu);
	int (*teardown)(unsigned int cpu);
	bool cant_stop;
};

/*
 * The steps every CPU walks. Interrupt controllers, timers and VFP install
 * their starting steps themselves (cpuhp_setup_state_nocalls).
 */
constexpr builtin_step builtin_steps[] = {
	{CPUHP_OFFLINE, "offline", nullptr, nullptr, false},
	{CPUHP_CREATE_THREADS, "threads:prepare", smpboot_create_threads, nullptr, true},
	{CPUHP_RANDOM_PREPARE, "random:prepare", random_prepare_cpu, nullptr, false},
	{CPUHP_HRTIMERS_PREPARE, "hrtimers:prepare", hrtimers_prepare_cpu, hrtimers_dead_cpu, false},
	{CPUHP_SMPCFD_PREPARE, "smpcfd:prepare", smpcfd_prepare_cpu, smpcfd_dead_cpu, false},
	{CPUHP_SLAB_PREPARE, "slab:prepare", nullptr, nullptr, false},
	{CPUHP_RCUTREE_PREP, "RCU/tree:prepare", rcutree_prepare_cpu, rcutree_dead_cpu, false},
	{CPUHP_TIMERS_PREPARE, "timers:prepare", timers_prepare_cpu, timers_dead_cpu, false},
	{CPUHP_BRINGUP_CPU, "cpu:bringup", bringup_cpu, finish_cpu, true},
	{CPUHP_AP_IDLE_DEAD, "idle:dead", nullptr, nullptr, false},
	{CPUHP_AP_OFFLINE, "ap:offline", nullptr, nullptr, true},
	{CPUHP_AP_SCHED_STARTING, "sched:starting", sched_cpu_starting, sched_cpu_dying, false},
	{CPUHP_AP_RCUTREE_DYING, "RCU/tree:dying", nullptr, rcutree_dying_cpu, false},
	{CPUHP_AP_SMPCFD_DYING, "smpcfd:dying", nullptr, smpcfd_dying_cpu, false},
	{CPUHP_AP_ONLINE, "ap:online", nullptr, nullptr, false},
	{CPUHP_TEARDOWN_CPU, "cpu:teardown", nullptr, takedown_cpu, true},
	{CPUHP_AP_SMPBOOT_THREADS, "smpboot/threads:online", smpboot_unpark_threads,
	 smpboot_park_threads, false},
	{CPUHP_AP_WATCHDOG_ONLINE, "lockup_detector:online", lockup_detector_online_cpu,
	 lockup_detector_offline_cpu, false},
	{CPUHP_AP_RANDOM_ONLINE, "random:online", random_online_cpu, nullptr, false},
	{CPUHP_AP_RCUTREE_ONLINE, "RCU/tree:online", rcutree_online_cpu, rcutree_offline_cpu, false},
	{CPUHP_AP_ACTIVE, "sched:active", sched_cpu_activate, sched_cpu_deactivate, false},
	{CPUHP_ONLINE, "online", nullptr, nullptr, false},
};

struct step_table {
	struct cpuhp_step s[CPUHP_ONLINE + 1];

	constexpr step_table() : s{}
	{
		for (const builtin_step &b : builtin_steps) {
			struct cpuhp_step &st = s[b.nr];

			st.name = b.name;
			st.startup.single = b.startup;
			st.teardown.single = b.teardown;
			st.cant_stop = b.cant_stop;
		}
	}
};

constinit step_table cpuhp_hp_states;

void wait_for_ap_thread(struct cpuhp_cpu_state *st, bool bringup)
{
	wait_for_completion(bringup ? &st->done_up : &st->done_down);
}

void complete_ap_thread(struct cpuhp_cpu_state *st, bool bringup)
{
	complete(bringup ? &st->done_up : &st->done_down);
}

enum cpuhp_state cpuhp_set_state(struct cpuhp_cpu_state *st, enum cpuhp_state target)
{
	enum cpuhp_state prev_state = st->state;

	st->rollback = false;
	st->last = nullptr;
	st->target = target;
	st->single = false;
	st->bringup = st->state < target;
	return prev_state;
}

void cpuhp_reset_state(struct cpuhp_cpu_state *st, enum cpuhp_state prev_state)
{
	st->rollback = true;
	/* Without a partly done multi-instance step, the failed step itself is not undone. */
	if (!st->last) {
		if (st->bringup)
			st->state = (enum cpuhp_state)(st->state - 1);
		else
			st->state = (enum cpuhp_state)(st->state + 1);
	}
	st->target = prev_state;
	st->bringup = !st->bringup;
}

void __cpuhp_kick_ap(struct cpuhp_cpu_state *st)
{
	if (!st->single && st->state == st->target)
		return;
	st->result = 0;
	/* The thread sees every field written above once it sees should_run. */
	smp_mb();
	st->should_run = true;
	wake_up_process(st->thread);
	wait_for_ap_thread(st, st->bringup);
}

int cpuhp_kick_ap(struct cpuhp_cpu_state *st, enum cpuhp_state target)
{
	enum cpuhp_state prev_state = cpuhp_set_state(st, target);
	int ret;

	__cpuhp_kick_ap(st);
	ret = st->result;
	if (ret) {
		cpuhp_reset_state(st, prev_state);
		__cpuhp_kick_ap(st);
	}
	return ret;
}

int cpuhp_kick_ap_work(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

	return cpuhp_kick_ap(st, st->target);
}

void undo_cpu_up(unsigned int cpu, struct cpuhp_cpu_state *st)
{
	/* Teardowns may move state on (takedown_cpu): it is re-read each time. */
	for (st->state = (enum cpuhp_state)(st->state - 1); st->state > st->target;
	     st->state = (enum cpuhp_state)(st->state - 1))
		(void)cpuhp_invoke_callback(cpu, st->state, false, nullptr, nullptr);
}

int cpuhp_up_callbacks(unsigned int cpu, struct cpuhp_cpu_state *st, enum cpuhp_state target)
{
	enum cpuhp_state prev_state = st->state;
	int ret = 0;

	while (st->state < target) {
		st->state = (enum cpuhp_state)(st->state + 1);
		ret = cpuhp_invoke_callback(cpu, st->state, true, nullptr, nullptr);
		if (ret) {
			st->target = prev_state;
			undo_cpu_up(cpu, st);
			break;
		}
	}
	return ret;
}

void undo_cpu_down(unsigned int cpu, struct cpuhp_cpu_state *st)
{
	for (st->state = (enum cpuhp_state)(st->state + 1); st->state < st->target;
	     st->state = (enum cpuhp_state)(st->state + 1))
		(void)cpuhp_invoke_callback(cpu, st->state, true, nullptr, nullptr);
}

int cpuhp_down_callbacks(unsigned int cpu, struct cpuhp_cpu_state *st, enum cpuhp_state target)
{
	enum cpuhp_state prev_state = st->state;
	int ret = 0;

	for (; st->state > target; st->state = (enum cpuhp_state)(st->state - 1)) {
		ret = cpuhp_invoke_callback(cpu, st->state, false, nullptr, nullptr);
		if (ret) {
			st->target = prev_state;
			if (st->state < prev_state)
				undo_cpu_down(cpu, st);
			break;
		}
	}
	return ret;
}

/* ---- The hotplug thread ---- */

int cpuhp_should_run(unsigned int cpu)
{
	return this_cpu_ptr(&cpuhp_state)->should_run;
}

void cpuhp_create(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

	init_completion(&st->done_up);
	init_completion(&st->done_down);
}

/* One step of a walk, or one single call, per run. */
void cpuhp_thread_fun(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);
	bool bringup = st->bringup;
	enum cpuhp_state state;

	if (WARN_ON_ONCE(!st->should_run))
		return;
	/* Pairs with the barrier of the kick. */
	smp_mb();

	if (st->single) {
		state = st->cb_state;
		st->should_run = false;
	} else if (bringup) {
		st->state = (enum cpuhp_state)(st->state + 1);
		state = st->state;
		st->should_run = st->state < st->target;
		WARN_ON_ONCE(st->state > st->target);
	} else {
		state = st->state;
		st->state = (enum cpuhp_state)(st->state - 1);
		st->should_run = st->state > st->target;
		WARN_ON_ONCE(st->state < st->target);
	}

	WARN_ON_ONCE(!cpuhp_is_ap_state(state));

	if (cpuhp_is_atomic_state(state)) {
		local_irq_disable();
		st->result = cpuhp_invoke_callback(cpu, state, bringup, st->node, &st->last);
		local_irq_enable();
		WARN_ON_ONCE(st->result);
	} else {
		st->result = cpuhp_invoke_callback(cpu, state, bringup, st->node, &st->last);
	}

	if (st->result) {
		/* A rollback must not fail. */
		WARN_ON_ONCE(st->rollback);
		st->should_run = false;
	}
	if (!st->should_run)
		complete_ap_thread(st, bringup);
}

struct smp_hotplug_thread cpuhp_threads = {
	.store = &cpuhp_state.thread,
	.list = {},
	.thread_should_run = cpuhp_should_run,
	.thread_fn = cpuhp_thread_fun,
	.create = cpuhp_create,
	.setup = nullptr,
	.cleanup = nullptr,
	.park = nullptr,
	.unpark = nullptr,
	.selfparking = true,
	.thread_comm = "cpuhp/%u",
};

/* Runs on the first online CPU for a dying one that may no longer use RCU. */
void cpuhp_complete_idle_dead(void *arg)
{
	complete_ap_thread((struct cpuhp_cpu_state *)arg, false);
}

/* Inside stop-machine on the dying CPU, interrupts off. */
int take_cpu_down(void *unused)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);
	enum cpuhp_state target = max(st->target, CPUHP_AP_OFFLINE);
	unsigned int cpu = (unsigned int)smp_processor_id();
	int err;

	err = __cpu_disable();
	if (err < 0)
		return err;

	WARN_ON(st->state != CPUHP_TEARDOWN_CPU);
	st->state = (enum cpuhp_state)(st->state - 1);
	for (; st->state > target; st->state = (enum cpuhp_state)(st->state - 1))
		WARN_ON_ONCE(cpuhp_invoke_callback(cpu, st->state, false, nullptr, nullptr));

	tick_handover_do_timer();
	stop_machine_park((int)cpu);
	return 0;
}

} /* namespace */

struct cpuhp_step *cpuhp_get_step(enum cpuhp_state state)
{
	return &cpuhp_hp_states.s[state];
}

int cpuhp_invoke_callback(unsigned int cpu, enum cpuhp_state state, bool bringup,
			  struct hlist_node *node, struct hlist_node **lastp)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	struct cpuhp_step *step = cpuhp_get_step(state);
	int (*cbm)(unsigned int cpu, struct hlist_node *node);
	int (*cb)(unsigned int cpu);
	int ret, cnt;

	if (st->fail == state) {
		st->fail = CPUHP_INVALID;
		if (!(bringup ? step->startup.single : step->teardown.single))
			return 0;
		return -EAGAIN;
	}

	if (!step->multi_instance) {
		WARN_ON_ONCE(lastp && *lastp);
		cb = bringup ? step->startup.single : step->teardown.single;
		return cb ? cb(cpu) : 0;
	}

	cbm = bringup ? step->startup.multi : step->teardown.multi;
	if (!cbm)
		return 0;
	if (node) {
		WARN_ON_ONCE(lastp && *lastp);
		return cbm(cpu, node);
	}

	cnt = 0;
	hlist_for_each(node, &step->list) {
		if (lastp && node == *lastp)
			break;
		ret = cbm(cpu, node);
		if (ret) {
			if (lastp) {
				*lastp = node;
				return ret;
			}
			goto err;
		}
		cnt++;
	}
	if (lastp)
		*lastp = nullptr;
	return 0;
err:
	/* Undo the instances done before the failing one. */
	cbm = !bringup ? step->startup.multi : step->teardown.multi;
	if (!cbm)
		return ret;
	hlist_for_each(node, &step->list) {
		if (!cnt--)
			break;
		WARN_ON_ONCE(cbm(cpu, node));
	}
	return ret;
}

int cpuhp_invoke_ap_callback(int cpu, enum cpuhp_state state, bool bringup,
			     struct hlist_node *node)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	int ret;

	if (!cpu_online((unsigned int)cpu))
		return 0;
	/* Early boot: no hotplug thread yet. */
	if (!st->thread)
		return cpuhp_invoke_callback((unsigned int)cpu, state, bringup, node, nullptr);

	st->rollback = false;
	st->last = nullptr;
	st->node = node;
	st->bringup = bringup;
	st->cb_state = state;
	st->single = true;
	__cpuhp_kick_ap(st);

	ret = st->result;
	if (ret && st->last) {
		/* Undo the instances done. */
		st->rollback = true;
		st->bringup = !bringup;
		__cpuhp_kick_ap(st);
	}
	st->node = st->last = nullptr;
	return ret;
}

/* ---- Bringing a CPU up ---- */

static int bringup_wait_for_ap(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);

	wait_for_ap_thread(st, true);
	if (WARN_ON_ONCE(!cpu_online(cpu)))
		return -ECANCELED;
	kthread_unpark(st->thread);
	if (st->target <= CPUHP_AP_ONLINE_IDLE)
		return 0;
	return cpuhp_kick_ap(st, st->target);
}

static int bringup_cpu(unsigned int cpu)
{
	struct task_struct *idle = idle_thread_get(cpu);
	int ret;

	if (IS_ERR(idle))
		return (int)PTR_ERR(idle);
	irq_lock_sparse();
	ret = __cpu_up(cpu, idle);
	irq_unlock_sparse();
	if (ret)
		return ret;
	return bringup_wait_for_ap(cpu);
}

/* The dead CPU's idle task gives back the address space it borrowed. */
static int finish_cpu(unsigned int cpu)
{
	struct task_struct *idle = idle_thread_get(cpu);
	struct mm_struct *mm = idle->active_mm;

	if (mm != &init_mm) {
		idle->active_mm = &init_mm;
		mmdrop(mm);
	}
	return 0;
}

static int _cpu_up(unsigned int cpu, int tasks_frozen, enum cpuhp_state target)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	int ret = 0;

	cpus_write_lock();
	if (!cpu_present(cpu)) {
		ret = -EINVAL;
		goto out;
	}
	/* A racing request got there first. */
	if (st->state >= target)
		goto out;
	if (st->state == CPUHP_OFFLINE) {
		struct task_struct *idle = idle_thread_get(cpu);

		if (IS_ERR(idle)) {
			ret = (int)PTR_ERR(idle);
			goto out;
		}
	}
	cpuhp_tasks_frozen = tasks_frozen;
	cpuhp_set_state(st, target);
	if (st->state > CPUHP_BRINGUP_CPU) {
		ret = cpuhp_kick_ap_work(cpu);
		if (ret)
			goto out;
	}
	ret = cpuhp_up_callbacks(cpu, st, min(target, CPUHP_BRINGUP_CPU));
out:
	cpus_write_unlock();
	return ret;
}

int do_cpu_up(unsigned int cpu, enum cpuhp_state target)
{
	int err;

	if (!cpu_possible(cpu)) {
		pr_err("can't online cpu %d because it is not configured as may-hotadd at boot time\n",
		       cpu);
		return -EINVAL;
	}
	cpu_maps_update_begin();
	err = cpu_hotplug_disabled ? -EBUSY : _cpu_up(cpu, 0, target);
	cpu_maps_update_done();
	return err;
}

extern "C" int cpu_up(unsigned int cpu)
{
	return do_cpu_up(cpu, CPUHP_ONLINE);
}
EXPORT_SYMBOL_GPL(cpu_up);

/* ---- Taking a CPU down ---- */

static int takedown_cpu(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	int err;

	kthread_park(st->thread);
	irq_lock_sparse();
	err = stop_machine_cpuslocked(take_cpu_down, nullptr, cpumask_of(cpu));
	if (err) {
		irq_unlock_sparse();
		kthread_unpark(st->thread);
		return err;
	}
	BUG_ON(cpu_online(cpu));

	/* The dying CPU's idle loop reports in through cpuhp_report_idle_dead. */
	wait_for_ap_thread(st, false);
	BUG_ON(st->state != CPUHP_AP_IDLE_DEAD);
	irq_unlock_sparse();

	__cpu_die(cpu);
	tick_cleanup_dead_cpu((int)cpu);
	/* RCU: rcutree_migrate_callbacks(cpu). */
	return 0;
}

static int _cpu_down(unsigned int cpu, int tasks_frozen, enum cpuhp_state target)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	enum cpuhp_state prev_state;
	int ret = 0;

	if (num_online_cpus() == 1)
		return -EBUSY;
	if (!cpu_present(cpu))
		return -EINVAL;

	cpus_write_lock();
	cpuhp_tasks_frozen = tasks_frozen;
	prev_state = cpuhp_set_state(st, target);
	if (st->state > CPUHP_TEARDOWN_CPU) {
		st->target = max(CPUHP_TEARDOWN_CPU, target);
		ret = cpuhp_kick_ap_work(cpu);
		if (ret)
			goto out;
		/* The thread stopped above the teardown: nothing more to do. */
		if (st->state > CPUHP_TEARDOWN_CPU)
			goto out;
		st->target = target;
	}
	ret = cpuhp_down_callbacks(cpu, st, target);
	if (ret && st->state == CPUHP_TEARDOWN_CPU && prev_state > CPUHP_TEARDOWN_CPU) {
		cpuhp_reset_state(st, prev_state);
		__cpuhp_kick_ap(st);
	}
out:
	cpus_write_unlock();
	lockup_detector_cleanup();
	return ret;
}

int do_cpu_down(unsigned int cpu, enum cpuhp_state target)
{
	int err;

	cpu_maps_update_begin();
	err = cpu_hotplug_disabled ? -EBUSY : _cpu_down(cpu, 0, target);
	cpu_maps_update_done();
	return err;
}

extern "C" int cpu_down(unsigned int cpu)
{
	return do_cpu_down(cpu, CPUHP_OFFLINE);
}
EXPORT_SYMBOL(cpu_down);

/* ---- Reports from the CPU itself ---- */

extern "C" {

void notify_cpu_starting(unsigned int cpu)
{
	struct cpuhp_cpu_state *st = per_cpu_ptr(&cpuhp_state, cpu);
	enum cpuhp_state target = min(st->target, CPUHP_AP_ONLINE);

	rcu_cpu_starting(cpu);
	st->booted_once = true;
	while (st->state < target) {
		st->state = (enum cpuhp_state)(st->state + 1);
		/* Starting steps must not fail; the walk goes on. */
		WARN_ON_ONCE(cpuhp_invoke_callback(cpu, st->state, true, nullptr, nullptr));
	}
}

void cpuhp_online_idle(enum cpuhp_state state)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);

	/* The boot CPU's idle loop comes here with another state. */
	if (state != CPUHP_AP_ONLINE_IDLE)
		return;
	stop_machine_unpark(smp_processor_id());
	st->state = CPUHP_AP_ONLINE_IDLE;
	complete_ap_thread(st, true);
}

void cpuhp_report_idle_dead(void)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);

	BUG_ON(st->state != CPUHP_AP_OFFLINE);
	rcu_report_dead((unsigned int)smp_processor_id());
	st->state = CPUHP_AP_IDLE_DEAD;
	/* This CPU may no longer use RCU-protected data: another one signals. */
	smp_call_function_single((int)cpumask_first(cpu_online_mask), cpuhp_complete_idle_dead,
				 st, 0);
}

void __init boot_cpu_hotplug_init(void)
{
	struct cpuhp_cpu_state *st = this_cpu_ptr(&cpuhp_state);

	st->booted_once = true;
	st->state = CPUHP_ONLINE;
	st->target = CPUHP_ONLINE;
}

void __init cpuhp_threads_init(void)
{
	BUG_ON(smpboot_register_percpu_thread(&cpuhp_threads));
	kthread_unpark(this_cpu_ptr(&cpuhp_state)->thread);
}

} /* extern "C" */
