// SPDX-License-Identifier: GPL-2.0
/*
 * The generic start-up: start_kernel brings the core subsystems up on the
 * boot CPU in a fixed order. Each step that exists runs, in that order;
 * the start-up stops, with a line that says so, at the first step that a
 * later one cannot do without.
 */
#include <norva/clockchips.h>
#include <norva/cmdline.h>
#include <norva/shmem_fs.h>
#include <norva/console.h>
#include <norva/interrupt.h>
#include <norva/memblock.h>
#include <norva/sched_clock.h>
#include <norva/tick.h>
#include <norva/timekeeping.h>
#include <norva/timer.h>
#include <clocksource/time.h>
#include <asm/irq.h>
#include <norva/cpu.h>
#include <norva/cpuhotplug.h>
#include <norva/cpumask.h>
#include <norva/cred.h>
#include <norva/elf.h>
#include <norva/extable.h>
#include <norva/highmem.h>
#include <norva/initrd.h>
#include <norva/irq.h>
#include <norva/dcache.h>
#include <norva/delay.h>
#include <norva/device.h>
#include <norva/init.h>
#include <norva/rmap.h>
#include <norva/seq_file.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/nmi.h>
#include <norva/percpu.h>
#include <norva/smp.h>
#include <norva/printk.h>
#include <norva/proc_fs.h>
#include <norva/proc_ns.h>
#include <norva/radix-tree.h>
#include <norva/security.h>
#include <norva/sched.h>
#include <norva/sched/isolation.h>
#include <norva/sched/task_stack.h>
#include <norva/hrtimer.h>
#include <norva/slab.h>
#include <norva/vmalloc.h>
#include <norva/workqueue.h>
#include <asm/bugs.h>
#include <asm/setup.h>
#include <asm/smp.h>
#include <asm/stackprotector.h>
#include <asm/traps.h>

#include <norva/completion.h>
#include <norva/kthread.h>
#include <norva/pid.h>
#include <norva/pid_namespace.h>
#include <norva/rcupdate.h>
#include <norva/sched/task.h>
#include <uapi/norva/sched.h>

#include <norva/binfmts.h>
#include <norva/err.h>
#include <norva/kstrtox.h>
#include <norva/file.h>
#include <norva/namei.h>
#include <norva/open.h>
#include <uapi/norva/fcntl.h>

#include "boot_args.h"
#include "do_mounts.h"
#include "main.h"

