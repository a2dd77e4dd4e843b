// SPDX-License-Identifier: GPL-2.0
/*
 * The "gpio-clk" platform driver: a GPIO gate or mux clock per
 * "gpio-gate-clock" / "gpio-mux-clock" node, its line requested inactive.
 */
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/gpio/consumer.h>
#include <norva/init.h>
#include <norva/platform_device.h>
#include <norva/printk.h>

#include <norva/clk-provider.h>

extern "C" {

static int gpio_clk_driver_probe(struct platform_device *pdev)
{
	struct device_node *node = pdev->dev.of_node;
	const char **parent_names = nullptr, *gpio_name;
	unsigned int num_parents;
	struct gpio_desc *gpiod;
	struct clk_hw *hw;
	bool is_mux;

	num_parents = (unsigned int)of_clk_get_parent_count(node);
	if (num_parents) {
		parent_names = (const char **)devm_kcalloc(&pdev->dev, num_parents,
							   sizeof(char *), GFP_KERNEL);
		if (!parent_names)
			return -ENOMEM;
		of_clk_parent_fill(node, parent_names, num_parents);
	}
	is_mux = of_device_is_compatible(node, "gpio-mux-clock");
	gpio_name = is_mux ? "select" : "enable";
	gpiod = devm_gpiod_get(&pdev->dev, gpio_name, GPIOD_OUT_LOW);
	if (IS_ERR(gpiod)) {
		int err = (int)PTR_ERR(gpiod);

		if (err == -EPROBE_DEFER)
			pr_debug("%s: %s: GPIOs not yet available, retry later\n", node->name, __func__);
		else
			pr_err("%s: %s: Can't get '%s' named GPIO property\n", node->name, __func__,
			       gpio_name);
		return err;
	}
	if (is_mux)
		hw = clk_hw_register_gpio_mux(&pdev->dev, node->name, parent_names, (u8)num_parents,
					      gpiod, 0);
	else
		hw = clk_hw_register_gpio_gate(&pdev->dev, node->name,
					       parent_names ? parent_names[0] : nullptr, gpiod,
					       CLK_SET_RATE_PARENT);
	if (IS_ERR(hw))
		return (int)PTR_ERR(hw);
	return of_clk_add_provider(node, of_clk_src_simple_get, hw->clk);
}

static const struct of_device_id gpio_clk_match_table[] = {
	{.compatible = "gpio-mux-clock"},
	{.compatible = "gpio-gate-clock"},
	{},
};

static struct platform_driver gpio_clk_driver = {
	.probe = gpio_clk_driver_probe,
	.driver = {.name = "gpio-clk", .of_match_table = gpio_clk_match_table},
};

} // extern "C"

builtin_platform_driver(gpio_clk_driver);
