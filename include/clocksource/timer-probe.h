/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The timer match table: each timer driver adds rows (compatible string and
 * initialisation function) next to its code; timer_probe initialises every
 * available device-tree node that a row matches.
 */
#ifndef _CLOCKSOURCE_TIMER_PROBE_H
#define _CLOCKSOURCE_TIMER_PROBE_H

#include <norva/compiler.h>
#include <norva/irqchip.h>
#include <norva/of.h>

/* A row's initialisation function: 0 or a negative error. */
typedef int (*of_init_fn_1_ret)(struct device_node *);

/*
 * Adds a row to the timer match table.
 *
 * Example usage:
 *   TIMER_OF_DECLARE(sp804, "arm,sp804", sp804_of_init);
 */
#define TIMER_OF_DECLARE(name, compat, fn)                                                     \
	static const struct of_device_id __timer_of_table_##name __used                        \
		__section("__timer_of_table") __aligned(__alignof__(struct of_device_id)) = {  \
			"", "", compat, (const void *)(of_init_fn_1_ret)(fn)}

__BEGIN_DECLS
/* The linker-collected table, ended by an all-zero row. */
extern const struct of_device_id __timer_of_table[];

/* Initialises the timers of the device tree; logs the nodes that fail. */
void timer_probe(void);

/* timer_probe over a given table (ended by an empty row): the number of timers that came up. */
unsigned int timer_probe_table(const struct of_device_id *matches);
__END_DECLS

#endif /* _CLOCKSOURCE_TIMER_PROBE_H */
