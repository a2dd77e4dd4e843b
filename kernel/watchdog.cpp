// SPDX-License-Identifier: GPL-2.0
/*
 * The soft-lockup detector: a per-CPU high-resolution timer checks that a
 * stopper job, queued on its CPU at every run, ran recently; a CPU that has
 * not scheduled for twice watchdog_thresh seconds is reported. There is no
 * hard-lockup detector on this platform: its probe finds no device.
 */
#include <norva/atomic.h>
#include <norva/bitops.h>
#include <norva/completion.h>
#include <norva/cpumask.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/hrtimer.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/kstrtox.h>
#include <norva/module.h>
#include <norva/mutex.h>
#include <norva/nmi.h>
#include <norva/panic.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/isolation.h>
#include <norva/stop_machine.h>
#include <norva/sysctl.h>
#include <norva/workqueue.h>
#include <asm/irq.h>
#include <asm/traps.h>

#define NMI_WATCHDOG_ENABLED_BIT 0
#define SOFT_WATCHDOG_ENABLED_BIT 1
#define NMI_WATCHDOG_ENABLED (1UL << NMI_WATCHDOG_ENABLED_BIT)
#define SOFT_WATCHDOG_ENABLED (1UL << SOFT_WATCHDOG_ENABLED_BIT)

/* watchdog_touch_ts: take a new time stamp at the next timer run. */
#define SOFTLOCKUP_RESET ULONG_MAX

static DEFINE_MUTEX(watchdog_mutex);

extern "C" {
int watchdog_user_enabled = 1;
int soft_watchdog_user_enabled = 1;
int nmi_watchdog_user_enabled;
int nmi_watchdog_available;
unsigned long watchdog_enabled;
int watchdog_thresh = 10;
unsigned int softlockup_panic;
int sysctl_softlockup_all_cpu_backtrace;
}

static struct cpumask watchdog_cpumask;
static struct cpumask watchdog_allowed_mask;
static u64 sample_period;
static bool softlockup_initialized;
static unsigned long soft_lockup_nmi_warn;

static DEFINE_PER_CPU(unsigned long, watchdog_touch_ts);
static DEFINE_PER_CPU(struct hrtimer, watchdog_hrtimer);
static DEFINE_PER_CPU(unsigned long, hrtimer_interrupts);
static DEFINE_PER_CPU(unsigned long, soft_lockup_hrtimer_cnt);
static DEFINE_PER_CPU(bool, softlockup_touch_sync);
static DEFINE_PER_CPU(bool, soft_watchdog_warn);
static DEFINE_PER_CPU(struct task_struct *, softlockup_task_ptr_saved);
static DEFINE_PER_CPU(struct completion, softlockup_completion);
static DEFINE_PER_CPU(struct cpu_stop_work, softlockup_stop_work);

static int __init nowatchdog_setup(char *str)
{
	watchdog_user_enabled = 0;
	return 1;
}
__setup("nowatchdog", nowatchdog_setup);

static int __init nosoftlockup_setup(char *str)
{
	soft_watchdog_user_enabled = 0;
	return 1;
}
__setup("nosoftlockup", nosoftlockup_setup);

static int __init softlockup_panic_setup(char *str)
{
	return kstrtouint(str, 0, &softlockup_panic) == 0;
}
__setup("softlockup_panic=", softlockup_panic_setup);

static int __init softlockup_all_cpu_backtrace_setup(char *str)
{
	int v;

	if (kstrtoint(str, 0, &v))
		return 0;
	sysctl_softlockup_all_cpu_backtrace = !!v;
	return 1;
}
__setup("softlockup_all_cpu_backtrace=", softlockup_all_cpu_backtrace_setup);

/* The hard-lockup detector needs a performance-counter interrupt this platform lacks. */
static int watchdog_nmi_probe(void)
{
	return -ENODEV;
}

/* Roughly seconds: the running clock in units of 2^30 ns. */
static unsigned long get_timestamp(void)
{
	return (unsigned long)(running_clock() >> 30);
}

static void update_touch_ts(void)
{
	__this_cpu_write(watchdog_touch_ts, get_timestamp());
}

extern "C" void touch_softlockup_watchdog_sched(void)
{
	raw_cpu_write(watchdog_touch_ts, SOFTLOCKUP_RESET);
}

extern "C" void touch_softlockup_watchdog(void)
{
	touch_softlockup_watchdog_sched();
}
EXPORT_SYMBOL(touch_softlockup_watchdog);

