// SPDX-License-Identifier: GPL-2.0
/*
 * Starting and stopping secondary CPUs. The machine's SMP operations
 * release a CPU into secondary_startup (head.S), which turns its MMU on
 * with the page tables in secondary_data and enters secondary_start_kernel
 * on its idle task's stack; a CPU going down leaves from its idle loop
 * through arch_cpu_idle_dead and the operations' cpu_die.
 */
#include <norva/atomic.h>
#include <norva/completion.h>
#include <norva/cpu.h>
#include <norva/cpuhotplug.h>
#include <norva/cpumask.h>
#include <norva/delay.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/irq.h>
#include <norva/irqflags.h>
#include <norva/jiffies.h>
#include <norva/kstrtox.h>
#include <norva/mm_types.h>
#include <norva/percpu.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sched/mm.h>
#include <norva/smp.h>
#include <asm/bugs.h>
#include <asm/cacheflush.h>
#include <asm/cputype.h>
#include <asm/idmap.h>
#include <asm/memory.h>
#include <asm/mmu_context.h>
#include <asm/outercache.h>
#include <asm/proc-fns.h>
#include <asm/setup.h>
#include <asm/smp.h>
#include <asm/smp_plat.h>
#include <asm/thread_info.h>
#include <asm/tlbflush.h>
#include <asm/topology.h>
#include <asm/virt.h>

extern "C" {

struct smp_operations smp_ops;

/*
 * The hand-off to a starting CPU, read by head.S with the MMU and caches
 * off: the identity map for TTBR0, swapper_pg_dir's page frame, the stack.
 */
struct secondary_data secondary_data;

} /* extern "C" */

namespace {

/* Signalled by a starting CPU once it is online; re-armed before each start. */
DECLARE_COMPLETION(cpu_running);
/* Signalled by a dying CPU just before it cuts its power. */
DECLARE_COMPLETION(cpu_died);

/*
 * The CPU being started, or -1. A starting CPU claims it (CPU_ARRIVED)
 * before it touches any state; a starter that gives up takes it back, and
 * a CPU that finds it taken back powers itself off instead of coming online.
 */
constexpr int CPU_ARRIVED = -2;
atomic_t booting_cpu = ATOMIC_INIT(-1);

/* CPUs whose death was never confirmed: they may still run and are not restarted. */
cpumask_t cpus_undead;

/*
 * Test options: "smp_late_cpu=N" makes CPU N arrive 1.5 s late at its
 * first start, after its starter gave up; "smp_undead_cpu=N" makes CPU N
 * never confirm its death when it goes offline.
 */
int smp_late_cpu = -1;
int smp_undead_cpu = -1;

int __init smp_late_cpu_setup(char *str)
{
	if (kstrtoint(str, 0, &smp_late_cpu))
		smp_late_cpu = -1;
	return 0;
}
early_param("smp_late_cpu", smp_late_cpu_setup);

int __init smp_undead_cpu_setup(char *str)
{
	if (kstrtoint(str, 0, &smp_undead_cpu))
		smp_undead_cpu = -1;
	return 0;
}
early_param("smp_undead_cpu", smp_undead_cpu_setup);

/* The boot CPU's cpu_data fields: its loops per jiffy and topology. */
void smp_store_cpu_info(unsigned int cpuid)
{
	per_cpu(cpu_loops_per_jiffy, cpuid) = loops_per_jiffy;
	store_cpu_topology(cpuid);
}

/* The hand-off record goes past every cache: the new CPU reads it uncached. */
void flush_secondary_data(void)
{
	__cpuc_flush_dcache_area(&secondary_data, sizeof(secondary_data));
	if (outer_cache.clean_range)
		outer_cache.clean_range(__pa_symbol(&secondary_data),
					__pa_symbol(&secondary_data + 1));
}

/* Never online: the CPU goes back to its firmware, or waits for good. */
__noreturn void secondary_abandon(unsigned int cpu)
{
	local_irq_disable();
	if (smp_ops.cpu_die)
		smp_ops.cpu_die(cpu);
	for (;;)
		wfi();
}

} /* namespace */

