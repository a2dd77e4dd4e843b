// SPDX-License-Identifier: GPL-2.0
/*
 * Assigned clock defaults from the device tree: parents first, so that
 * each rate is computed against the new parent.
 */
#include <norva/clk-conf.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/printk.h>

#include "clk.h"

static int __set_clk_parents(struct device_node *node, bool clk_supplier)
{
	struct of_phandle_args clkspec;
	int index, rc, num_parents;
	struct clk *clk, *pclk;

	num_parents = clk_count_phandle_with_args(node, "assigned-clock-parents", "#clock-cells");
	if (num_parents == -EINVAL)
		pr_err("clk: invalid value of clock-parents property at %pOF\n", node);

	for (index = 0; index < num_parents; index++) {
		rc = clk_parse_phandle_with_args(node, "assigned-clock-parents", "#clock-cells", index,
						 &clkspec);
		if (rc < 0) {
			if (rc == -ENOENT)
				continue;
			return rc;
		}
		if (clkspec.np == node && !clk_supplier)
			return 0;
		pclk = of_clk_get_from_provider(&clkspec);
		if (IS_ERR(pclk)) {
			if (PTR_ERR(pclk) != -EPROBE_DEFER)
				pr_warn("clk: couldn't get parent clock %d for %pOF\n", index, node);
			return (int)PTR_ERR(pclk);
		}

		rc = clk_parse_phandle_with_args(node, "assigned-clocks", "#clock-cells", index,
						 &clkspec);
		if (rc < 0)
			goto err;
		if (clkspec.np == node && !clk_supplier) {
			rc = 0;
			goto err;
		}
		clk = of_clk_get_from_provider(&clkspec);
		if (IS_ERR(clk)) {
			if (PTR_ERR(clk) != -EPROBE_DEFER)
				pr_warn("clk: couldn't get assigned clock %d for %pOF\n", index, node);
			rc = (int)PTR_ERR(clk);
			goto err;
		}
		rc = clk_set_parent(clk, pclk);
		if (rc < 0)
			pr_err("clk: failed to reparent %s to %s: %d\n", __clk_get_name(clk),
			       __clk_get_name(pclk), rc);
		clk_put(clk);
		clk_put(pclk);
	}
	return 0;
err:
	clk_put(pclk);
	return rc;
}

static int __set_clk_rates(struct device_node *node, bool clk_supplier)
{
	struct of_phandle_args clkspec;
	struct clk *clk;
	int len, rc;
	const u32 *rates = (const u32 *)of_get_property(node, "assigned-clock-rates", &len);

	for (int index = 0; rates && index < len / 4; index++) {
		u32 rate = __builtin_bswap32(rates[index]);

		if (!rate)
			continue;
		rc = clk_parse_phandle_with_args(node, "assigned-clocks", "#clock-cells", index,
						 &clkspec);
		if (rc < 0) {
			if (rc == -ENOENT)
				continue;
			return rc;
		}
		if (clkspec.np == node && !clk_supplier)
			return 0;
		clk = of_clk_get_from_provider(&clkspec);
		if (IS_ERR(clk)) {
			if (PTR_ERR(clk) != -EPROBE_DEFER)
				pr_warn("clk: couldn't get clock %d for %pOF\n", index, node);
			return (int)PTR_ERR(clk);
		}
		rc = clk_set_rate(clk, rate);
		if (rc < 0)
			pr_err("clk: couldn't set %s clk rate to %u (%d), current rate: %lu\n",
			       __clk_get_name(clk), rate, rc, clk_get_rate(clk));
		clk_put(clk);
	}
	return 0;
}

extern "C" int of_clk_set_defaults(struct device_node *node, bool clk_supplier)
{
	int rc;

	if (!node)
		return 0;
	rc = __set_clk_parents(node, clk_supplier);
	if (rc < 0)
		return rc;
	return __set_clk_rates(node, clk_supplier);
}
EXPORT_SYMBOL_GPL(of_clk_set_defaults);
