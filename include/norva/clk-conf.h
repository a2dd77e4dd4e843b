/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Assigned clock defaults: a node's "assigned-clocks" get the parents of
 * "assigned-clock-parents", then the rates of "assigned-clock-rates".
 */
#ifndef _NORVA_CLK_CONF_H
#define _NORVA_CLK_CONF_H

#include <norva/compiler.h>
#include <norva/of.h>

__BEGIN_DECLS
/*
 * Applies node's assigned parents and rates; clk_supplier says whether the
 * node is the provider of the clocks it assigns (else its own are skipped).
 * 0, or the error of a specifier that cannot be parsed or a clock that
 * cannot be got (-EPROBE_DEFER silently); set failures are only logged.
 */
int of_clk_set_defaults(struct device_node *node, bool clk_supplier);
__END_DECLS

#endif /* _NORVA_CLK_CONF_H */