extern "C" {

enum system_states system_state __read_mostly = SYSTEM_BOOTING;

/* The command line as the boot loader passed it (device tree or tags). */
char boot_command_line[COMMAND_LINE_SIZE] __initdata;
bool early_boot_irqs_disabled __read_mostly;
void (*late_time_init)(void);

extern const char norva_banner[];

/* Whether read-only data is write-protected after boot ("rodata="). */
bool rodata_enabled __read_mostly = true;

static int __init set_debug_rodata(char *str)
{
	if (kstrtobool(str, &rodata_enabled))
		pr_warn("Invalid option string for rodata: '%s'\n", str);
	return 1;
}
__setup("rodata=", set_debug_rodata);

/* Early options of the console log level. */
static int __init debug_kernel(char *str)
{
	console_loglevel = 10;
	return 0;
}

static int __init quiet_kernel(char *str)
{
	console_loglevel = 4;
	return 0;
}

static int __init loglevel(char *str)
{
	int newlevel;

	/* Only a number changes the level; anything else is malformed. */
	if (get_option(&str, &newlevel)) {
		console_loglevel = newlevel;
		return 0;
	}
	return -EINVAL;
}

early_param("debug", debug_kernel);
early_param("quiet", quiet_kernel);
early_param("loglevel", loglevel);

__visible __init void start_kernel(void)
{
	char *command_line;

	set_task_stack_end_magic(&init_task);
	smp_setup_processor_id();
	/* Not built yet: cgroup_init_early. */

	local_irq_disable();
	early_boot_irqs_disabled = true;

	boot_cpu_init();
	page_address_init();
	pr_notice("%s", norva_banner);
	setup_arch(&command_line);
	setup_command_line(command_line);
	setup_nr_cpu_ids();
	setup_per_cpu_areas();
	smp_prepare_boot_cpu();
	boot_cpu_hotplug_init();
	build_all_zonelists(NULL);
	page_alloc_init();
	pr_notice("Kernel command line: %s\n", boot_command_line);

	/* setup_arch has run the early options already; this finds them done. */
	parse_early_param();

	/* The image's own parameters, __setup options, then init's words. */
	parse_boot_args();
	setup_log_buf(0);
	vfs_caches_init_early();
	sort_main_extable();
	trap_init();
	mem_init();
	kmem_cache_init();
	vmalloc_init();
	/* A test option: the allocators are up now, nothing else uses them yet. */
	alloc_stress_run();
	/* Not built yet: ftrace_init, early_trace_init. */
	sched_init();
	if (WARN(!irqs_disabled(), "Interrupts were enabled *very* early, fixing it\n"))
		local_irq_disable();
	radix_tree_init();
	housekeeping_init();
	/* Work can be queued from here on; workers run it after workqueue_init. */
	workqueue_init_early();
	/* Callbacks queued before it wait on the boot CPU's list. Not built yet: trace_init. */
	rcu_init();

	early_irq_init();
	init_IRQ();
	tick_init();
	init_timers();
	hrtimers_init();
	softirq_init();
	timekeeping_init();
	time_init();
	random_init(command_line);
	boot_init_stack_canary();
	/* Not built yet: perf_event_init, profile_init. */
	call_function_init();

	WARN(!irqs_disabled(), "Interrupts were enabled early\n");
	early_boot_irqs_disabled = false;
	local_irq_enable();

	kmem_cache_init_late();
	console_init();
	if (panic_later)
		panic("Too many boot %s vars at `%s'", panic_later, panic_param);
	if (initrd_start && !initrd_below_start_ok) {
		unsigned long pfn = page_to_pfn(virt_to_page((void *)initrd_start));

		if (pfn < min_low_pfn) {
			pr_crit("initrd overwritten (0x%08lx < 0x%08lx) - disabling it.\n", pfn, min_low_pfn);
			initrd_start = 0;
		}
	}
	setup_per_cpu_pageset();
	if (late_time_init)
		late_time_init();
	/* The scheduler clock: the generic one first, from the timer drivers' counters. */
	generic_sched_clock_init();
	sched_clock_init();
	/* A test option: interrupts and the tick run now. */
	timer_check_run();
	calibrate_delay();
	pid_idr_init();
	anon_vma_init();
	cred_init();
	fork_init();
	proc_caches_init();
	security_init();
	vfs_caches_init();
	seq_file_init();
	nsfs_init();
	proc_root_init();
	/*
	 * Not built yet: signals, cgroups.
	 */
	check_bugs();
	rest_init();
}

/*
 * Process 1 and kthreadd (PID 2), and the boot CPU becomes its idle task.
 * Ordinary text: the boot CPU stays in its last call for good.
 */
static int kernel_init(void *unused);
static DECLARE_COMPLETION(kthreadd_done);

void __ref __noreturn rest_init(void)
{
	int pid;

	rcu_scheduler_starting();
	/* First, so that it gets PID 1. */
	pid = kernel_thread(kernel_init, NULL, CLONE_FS);
	if (pid < 0)
		panic("Cannot create the init thread (error %d)", pid);
	/* Process 1 stays on the boot CPU until sched_init_smp lets it go. */
	rcu_read_lock();
	set_cpus_allowed_ptr(find_task_by_pid_ns(pid, &init_pid_ns), cpumask_of(smp_processor_id()));
	rcu_read_unlock();
	pid = kernel_thread(kthreadd, NULL, CLONE_FS | CLONE_FILES);
	if (pid < 0)
		panic("Cannot create kthreadd (error %d)", pid);
	rcu_read_lock();
	kthreadd_task = find_task_by_pid_ns(pid, &init_pid_ns);
	rcu_read_unlock();

	system_state = SYSTEM_SCHEDULING;
	complete(&kthreadd_done);

	schedule_preempt_disabled();
	cpu_startup_entry(CPUHP_ONLINE);
}

/* Opens the console as descriptors 0, 1 and 2 of process 1. */
static void __init console_on_rootfs(void)
{
	struct file *file = filp_open("/dev/console", O_RDWR, 0);

	if (IS_ERR(file)) {
		pr_err("Warning: unable to open an initial console.\n");
		return;
	}
	fd_install(get_unused_fd_flags(0), file);
	(void)ksys_dup(0);
	(void)ksys_dup(0);
}

static noinline void __init kernel_init_freeable(void)
{
	wait_for_completion(&kthreadd_done);

	/* Blocking allocations are possible now that the scheduler runs. */
	gfp_allowed_mask = __GFP_BITS_MASK;
	/* Not built yet: the allowed memory nodes (one node), cad_pid, init_mm_internals. */
	smp_prepare_cpus(setup_max_cpus);
	/* The first workers: queued work starts running here. */
	workqueue_init();
	do_pre_smp_initcalls();
	lockup_detector_init();
	smp_init();
	sched_init_smp();
	/* Not built yet: page_alloc_init_late, cpuset_init_smp. */
	shmem_init();
	init_irq_proc();
	/* Not built yet: user-mode helpers. */
	driver_init();
	do_initcalls();

	/* A test option: kernel threads switch through blocking hand-offs. */
	thread_pingpong_run();
	/* A test option: forks, exits and waits of kernel threads. */
	fork_check_run();
	/* A test option: queueing, flushing, cancelling and delaying work. */
	workqueue_check_run();
	/* A test option: a static ELF program's exec, read back. */
	elf_check_run();

	console_on_rootfs();

	/* Without "rdinit=", "/init"; a program the initial tree lacks makes us mount the real root. */
	if (!ramdisk_execute_command)
		ramdisk_execute_command = (char *)"/init";
	if (do_faccessat(AT_FDCWD, ramdisk_execute_command, 0) != 0) {
		ramdisk_execute_command = NULL;
		prepare_namespace();
	}
	/* Not built yet: integrity_load_keys, load_default_modules. */
}

/* Executes the program at init_filename as process 1: 0, or a negative error. */
static int run_init_process(const char *init_filename)
{
	argv_init[0] = init_filename;
	pr_info("Run %s as init process\n", init_filename);
	return do_execve(getname_kernel(init_filename), (const char __user *const __user *)argv_init,
			 (const char __user *const __user *)envp_init);
}

static int try_to_run_init_process(const char *init_filename)
{
	int ret = run_init_process(init_filename);

	if (ret && ret != -ENOENT)
		pr_err("Starting init: %s exists but couldn't execute it (error %d)\n", init_filename, ret);
	return ret;
}

static int __ref kernel_init(void *unused)
{
	int ret;

	kernel_init_freeable();
	/* No asynchronous init work exists, so nothing is left to wait for. */
	free_initmem();
	if (rodata_enabled)
		mark_rodata_ro();
	else
		pr_info("Kernel memory protection disabled.\n");
	system_state = SYSTEM_RUNNING;
	rcu_end_inkernel_boot();

	if (ramdisk_execute_command) {
		ret = run_init_process(ramdisk_execute_command);
		if (!ret)
			return 0;
		pr_err("Failed to execute %s (error %d)\n", ramdisk_execute_command, ret);
	}
	if (execute_command) {
		ret = run_init_process(execute_command);
		if (!ret)
			return 0;
		panic("Requested init %s failed (error %d).", execute_command, ret);
	}
	if (!try_to_run_init_process("/sbin/init") || !try_to_run_init_process("/etc/init") ||
	    !try_to_run_init_process("/bin/init") || !try_to_run_init_process("/bin/sh"))
		return 0;
	panic("No working init found.  Try passing init= option to kernel. See Norva Documentation/admin-guide/init.rst for guidance.");
}

} /* extern "C" */
