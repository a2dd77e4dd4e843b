// SPDX-License-Identifier: GPL-2.0
/*
 * The taint flags: bits that mark the kernel as running in a state its
 * reports should mention, set for the rest of the boot, and their text.
 */
#include <norva/debug_locks.h>
#include <norva/export.h>
#include <norva/kernel.h>
#include <norva/printk.h>
#include <asm/barrier.h>

extern "C" {
unsigned long tainted_mask;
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

/* The letter of taint flag for a module's list, or 0 when it does not apply to modules. */
extern "C" char module_taint_letter(unsigned int flag)
{
	if (flag < 1 || flag >= TAINT_FLAGS_COUNT || !taint_flags[flag - 1].module)
		return 0;
	return taint_flags[flag - 1].c_true;
}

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
 * LOCKDEP_NOW_UNRELIABLE lock debugging is switched off as well.
 */
extern "C" void add_taint(unsigned flag, int lockdep_ok)
{
	if (lockdep_ok == LOCKDEP_NOW_UNRELIABLE && debug_locks_off())
		pr_warn("Disabling lock debugging due to kernel taint\n");
	__atomic_fetch_or(&tainted_mask, 1UL << flag, __ATOMIC_RELAXED);
}
EXPORT_SYMBOL(add_taint);