/* There is no hard-lockup detector to touch: only the soft one. */
extern "C" void touch_nmi_watchdog(void)
{
	touch_softlockup_watchdog();
}
EXPORT_SYMBOL(touch_nmi_watchdog);

extern "C" void touch_all_softlockup_watchdogs(void)
{
	unsigned int cpu;

	for_each_cpu(cpu, &watchdog_allowed_mask)
		per_cpu(watchdog_touch_ts, cpu) = SOFTLOCKUP_RESET;
}

extern "C" void touch_softlockup_watchdog_sync(void)
{
	__this_cpu_write(softlockup_touch_sync, true);
	__this_cpu_write(watchdog_touch_ts, SOFTLOCKUP_RESET);
}

/* The stopper job: proof that this CPU scheduled. */
static int softlockup_fn(void *data)
{
	__this_cpu_write(soft_lockup_hrtimer_cnt, __this_cpu_read(hrtimer_interrupts));
	update_touch_ts();
	complete(this_cpu_ptr(&softlockup_completion));
	return 0;
}

static unsigned long is_softlockup(unsigned long touch_ts)
{
	unsigned long now = get_timestamp();

	if ((watchdog_enabled & SOFT_WATCHDOG_ENABLED) && watchdog_thresh) {
		if (time_after(now, touch_ts + 2UL * (unsigned long)watchdog_thresh))
			return now - touch_ts;
	}
	return 0;
}

static enum hrtimer_restart watchdog_timer_fn(struct hrtimer *hrtimer)
{
	unsigned long touch_ts = __this_cpu_read(watchdog_touch_ts);
	struct pt_regs *regs = get_irq_regs();
	unsigned long duration;

	if (!watchdog_enabled)
		return HRTIMER_NORESTART;

	__this_cpu_inc(hrtimer_interrupts);

	if (completion_done(this_cpu_ptr(&softlockup_completion))) {
		reinit_completion(this_cpu_ptr(&softlockup_completion));
		stop_one_cpu_nowait((unsigned int)smp_processor_id(), softlockup_fn, nullptr,
				    this_cpu_ptr(&softlockup_stop_work));
	}

	hrtimer_forward_now(hrtimer, ns_to_ktime(sample_period));

	if (touch_ts == SOFTLOCKUP_RESET) {
		if (unlikely(__this_cpu_read(softlockup_touch_sync)))
			__this_cpu_write(softlockup_touch_sync, false);
		update_touch_ts();
		return HRTIMER_RESTART;
	}

	duration = is_softlockup(touch_ts);
	if (!duration) {
		__this_cpu_write(soft_watchdog_warn, false);
		return HRTIMER_RESTART;
	}

	if (__this_cpu_read(soft_watchdog_warn)) {
		/* Another task spinning now is a new culprit: report it after a full threshold. */
		if (__this_cpu_read(softlockup_task_ptr_saved) != current) {
			__this_cpu_write(soft_watchdog_warn, false);
			update_touch_ts();
		}
		return HRTIMER_RESTART;
	}

	if (sysctl_softlockup_all_cpu_backtrace &&
	    test_and_set_bit(0, &soft_lockup_nmi_warn)) {
		__this_cpu_write(soft_watchdog_warn, true);
		return HRTIMER_RESTART;
	}

	pr_emerg("watchdog: BUG: soft lockup - CPU#%d stuck for %us! [%s:%d]\n",
		 smp_processor_id(), (unsigned int)duration, current->comm, current->pid);
	__this_cpu_write(softlockup_task_ptr_saved, current);
	print_modules();
	if (regs)
		show_regs(regs);
	else
		dump_stack();

	if (sysctl_softlockup_all_cpu_backtrace) {
		/* Only one CPU exists to report here: there are no others to ask. */
		clear_bit(0, &soft_lockup_nmi_warn);
		smp_mb__after_atomic();
	}

	add_taint(TAINT_SOFTLOCKUP, LOCKDEP_STILL_OK);
	if (softlockup_panic)
		panic("softlockup: hung tasks");
	__this_cpu_write(soft_watchdog_warn, true);
	return HRTIMER_RESTART;
}

static void watchdog_enable(unsigned int cpu)
{
	struct hrtimer *hrtimer = this_cpu_ptr(&watchdog_hrtimer);
	struct completion *done = this_cpu_ptr(&softlockup_completion);

	WARN_ON_ONCE(cpu != (unsigned int)smp_processor_id());
	init_completion(done);
	complete(done);
	hrtimer_init(hrtimer, CLOCK_MONOTONIC, HRTIMER_MODE_REL);
	hrtimer->function = watchdog_timer_fn;
	hrtimer_start(hrtimer, ns_to_ktime(sample_period), HRTIMER_MODE_REL_PINNED);
	update_touch_ts();
}

