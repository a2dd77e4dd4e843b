// SPDX-License-Identifier: GPL-2.0
/*
 * Stack dumps: the identification lines printed before every stack and
 * register dump, and dump_stack, serialised across CPUs by a lock that
 * lets a nested dump on the same CPU (a fault while dumping) go ahead.
 */
#include <norva/atomic.h>
#include <norva/export.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/sched.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/utsname.h>
#include <asm/barrier.h>

/* The build identification of a packaged kernel; this build has none. */
#define BUILD_ID_TAG ""

namespace {

/* The CPU that is dumping, or -1. */
atomic_t dump_lock = ATOMIC_INIT(-1);

void __dump_stack(void)
{
	dump_stack_print_info(KERN_DEFAULT);
	show_stack(NULL, NULL);
}

} /* namespace */

extern "C" {

char dump_stack_arch_desc_str[128];

__printf(1, 2) void dump_stack_set_arch_desc(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	vsnprintf(dump_stack_arch_desc_str, sizeof(dump_stack_arch_desc_str), fmt, args);
	va_end(args);
}

void dump_stack_print_info(const char *log_lvl)
{
	const char *version = init_utsname()->version;

	printk("%sCPU: %d PID: %d Comm: %.20s %s%s %s %.*s%s\n", log_lvl, raw_smp_processor_id(),
	       current->pid, current->comm, "", print_tainted(), init_utsname()->release,
	       (int)strcspn(version, " "), version, BUILD_ID_TAG);

	if (dump_stack_arch_desc_str[0] != '\0')
		printk("%sHardware name: %s\n", log_lvl, dump_stack_arch_desc_str);
}

void show_regs_print_info(const char *log_lvl)
{
	dump_stack_print_info(log_lvl);
}

void dump_stack(void)
{
	unsigned long flags;
	int was_locked, old;
	int cpu;

retry:
	local_irq_save(flags);
	cpu = smp_processor_id();
	old = atomic_cmpxchg(&dump_lock, -1, cpu);
	if (old == -1) {
		was_locked = 0;
	} else if (old == cpu) {
		/* Nested: a fault or an interrupt while this CPU dumps. */
		was_locked = 1;
	} else {
		local_irq_restore(flags);
		while (atomic_read(&dump_lock) != -1)
			cpu_relax();
		goto retry;
	}

	__dump_stack();

	if (!was_locked)
		atomic_set(&dump_lock, -1);
	local_irq_restore(flags);
}
EXPORT_SYMBOL(dump_stack);

} /* extern "C" */
