// SPDX-License-Identifier: GPL-2.0
/*
 * The test option "udelay_check": once the initcalls run, busy-wait delays
 * of several lengths up to udelay's limit of 2 ms, through both the
 * constant-argument and the variable path, are timed with the generic timer's counter. The shortest of five
 * runs of each (interrupts only lengthen a run) must lie within 3 % of the
 * length asked for. Prints one line per length and "udelay_check: ok" or
 * "udelay_check: FAILED".
 */
#include <clocksource/arm_arch_timer.h>
#include <norva/delay.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/printk.h>

static bool udelay_check_on __initdata;

static int __init udelay_check_setup(char *str)
{
	if (*str)
		return 0;
	udelay_check_on = true;
	return 1;
}
__setup("udelay_check", udelay_check_setup);

/* The shortest of five runs of delay(), in counter ticks. */
static u64 __init shortest_ticks(void (*delay)(void))
{
	u64 best = ~0ULL;
	for (int run = 0; run < 5; run++) {
		u64 start = arch_timer_read_counter();
		delay();
		u64 took = arch_timer_read_counter() - start;
		if (took < best)
			best = took;
	}
	return best;
}

static volatile unsigned long variable_usecs __initdata;

static void __init const_50us(void) { udelay(50); }
static void __init const_2ms(void) { udelay(2000); }
static void __init variable_delay(void) { udelay(variable_usecs); }

static int __init udelay_check(void)
{
	static const struct {
		const char *what;
		void (*delay)(void);
		unsigned long usecs;
	} cases[] __initconst = {
		{"udelay(50)", const_50us, 50},	      {"udelay(2000)", const_2ms, 2000},
		{"udelay(n=300)", variable_delay, 300}, {"udelay(n=1500)", variable_delay, 1500},
	};
	u32 rate = arch_timer_get_rate();
	bool ok = rate != 0;

	if (!udelay_check_on)
		return 0;
	for (const auto &c : cases) {
		variable_usecs = c.usecs;
		u64 want = (u64)rate * c.usecs / 1000000;
		u64 took = shortest_ticks(c.delay);
		/* Parts per thousand of the requested length. */
		u64 permille = want ? took * 1000 / want : 0;
		bool good = permille >= 970 && permille <= 1030;
		pr_info("udelay_check: %s took %llu of %llu ticks (%llu.%llu%%)%s\n", c.what, took,
			want, permille / 10, permille % 10, good ? "" : " out of range");
		ok &= good;
	}
	pr_info("udelay_check: %s\n", ok ? "ok" : "FAILED");
	return 0;
}
late_initcall(udelay_check);