static void watchdog_disable(unsigned int cpu)
{
	struct hrtimer *hrtimer = this_cpu_ptr(&watchdog_hrtimer);

	WARN_ON_ONCE(cpu != (unsigned int)smp_processor_id());
	hrtimer_cancel(hrtimer);
	wait_for_completion(this_cpu_ptr(&softlockup_completion));
}

static long softlockup_stop_fn(void *data)
{
	watchdog_disable((unsigned int)smp_processor_id());
	return 0;
}

static long softlockup_start_fn(void *data)
{
	watchdog_enable((unsigned int)smp_processor_id());
	return 0;
}

/*
 * Runs fn on cpu: directly on this one, else from a worker bound to it. An
 * offline CPU has no worker to run it; its hotplug online step starts it.
 */
static void run_on_cpu(unsigned int cpu, long (*fn)(void *))
{
	if (!cpu_online(cpu))
		return;
	if (cpu == (unsigned int)smp_processor_id())
		fn(nullptr);
	else
		work_on_cpu((int)cpu, fn, nullptr);
}

static void softlockup_stop_all(void) __requires(watchdog_mutex)
{
	unsigned int cpu;

	if (!softlockup_initialized)
		return;
	for_each_cpu(cpu, &watchdog_allowed_mask)
		run_on_cpu(cpu, softlockup_stop_fn);
	cpumask_clear(&watchdog_allowed_mask);
}

static void softlockup_start_all(void) __requires(watchdog_mutex)
{
	unsigned int cpu;

	cpumask_copy(&watchdog_allowed_mask, &watchdog_cpumask);
	for_each_cpu(cpu, &watchdog_allowed_mask)
		run_on_cpu(cpu, softlockup_start_fn);
}

static void lockup_detector_update_enable(void)
{
	watchdog_enabled = 0;
	if (!watchdog_user_enabled)
		return;
	if (nmi_watchdog_available && nmi_watchdog_user_enabled)
		watchdog_enabled |= NMI_WATCHDOG_ENABLED;
	if (soft_watchdog_user_enabled)
		watchdog_enabled |= SOFT_WATCHDOG_ENABLED;
}

static void lockup_detector_reconfigure(void) __requires(watchdog_mutex)
{
	cpus_read_lock();
	softlockup_stop_all();
	sample_period = 2ULL * (u64)watchdog_thresh * 200000000ULL;
	lockup_detector_update_enable();
	if (watchdog_enabled && watchdog_thresh)
		softlockup_start_all();
	cpus_read_unlock();
}

extern "C" int lockup_detector_online_cpu(unsigned int cpu)
{
	if (cpumask_test_cpu(cpu, &watchdog_allowed_mask))
		watchdog_enable(cpu);
	return 0;
}

extern "C" int lockup_detector_offline_cpu(unsigned int cpu)
{
	if (cpumask_test_cpu(cpu, &watchdog_allowed_mask))
		watchdog_disable(cpu);
	return 0;
}

extern "C" void lockup_detector_cleanup(void)
{
	mutex_lock(&watchdog_mutex);
	mutex_unlock(&watchdog_mutex);
}

extern "C" void __init lockup_detector_init(void)
{
	cpumask_copy(&watchdog_cpumask, housekeeping_cpumask(HK_FLAG_TIMER));
	if (!watchdog_nmi_probe())
		nmi_watchdog_available = 1;
	lockup_detector_update_enable();
	mutex_lock(&watchdog_mutex);
	lockup_detector_reconfigure();
	softlockup_initialized = true;
	mutex_unlock(&watchdog_mutex);
}

/* ------------------------------------------------------------------------
 * sysctl handlers
 * ---------------------------------------------------------------------- */

static void proc_watchdog_update(void) __requires(watchdog_mutex)
{
	cpumask_and(&watchdog_cpumask, &watchdog_cpumask, cpu_possible_mask);
	lockup_detector_reconfigure();
}

