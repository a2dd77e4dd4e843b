// SPDX-License-Identifier: GPL-2.0
/*
 * Boot-time probe of the device tree's timers: every available node that a
 * row of the timer match table fits (the best-ranked row when several do)
 * is initialised once, in tree order; failures are logged and skipped.
 */
#include <clocksource/timer-probe.h>

#include <norva/init.h>
#include <norva/of.h>
#include <norva/printk.h>

/* The table's terminator: the linker places it after every driver's rows. */
static const struct of_device_id __timer_of_table_sentinel __used
	__section("__timer_of_table_end") __aligned(__alignof__(struct of_device_id)) = {};

extern "C" unsigned int __init timer_probe_table(const struct of_device_id *matches)
{
	const struct of_device_id *match;
	struct device_node *np;
	unsigned int timers = 0;

	for_each_matching_node_and_match(np, matches, &match) {
		if (!of_device_is_available(np))
			continue;

		of_init_fn_1_ret init_func_ret = (of_init_fn_1_ret)match->data;
		int ret = init_func_ret(np);
		if (ret) {
			pr_err("Failed to initialize '%pOF': %d\n", np, ret);
			continue;
		}
		timers++;
	}
	return timers;
}

extern "C" void __init timer_probe(void)
{
	if (!timer_probe_table(__timer_of_table))
		pr_crit("%s: no matching timers found\n", __func__);
}
