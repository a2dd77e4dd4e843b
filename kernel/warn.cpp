// SPDX-License-Identifier: GPL-2.0
/*
 * Warnings and the bracketing of oops reports: the "cut here" banner, the
 * location, the backtrace and the end marker with its per-boot identifier;
 * the pause that holds a second oopsing CPU while the first prints; the
 * debugfs file that re-arms the one-time warnings; and the stack-protector
 * failure.
 */
#include <norva/bug.h>
#include <norva/debug_locks.h>
#include <norva/debugfs.h>
#include <norva/delay.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/libfs.h>
#include <norva/init.h>
#include <norva/kstrtox.h>
#include <norva/kernel.h>
#include <norva/kmsg_dump.h>
#include <norva/module.h>
#include <norva/nmi.h>
#include <norva/panic.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <asm/barrier.h>
#include <asm/sections.h>
#include <asm/traps.h>

#define CUT_HERE "------------[ cut here ]------------\n"

extern "C" {
int panic_on_warn;
int pause_on_oops;
}

static int __init panic_on_warn_setup(char *str)
{
	return kstrtoint(str, 0, &panic_on_warn) == 0;
}
__setup("panic_on_warn=", panic_on_warn_setup);

static int __init pause_on_oops_setup(char *str)
{
	return kstrtoint(str, 0, &pause_on_oops) == 0;
}
__setup("pause_on_oops=", pause_on_oops_setup);

/* ------------------------------------------------------------------------
 * Oops bracketing
 * ---------------------------------------------------------------------- */

static DEFINE_SPINLOCK(pause_on_oops_lock);
/* 1 while a CPU prints an oops; the seconds left of a running pause. */
static int pause_on_oops_flag __guarded_by(pause_on_oops_lock);
static int spin_counter __guarded_by(pause_on_oops_lock);

static bool spin_counter_running(void)
{
	nv::guard<spinlock_t, nv::irqsave> g(&pause_on_oops_lock);
	return spin_counter != 0;
}

/*
 * The first oopsing CPU goes on to print; a later one waits pause_on_oops
 * seconds (or, when a pause already runs, until it ends) so that its
 * report does not mix with the first.
 */
static void do_oops_enter_exit(void)
{
	unsigned long flags;

	if (!pause_on_oops)
		return;

	spin_lock_irqsave(&pause_on_oops_lock, flags);
	if (pause_on_oops_flag == 0) {
		pause_on_oops_flag = 1;
	} else if (!spin_counter) {
		spin_counter = pause_on_oops;
		do {
			spin_unlock(&pause_on_oops_lock);
			for (int i = 0; i < 1000; i++) {
				if (touch_softlockup_watchdog)
					touch_softlockup_watchdog();
				mdelay(1);
			}
			spin_lock(&pause_on_oops_lock);
		} while (--spin_counter);
		pause_on_oops_flag = 0;
	} else {
		spin_unlock_irqrestore(&pause_on_oops_lock, flags);
		while (spin_counter_running())
			mdelay(1);
		return;
	}
	spin_unlock_irqrestore(&pause_on_oops_lock, flags);
}

extern "C" int oops_may_print(void)
{
	nv::guard<spinlock_t, nv::irqsave> g(&pause_on_oops_lock);
	return pause_on_oops_flag == 0;
}

extern "C" void oops_enter(void)
{
	/* There are no tracing ring buffers to stop. */
	debug_locks_off();
	do_oops_enter_exit();
}

/* Random per boot, so that the end markers of different boots differ. */
static u64 oops_id;

static int __init init_oops_id(void)
{
	if (!oops_id)
		get_random_bytes(&oops_id, sizeof(oops_id));
	else
		oops_id++;
	return 0;
}
late_initcall(init_oops_id);

extern "C" void print_oops_end_marker(void)
{
	init_oops_id();
	pr_warn("---[ end trace %016llx ]---\n", (unsigned long long)oops_id);
}

extern "C" void oops_exit(void)
{
	do_oops_enter_exit();
	print_oops_end_marker();
	kmsg_dump(KMSG_DUMP_OOPS);
}

/* ------------------------------------------------------------------------
 * Warnings
 * ---------------------------------------------------------------------- */

struct warn_args {
	const char *fmt;
	va_list args;
};

extern "C" void __warn(const char *file, int line, void *caller, unsigned taint,
		       struct pt_regs *regs, struct warn_args *args)
{
	if (args)
		pr_warn(CUT_HERE);

	if (file)
		pr_warn("WARNING: CPU: %d PID: %d at %s:%d %pS\n", raw_smp_processor_id(),
			current->pid, file, line, caller);
	else
		pr_warn("WARNING: CPU: %d PID: %d at %pS\n", raw_smp_processor_id(), current->pid,
			caller);

	if (args)
		vprintk(args->fmt, args->args);

	if (panic_on_warn) {
		/* Cleared first, so that a warning while panicking does not recurse. */
		panic_on_warn = 0;
		panic("panic_on_warn set ...\n");
	}

	print_modules();

	if (regs)
		show_regs(regs);
	else
		dump_stack();

	print_oops_end_marker();

	add_taint(taint, LOCKDEP_STILL_OK);
}

/* The message's arguments are copied, so args stays usable by the caller. */
static void warn_with_message(const char *file, int line, void *caller, unsigned taint,
			      const char *fmt, va_list ap)
{
	struct warn_args args;

	args.fmt = fmt;
	va_copy(args.args, ap);
	__warn(file, line, caller, taint, nullptr, &args);
	va_end(args.args);
}

extern "C" void warn_slowpath_fmt(const char *file, int line, const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	warn_with_message(file, line, __builtin_return_address(0), TAINT_WARN, fmt, ap);
	va_end(ap);
}
EXPORT_SYMBOL(warn_slowpath_fmt);

extern "C" void warn_slowpath_fmt_taint(const char *file, int line, unsigned taint,
					const char *fmt, ...)
{
	va_list ap;

	va_start(ap, fmt);
	warn_with_message(file, line, __builtin_return_address(0), taint, fmt, ap);
	va_end(ap);
}
EXPORT_SYMBOL(warn_slowpath_fmt_taint);

extern "C" void warn_slowpath_null(const char *file, int line)
{
	pr_warn(CUT_HERE);
	__warn(file, line, __builtin_return_address(0), TAINT_WARN, nullptr, nullptr);
}
EXPORT_SYMBOL(warn_slowpath_null);

/* Writing any number re-arms every one-time warning and message. */
static int clear_warn_once_set(void *data, u64 val)
{
	generic_bug_clear_once();
	memset(__start_once, 0, __end_once - __start_once);
	return 0;
}
DEFINE_DEBUGFS_ATTRIBUTE(clear_warn_once_fops, nullptr, clear_warn_once_set, "%lld\n");

static int __init register_warn_debugfs(void)
{
	debugfs_create_file_unsafe("clear_warn_once", 0200, nullptr, nullptr,
				   &clear_warn_once_fops);
	return 0;
}
device_initcall(register_warn_debugfs);

extern "C" __noreturn void __stack_chk_fail(void)
{
	panic("stack-protector: Kernel stack is corrupted in: %pB", __builtin_return_address(0));
}
EXPORT_SYMBOL(__stack_chk_fail);
