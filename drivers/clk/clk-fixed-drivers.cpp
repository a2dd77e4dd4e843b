// SPDX-License-Identifier: GPL-2.0
/*
 * The fixed clocks as platform drivers, for nodes the boot pass did not
 * initialise (or whose set-up failed there).
 */
#include <norva/err.h>
#include <norva/init.h>
#include <norva/platform_device.h>

#include "clk-fixed.h"

static int of_fixed_clk_probe(struct platform_device *pdev)
{
	struct clk *clk = _of_fixed_clk_setup(pdev->dev.of_node);

	if (IS_ERR(clk))
		return (int)PTR_ERR(clk);
	platform_set_drvdata(pdev, clk);
	return 0;
}

static int of_fixed_clk_remove(struct platform_device *pdev)
{
	of_clk_del_provider(pdev->dev.of_node);
	clk_unregister_fixed_rate((struct clk *)platform_get_drvdata(pdev));
	return 0;
}

static const struct of_device_id of_fixed_clk_ids[] = {
	{.compatible = "fixed-clock"},
	{},
};

static struct platform_driver of_fixed_clk_driver = {
	.probe = of_fixed_clk_probe,
	.remove = of_fixed_clk_remove,
	.driver = {.name = "of_fixed_clk", .of_match_table = of_fixed_clk_ids},
};
builtin_platform_driver(of_fixed_clk_driver);

static int of_fixed_factor_clk_probe(struct platform_device *pdev)
{
	struct clk *clk = _of_fixed_factor_clk_setup(pdev->dev.of_node);

	if (IS_ERR(clk))
		return (int)PTR_ERR(clk);
	platform_set_drvdata(pdev, clk);
	return 0;
}

static int of_fixed_factor_clk_remove(struct platform_device *pdev)
{
	of_clk_del_provider(pdev->dev.of_node);
	clk_unregister_fixed_factor((struct clk *)platform_get_drvdata(pdev));
	return 0;
}

static const struct of_device_id of_fixed_factor_clk_ids[] = {
	{.compatible = "fixed-factor-clock"},
	{},
};

static struct platform_driver of_fixed_factor_clk_driver = {
	.probe = of_fixed_factor_clk_probe,
	.remove = of_fixed_factor_clk_remove,
	.driver = {.name = "of_fixed_factor_clk", .of_match_table = of_fixed_factor_clk_ids},
};
builtin_platform_driver(of_fixed_factor_clk_driver);
