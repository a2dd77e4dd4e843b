// SPDX-License-Identifier: GPL-2.0
/*
 * panic, the warning report and the taint flags.
 *
 * This is the part the rest of the kernel needs from the start. Still to
 * come with their services: stopping the other CPUs, the crash kernel, the
 * panic notifiers and message dumpers, the reboot time-out and LED blinking
 * in panic; and in a warning, the module list, the register dump or
 * backtrace and the "end trace" marker.
 */
#include <norva/bug.h>
#include <norva/export.h>
#include <norva/irqflags.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <norva/sprintf.h>
#include <norva/stdarg.h>
#include <asm/barrier.h>

#define CUT_HERE "------------[ cut here ]------------\n"

extern "C" {
unsigned long tainted_mask;
int panic_on_warn;
}

struct taint_flag {
	char c_true;  /* shown when set */
	char c_false; /* shown when clear */
	bool module;  /* also applies to modules */
};

/* Bits 1 to 17, in order. */
static const struct taint_flag taint_flags[TAINT_FLAGS_COUNT - 1] = {
	{'F', ' ', true},  {'S', ' ', false}, {'R', ' ', false}, {'M', ' ', false},
	{'B', ' ', false}, {'U', ' ', false}, {'D', ' ', false}, {'A', ' ', false},
	{'W', ' ', false}, {'C', ' ', true},  {'I', ' ', false}, {'O', ' ', true},
	{'E', ' ', true},  {'L', ' ', false}, {'K', ' ', true},  {'X', ' ', true},
	{'T', ' ', true},
};

/* The taint text; valid until the next call. */
extern "C" const char *print_tainted(void)
{
	static char buf[sizeof("Tainted: ") + TAINT_FLAGS_COUNT];
	unsigned long mask = READ_ONCE(tainted_mask);

	if (!mask)
		return "Not tainted";

	char *s = buf;
	for (const char *p = "Tainted: "; *p;)
		*s++ = *p++;
	for (int i = 1; i < TAINT_FLAGS_COUNT; i++) {
		const struct taint_flag *t = &taint_flags[i - 1];
		*s++ = (mask & (1UL << i)) ? t->c_true : t->c_false;
	}
	*s = '\0';
	return buf;
}

/* The letter of taint flag for a module's list, or 0 when it does not apply to modules. */
extern "C" char module_taint_letter(unsigned int flag)
{
	if (flag < 1 || flag >= TAINT_FLAGS_COUNT || !taint_flags[flag - 1].module)
		return 0;
	return taint_flags[flag - 1].c_true;
}

extern "C" int test_taint(unsigned flag)
{
	return (READ_ONCE(tainted_mask) >> flag) & 1;
}
EXPORT_SYMBOL(test_taint);

extern "C" unsigned long get_taint(void)
{
	return READ_ONCE(tainted_mask);
}

/*
 * Sets a taint bit (atomically: bits are only ever set). With
 * LOCKDEP_NOW_UNRELIABLE lock debugging is to be switched off; there is no
 * lock debugging in this kernel, so there is nothing to switch off.
 */
extern "C" void add_taint(unsigned flag, int lockdep_ok)
{
	__atomic_fetch_or(&tainted_mask, 1UL << flag, __ATOMIC_RELAXED);
}
EXPORT_SYMBOL(add_taint);

struct warn_args {
	const char *fmt;
	va_list args;
};

/*
 * No tasks and no CPU numbering exist yet: every report names CPU 0 and
 * PID 0.
 */
extern "C" void __warn(const char *file, int line, void *caller, unsigned taint,
		       struct pt_regs *regs, struct warn_args *args)
{
	if (args)
		pr_warn(CUT_HERE);

	if (file)
		pr_warn("WARNING: CPU: %d PID: %d at %s:%d %pS\n", 0, 0, file, line, caller);
	else
		pr_warn("WARNING: CPU: %d PID: %d at %pS\n", 0, 0, caller);

	if (args)
		vprintk(args->fmt, args->args);

	if (panic_on_warn) {
		/* Cleared first, so that a warning while panicking does not recurse. */
		panic_on_warn = 0;
		panic("panic_on_warn set ...\n");
	}

	/* The module list, the register dump or backtrace and the end marker go here. */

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

/*
 * Until other CPUs and the console machinery exist, a panic logs its
 * message and stops this CPU for good with interrupts off.
 */
extern "C" void panic(const char *fmt, ...)
{
	static char buf[1024];
	va_list args;

	local_irq_disable();

	va_start(args, fmt);
	vsnprintf(buf, sizeof(buf), fmt, args);
	va_end(args);
	pr_emerg("Kernel panic - not syncing: %s\n", buf);

	pr_emerg("---[ end Kernel panic - not syncing: %s ]---\n", buf);
	for (;;) {
#if defined(NORVA_HOST)
		/* A host test process ends here. */
		__builtin_trap();
#else
		wfi();
#endif
	}
}
EXPORT_SYMBOL(panic);
