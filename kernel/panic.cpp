// SPDX-License-Identifier: GPL-2.0
/*
 * panic: one CPU takes the machine over, stops the others, tells the panic
 * notifiers and the message dumpers, flushes the log to the consoles and
 * then reboots after panic_timeout seconds or stays stopped, blinking the
 * panic LEDs if a blink function is installed. No crash kernel can be
 * loaded in this kernel, so none is started.
 */
#include <norva/console.h>
#include <norva/debug_locks.h>
#include <norva/delay.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/init.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/kmsg_dump.h>
#include <norva/kstrtox.h>
#include <norva/nmi.h>
#include <norva/panic.h>
#include <norva/printk.h>
#include <norva/reboot.h>
#include <norva/sched.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <norva/string.h>
#include <asm/smp.h>

#define PANIC_TIMER_STEP 100
#define PANIC_BLINK_STEP 200

extern "C" {
int panic_timeout;
int panic_on_oops;
bool crash_kexec_post_notifiers;
atomic_t panic_cpu = ATOMIC_INIT(PANIC_CPU_INVALID);
ATOMIC_NOTIFIER_HEAD(panic_notifier_list);
EXPORT_SYMBOL(panic_notifier_list);
long (*panic_blink)(int state);
EXPORT_SYMBOL(panic_blink);
}

static int __init panic_setup(char *str)
{
	return kstrtoint(str, 0, &panic_timeout) == 0;
}
__setup("panic=", panic_setup);

static int __init crash_kexec_post_notifiers_setup(char *str)
{
	crash_kexec_post_notifiers = true;
	return 1;
}
__setup("crash_kexec_post_notifiers", crash_kexec_post_notifiers_setup);

/* "oops=panic" makes every oops a panic; other values are accepted and ignored. */
static int __init oops_setup(char *s)
{
	if (!s)
		return -EINVAL;
	if (!strcmp(s, "panic"))
		panic_on_oops = 1;
	return 0;
}
early_param("oops", oops_setup);

static long no_blink(int state)
{
	return 0;
}

/* A second panicking CPU, or one entering through nmi_panic, stops here. */
static __noreturn void nmi_panic_self_stop(void)
{
	panic_smp_self_stop();
	for (;;)
		;
}

extern "C" void nmi_panic(struct pt_regs *regs, const char *msg)
{
	int this_cpu = raw_smp_processor_id();
	int old_cpu = atomic_cmpxchg(&panic_cpu, PANIC_CPU_INVALID, this_cpu);

	if (old_cpu == PANIC_CPU_INVALID)
		panic("%s", msg);
	else if (old_cpu != this_cpu)
		nmi_panic_self_stop();
}
EXPORT_SYMBOL(nmi_panic);

/*
 * Busy-waits ms milliseconds in PANIC_TIMER_STEP steps, blinking every
 * 200 ms of the elapsed count; returns the elapsed count.
 */
static long panic_wait(long ms, long *i, long *i_next, int *state)
{
	long end = *i + ms;

	for (; *i < end; *i += PANIC_TIMER_STEP) {
		if (touch_softlockup_watchdog)
			touch_softlockup_watchdog();
		if (*i >= *i_next) {
			*state ^= 1;
			*i += panic_blink(*state);
			*i_next = *i + PANIC_BLINK_STEP;
		}
		mdelay(PANIC_TIMER_STEP);
	}
	return *i;
}

extern "C" void panic(const char *fmt, ...)
{
	static char buf[1024];
	va_list args;
	long i = 0, i_next = 0;
	int state = 0;

	local_irq_disable();

	int this_cpu = raw_smp_processor_id();
	int old_cpu = atomic_cmpxchg(&panic_cpu, PANIC_CPU_INVALID, this_cpu);
	if (old_cpu != PANIC_CPU_INVALID && old_cpu != this_cpu)
		nmi_panic_self_stop();

	if (console_loglevel)
		console_loglevel = 15;
	bust_spinlocks(1);

	va_start(args, fmt);
	vsnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);
	pr_emerg("Kernel panic - not syncing: %s\n", buf);

	if (!test_taint(TAINT_DIE) && oops_in_progress <= 1)
		dump_stack();

	/*
	 * With no crash kernel to start, crash_kexec_post_notifiers changes
	 * nothing: the other CPUs are stopped the plain way.
	 */
	smp_send_stop();

	atomic_notifier_call_chain(&panic_notifier_list, 0, buf);

	kmsg_dump(KMSG_DUMP_PANIC);

	bust_spinlocks(0);
	console_unblank();
	debug_locks_off();
	console_flush_on_panic();

	if (!panic_blink)
		panic_blink = no_blink;

	if (panic_timeout > 0) {
		pr_emerg("Rebooting in %d seconds..\n", panic_timeout);
		console_flush_on_panic();
		panic_wait((long)panic_timeout * 1000, &i, &i_next, &state);
	}
	if (panic_timeout != 0)
		emergency_restart();

	pr_emerg("---[ end Kernel panic - not syncing: %s ]---\n", buf);
	console_flush_on_panic();
	local_irq_enable();
	for (;;) {
#if defined(NORVA_HOST)
		/* A host test process ends here. */
		__builtin_trap();
#else
		panic_wait(PANIC_TIMER_STEP, &i, &i_next, &state);
#endif
	}
}
EXPORT_SYMBOL(panic);