extern "C" {

void smp_set_ops(const struct smp_operations *ops)
{
	if (ops)
		smp_ops = *ops;
}

/* Lets the chosen operations mark the CPUs they can start as possible. */
void smp_init_cpus(void)
{
	if (smp_ops.smp_init_cpus)
		smp_ops.smp_init_cpus();
}

/* The boot CPU's accesses go to its own per-CPU copy from now on. */
void __init smp_prepare_boot_cpu(void)
{
	set_my_cpu_offset(per_cpu_offset(0));
}

int platform_can_secondary_boot(void)
{
	return !!smp_ops.smp_boot_secondary;
}

int platform_can_cpu_hotplug(void)
{
	return !!smp_ops.cpu_kill;
}

bool platform_can_hotplug_cpu(unsigned int cpu)
{
	if (!smp_ops.cpu_die)
		return false;
	if (smp_ops.cpu_can_disable)
		return smp_ops.cpu_can_disable(cpu);
	/* The boot CPU stays unless the platform says otherwise. */
	return cpu != 0;
}

/* Nothing to switch off on this architecture. */
void arch_disable_smp_support(void) {}

void __init smp_prepare_cpus(unsigned int max_cpus)
{
	unsigned int ncores = num_possible_cpus();

	init_cpu_topology();
	smp_store_cpu_info((unsigned int)smp_processor_id());
	if (max_cpus > ncores)
		max_cpus = ncores;
	if (ncores > 1 && max_cpus) {
		init_cpu_present(cpu_possible_mask);
		if (smp_ops.smp_prepare_cpus)
			smp_ops.smp_prepare_cpus(max_cpus);
	}
}

int __cpu_up(unsigned int cpu, struct task_struct *idle)
{
	int ret;

	if (!smp_ops.smp_boot_secondary)
		return -ENOSYS;
	if (cpumask_test_cpu(cpu, &cpus_undead)) {
		pr_err("CPU%u: never confirmed dead, not restarted\n", cpu);
		return -EBUSY;
	}

	secondary_data.stack = (char *)idle->stack + THREAD_START_SP;
	secondary_data.pgdir = virt_to_phys(idmap_pgd);
	secondary_data.swapper_pg_dir = (unsigned long)(virt_to_phys(swapper_pg_dir) >> PAGE_SHIFT);
	flush_secondary_data();

	/* A signal left over from an earlier start that timed out must not count. */
	reinit_completion(&cpu_running);
	atomic_set(&booting_cpu, (int)cpu);

	ret = smp_ops.smp_boot_secondary(cpu, idle);
	if (ret == 0) {
		wait_for_completion_timeout(&cpu_running, msecs_to_jiffies(1000));
		if (!cpu_online(cpu)) {
			if (atomic_cmpxchg(&booting_cpu, (int)cpu, -1) == (int)cpu) {
				/* Taken back before it arrived: the CPU will not come online. */
				pr_crit("CPU%u: failed to come online\n", cpu);
				ret = -EIO;
			} else {
				/* It arrived meanwhile and is committed to coming online. */
				wait_for_completion_timeout(&cpu_running, msecs_to_jiffies(1000));
				if (!cpu_online(cpu)) {
					pr_crit("CPU%u: failed to come online\n", cpu);
					ret = -EIO;
				}
			}
		}
	} else {
		pr_err("CPU%u: failed to boot: %d\n", cpu, ret);
	}
	atomic_set(&booting_cpu, -1);
	memset(&secondary_data, 0, sizeof(secondary_data));
	return ret;
}

/* A starting CPU's first C code, on its idle task's stack, interrupts masked. */
void __noreturn secondary_start_kernel(void)
{
	struct mm_struct *mm = &init_mm;
	unsigned int cpu;

	/* Off the identity map first: no exclusive access before this. */
	cpu_do_switch_mm(virt_to_phys(mm->pgd), mm);
	local_flush_bp_all();
	local_flush_tlb_all();

	cpu = (unsigned int)smp_processor_id();
	mmgrab(mm);
	current->active_mm = mm;
	cpumask_set_cpu(cpu, mm_cpumask(mm));

	cpu_init();
	preempt_disable();

	if ((int)cpu == READ_ONCE(smp_late_cpu)) {
		WRITE_ONCE(smp_late_cpu, -1);
		mdelay(1500);
	}

	/* The starter may have given up: then this CPU never comes online. */
	if (atomic_cmpxchg(&booting_cpu, (int)cpu, CPU_ARRIVED) != (int)cpu)
		secondary_abandon(cpu);

	pr_debug("CPU%u: Booted secondary processor\n", cpu);
	if (smp_ops.smp_secondary_init)
		smp_ops.smp_secondary_init(cpu);
	notify_cpu_starting(cpu);
	calibrate_delay();
	store_cpu_topology(cpu);
	set_cpu_online(cpu, true);
	check_other_bugs();
	complete(&cpu_running);

	local_irq_enable();
	local_fiq_enable();
	asm volatile("cpsie a" : : : "memory");

	cpu_startup_entry(CPUHP_AP_ONLINE_IDLE);
}

void __init smp_cpus_done(unsigned int max_cpus)
{
	unsigned long bogosum = 0;
	unsigned int cpu;

	for_each_online_cpu(cpu)
		bogosum += per_cpu(cpu_loops_per_jiffy, cpu);
	pr_info("SMP: Total of %d processors activated (%lu.%02lu BogoMIPS).\n", num_online_cpus(),
		bogosum / (500000 / HZ), (bogosum / (5000 / HZ)) % 100);
	hyp_mode_check();
}

/* ---- Taking a CPU down ---- */

/* On the dying CPU, inside stop-machine. */
int __cpu_disable(void)
{
	unsigned int cpu = (unsigned int)smp_processor_id();
	int ret;

	if (smp_ops.cpu_disable) {
		ret = smp_ops.cpu_disable(cpu);
		if (ret)
			return ret;
	}
	set_cpu_online(cpu, false);
	irq_migrate_all_off_this_cpu();
	/* Dirty lines reach the caches every CPU shares. */
	flush_cache_louis();
	local_flush_tlb_all();
	return 0;
}

/*
 * On a surviving CPU. A CPU that does not confirm its death within 5 s
 * may still run: it is kept out of future starts, as its idle stack and
 * per-CPU data would be handed to it twice.
 */
void __cpu_die(unsigned int cpu)
{
	if (!wait_for_completion_timeout(&cpu_died, msecs_to_jiffies(5000))) {
		pr_err("CPU%u: cpu didn't die\n", cpu);
		/* Only the firmware saying it is off makes it safe to start again. */
		if (!smp_ops.cpu_kill || !smp_ops.cpu_kill(cpu)) {
			cpumask_set_cpu(cpu, &cpus_undead);
			return;
		}
	}
	pr_debug("CPU%u: shutdown\n", cpu);
	clear_tasks_mm_cpumask((int)cpu);
	if (smp_ops.cpu_kill && !smp_ops.cpu_kill(cpu)) {
		pr_err("CPU%u: unable to kill\n", cpu);
		cpumask_set_cpu(cpu, &cpus_undead);
	}
}

/* The dying CPU's last steps, from its idle loop. */
void __noreturn arch_cpu_idle_dead(void)
{
	unsigned int cpu = (unsigned int)smp_processor_id();
	struct task_struct *idle = current;

	/* Drop a borrowed user address space: the kernel's is the idle task's own. */
	if (idle->active_mm != &init_mm) {
		cpu_do_switch_mm(virt_to_phys(init_mm.pgd), &init_mm);
		local_flush_tlb_all();
	}
	local_irq_disable();
	if ((int)cpu == smp_undead_cpu) {
		for (;;)
			wfi();
	}
	flush_cache_louis();
	complete(&cpu_died);
	/* The completion's own lines, before the power goes. */
	flush_cache_louis();

	if (smp_ops.cpu_die)
		smp_ops.cpu_die(cpu);

	pr_warn("CPU%u: smp_ops.cpu_die() returned, trying to resuscitate\n", cpu);
	asm volatile("mov sp, %0\n\t"
		     "mov fp, #0\n\t"
		     "b secondary_start_kernel"
		     :
		     : "r"((char *)idle->stack + THREAD_START_SP));
	__builtin_unreachable();
}

} /* extern "C" */