/* The shared procedure of "watchdog", "nmi_watchdog" and "soft_watchdog". */
static int proc_watchdog_common(unsigned long which, struct ctl_table *table, int write,
				void __user *buffer, size_t *lenp, loff_t *ppos)
{
	int *param = (int *)table->data;
	int old, err;

	mutex_lock(&watchdog_mutex);
	if (!write) {
		/*
		 * Shows whether the detectors run, from a copy: storing it in
		 * the switch would let a read of "watchdog" while the soft
		 * detector is off turn the master switch off for good.
		 */
		int running = (watchdog_enabled & which) != 0;
		struct ctl_table t = *table;

		t.data = &running;
		err = proc_dointvec_minmax(&t, write, buffer, lenp, ppos);
	} else {
		old = READ_ONCE(*param);
		err = proc_dointvec_minmax(table, write, buffer, lenp, ppos);
		if (!err && old != READ_ONCE(*param))
			proc_watchdog_update();
	}
	mutex_unlock(&watchdog_mutex);
	return err;
}

extern "C" int proc_watchdog(struct ctl_table *table, int write, void __user *buffer,
			     size_t *lenp, loff_t *ppos)
{
	return proc_watchdog_common(NMI_WATCHDOG_ENABLED | SOFT_WATCHDOG_ENABLED, table, write,
				    buffer, lenp, ppos);
}

extern "C" int proc_nmi_watchdog(struct ctl_table *table, int write, void __user *buffer,
				 size_t *lenp, loff_t *ppos)
{
	if (!nmi_watchdog_available && write)
		return -ENOTSUPP;
	return proc_watchdog_common(NMI_WATCHDOG_ENABLED, table, write, buffer, lenp, ppos);
}

extern "C" int proc_soft_watchdog(struct ctl_table *table, int write, void __user *buffer,
				  size_t *lenp, loff_t *ppos)
{
	return proc_watchdog_common(SOFT_WATCHDOG_ENABLED, table, write, buffer, lenp, ppos);
}

extern "C" int proc_watchdog_thresh(struct ctl_table *table, int write, void __user *buffer,
				    size_t *lenp, loff_t *ppos)
{
	int err, old;

	mutex_lock(&watchdog_mutex);
	old = READ_ONCE(watchdog_thresh);
	err = proc_dointvec_minmax(table, write, buffer, lenp, ppos);
	if (!err && write && old != READ_ONCE(watchdog_thresh))
		proc_watchdog_update();
	mutex_unlock(&watchdog_mutex);
	return err;
}

/* The CPU list of "watchdog_cpumask"; every successful write reconfigures. */
extern "C" int proc_watchdog_cpumask(struct ctl_table *table, int write, void __user *buffer,
				     size_t *lenp, loff_t *ppos)
{
	int err;

	mutex_lock(&watchdog_mutex);
	err = proc_do_large_bitmap(table, write, buffer, lenp, ppos);
	if (!err && write)
		proc_watchdog_update();
	mutex_unlock(&watchdog_mutex);
	return err;
}

static unsigned long *watchdog_cpumask_bits = cpumask_bits(&watchdog_cpumask);
static int zero;
static int one = 1;
static int sixty = 60;

static struct ctl_table watchdog_sysctls[] = {
	{ "watchdog", &watchdog_user_enabled, sizeof(int), 0644, nullptr, proc_watchdog, nullptr,
	  &zero, &one },
	{ "watchdog_thresh", &watchdog_thresh, sizeof(int), 0644, nullptr, proc_watchdog_thresh,
	  nullptr, &zero, &sixty },
	{ "nmi_watchdog", &nmi_watchdog_user_enabled, sizeof(int), 0444, nullptr,
	  proc_nmi_watchdog, nullptr, &zero, &one },
	{ "watchdog_cpumask", &watchdog_cpumask_bits, NR_CPUS, 0644, nullptr, proc_watchdog_cpumask,
	  nullptr, nullptr, nullptr },
	{ "soft_watchdog", &soft_watchdog_user_enabled, sizeof(int), 0644, nullptr,
	  proc_soft_watchdog, nullptr, &zero, &one },
	{ "softlockup_panic", &softlockup_panic, sizeof(int), 0644, nullptr, proc_dointvec_minmax,
	  nullptr, &zero, &one },
	{ "softlockup_all_cpu_backtrace", &sysctl_softlockup_all_cpu_backtrace, sizeof(int), 0644,
	  nullptr, proc_dointvec_minmax, nullptr, &zero, &one },
	{},
};

static int __init watchdog_sysctl_init(void)
{
	register_sysctl("kernel", watchdog_sysctls);
	return 0;
}
device_initcall(watchdog_sysctl_init);
