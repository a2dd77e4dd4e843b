// SPDX-License-Identifier: GPL-2.0
/*
 * Versatile Express oscillators: configuration register 0 of each holds
 * its frequency in Hz, reached through the configuration bus. A
 * "freq-range" property bounds what may be set.
 */
#include <norva/clk-provider.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/platform_device.h>
#include <norva/printk.h>
#include <norva/regmap.h>
#include <norva/slab.h>
#include <norva/vexpress.h>

struct vexpress_osc {
	struct regmap *reg;
	struct clk_hw hw;
	unsigned long rate_min;
	unsigned long rate_max;
};

#define to_vexpress_osc(osc) container_of(osc, struct vexpress_osc, hw)

extern "C" {

static unsigned long vexpress_osc_recalc_rate(struct clk_hw *hw, unsigned long parent_rate)
{
	struct vexpress_osc *osc = to_vexpress_osc(hw);
	u32 rate;

	if (regmap_read(osc->reg, 0, &rate))
		return 0;
	return rate;
}

static long vexpress_osc_round_rate(struct clk_hw *hw, unsigned long rate,
				    unsigned long *parent_rate)
{
	struct vexpress_osc *osc = to_vexpress_osc(hw);

	if (osc->rate_min && rate < osc->rate_min)
		rate = osc->rate_min;
	if (osc->rate_max && rate > osc->rate_max)
		rate = osc->rate_max;
	return (long)rate;
}

static int vexpress_osc_set_rate(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate)
{
	struct vexpress_osc *osc = to_vexpress_osc(hw);

	return regmap_write(osc->reg, 0, (unsigned int)rate);
}

static const struct clk_ops vexpress_osc_ops = {
	.recalc_rate = vexpress_osc_recalc_rate,
	.round_rate = vexpress_osc_round_rate,
	.set_rate = vexpress_osc_set_rate,
};

static int vexpress_osc_probe(struct platform_device *pdev)
{
	struct device_node *np = pdev->dev.of_node;
	struct clk_init_data init;
	struct vexpress_osc *osc;
	u32 range[2];
	int ret;

	osc = (struct vexpress_osc *)devm_kzalloc(&pdev->dev, sizeof(*osc), GFP_KERNEL);
	if (!osc)
		return -ENOMEM;
	osc->reg = devm_regmap_init_vexpress_config(&pdev->dev);
	if (IS_ERR(osc->reg))
		return (int)PTR_ERR(osc->reg);
	if (!of_property_read_u32_index(np, "freq-range", 0, &range[0]) &&
	    !of_property_read_u32_index(np, "freq-range", 1, &range[1])) {
		osc->rate_min = range[0];
		osc->rate_max = range[1];
	}
	if (of_property_read_string(np, "clock-output-names", &init.name))
		init.name = dev_name(&pdev->dev);
	init.ops = &vexpress_osc_ops;
	init.flags = 0;
	init.num_parents = 0;
	init.parent_names = nullptr;
	osc->hw.init = &init;

	ret = devm_clk_hw_register(&pdev->dev, &osc->hw);
	if (ret < 0)
		return ret;
	ret = devm_of_clk_add_hw_provider(&pdev->dev, of_clk_hw_simple_get, &osc->hw);
	if (ret)
		return ret;
	clk_hw_set_rate_range(&osc->hw, osc->rate_min, osc->rate_max ? osc->rate_max : ULONG_MAX);
	dev_dbg(&pdev->dev, "Registered clock '%s'\n", init.name);
	return 0;
}

static const struct of_device_id vexpress_osc_of_match[] = {
	{.compatible = "arm,vexpress-osc"},
	{},
};

static struct platform_driver vexpress_osc_driver = {
	.probe = vexpress_osc_probe,
	.driver = {.name = "vexpress-osc", .of_match_table = vexpress_osc_of_match},
};

static int __init vexpress_osc_init(void)
{
	return platform_driver_register(&vexpress_osc_driver);
}

} // extern "C"

core_initcall(vexpress_osc_init);
