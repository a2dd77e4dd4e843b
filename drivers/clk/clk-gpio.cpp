// SPDX-License-Identifier: GPL-2.0
/*
 * GPIO-controlled clocks: a gate whose line lets the parent through, and a
 * two-parent mux whose line selects the parent.
 */
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gpio/consumer.h>
#include <norva/printk.h>
#include <norva/slab.h>

#include <norva/clk-provider.h>

extern "C" {

/* Enable and disable run under the enable spinlock: the non-sleeping accessors. */
static int clk_gpio_gate_enable(struct clk_hw *hw)
{
	gpiod_set_value(to_clk_gpio(hw)->gpiod, 1);
	return 0;
}

static void clk_gpio_gate_disable(struct clk_hw *hw)
{
	gpiod_set_value(to_clk_gpio(hw)->gpiod, 0);
}

static int clk_gpio_gate_is_enabled(struct clk_hw *hw)
{
	return gpiod_get_value(to_clk_gpio(hw)->gpiod);
}

const struct clk_ops clk_gpio_gate_ops = {
	.enable = clk_gpio_gate_enable,
	.disable = clk_gpio_gate_disable,
	.is_enabled = clk_gpio_gate_is_enabled,
};
EXPORT_SYMBOL_GPL(clk_gpio_gate_ops);

/* Parent changes run under the prepare mutex: the sleeping accessors. */
static u8 clk_gpio_mux_get_parent(struct clk_hw *hw)
{
	return (u8)gpiod_get_value_cansleep(to_clk_gpio(hw)->gpiod);
}

static int clk_gpio_mux_set_parent(struct clk_hw *hw, u8 index)
{
	gpiod_set_value_cansleep(to_clk_gpio(hw)->gpiod, index);
	return 0;
}

const struct clk_ops clk_gpio_mux_ops = {
	.determine_rate = __clk_mux_determine_rate,
	.set_parent = clk_gpio_mux_set_parent,
	.get_parent = clk_gpio_mux_get_parent,
};
EXPORT_SYMBOL_GPL(clk_gpio_mux_ops);

static struct clk_hw *clk_register_gpio(struct device *dev, const char *name,
					const char *const *parent_names, u8 num_parents,
					struct gpio_desc *gpiod, unsigned long flags,
					const struct clk_ops *clk_gpio_ops)
{
	struct clk_gpio *clk_gpio;
	struct clk_init_data init = {};
	int err;

	clk_gpio = dev ? (struct clk_gpio *)devm_kzalloc(dev, sizeof(*clk_gpio), GFP_KERNEL)
		       : (struct clk_gpio *)kzalloc(sizeof(*clk_gpio), GFP_KERNEL);
	if (!clk_gpio)
		return (struct clk_hw *)ERR_PTR(-ENOMEM);
	init.name = name;
	init.ops = clk_gpio_ops;
	init.flags = flags | CLK_IS_BASIC;
	init.parent_names = parent_names;
	init.num_parents = num_parents;
	clk_gpio->gpiod = gpiod;
	clk_gpio->hw.init = &init;

	err = dev ? devm_clk_hw_register(dev, &clk_gpio->hw) : clk_hw_register(nullptr, &clk_gpio->hw);
	if (!err)
		return &clk_gpio->hw;
	if (!dev)
		kfree(clk_gpio);
	return (struct clk_hw *)ERR_PTR(err);
}

struct clk_hw *clk_hw_register_gpio_gate(struct device *dev, const char *name,
					 const char *parent_name, struct gpio_desc *gpiod,
					 unsigned long flags)
{
	return clk_register_gpio(dev, name, parent_name ? &parent_name : nullptr,
				 parent_name ? 1 : 0, gpiod, flags, &clk_gpio_gate_ops);
}
EXPORT_SYMBOL_GPL(clk_hw_register_gpio_gate);

struct clk *clk_register_gpio_gate(struct device *dev, const char *name, const char *parent_name,
				   struct gpio_desc *gpiod, unsigned long flags)
{
	struct clk_hw *hw = clk_hw_register_gpio_gate(dev, name, parent_name, gpiod, flags);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}
EXPORT_SYMBOL_GPL(clk_register_gpio_gate);

struct clk_hw *clk_hw_register_gpio_mux(struct device *dev, const char *name,
					const char *const *parent_names, u8 num_parents,
					struct gpio_desc *gpiod, unsigned long flags)
{
	if (num_parents != 2) {
		pr_err("mux-clock %s must have 2 parents\n", name);
		return (struct clk_hw *)ERR_PTR(-EINVAL);
	}
	return clk_register_gpio(dev, name, parent_names, num_parents, gpiod, flags,
				 &clk_gpio_mux_ops);
}
EXPORT_SYMBOL_GPL(clk_hw_register_gpio_mux);

struct clk *clk_register_gpio_mux(struct device *dev, const char *name,
				  const char *const *parent_names, u8 num_parents,
				  struct gpio_desc *gpiod, unsigned long flags)
{
	struct clk_hw *hw = clk_hw_register_gpio_mux(dev, name, parent_names, num_parents, gpiod,
						     flags);

	return IS_ERR(hw) ? (struct clk *)hw : hw->clk;
}
EXPORT_SYMBOL_GPL(clk_register_gpio_mux);

} // extern "C"
