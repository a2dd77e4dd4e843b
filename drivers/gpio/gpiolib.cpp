// SPDX-License-Identifier: GPL-2.0
/*
 * The GPIO consumer interface over line descriptors whose controller
 * supplies the accessors. No controller driver is built yet, so a lookup
 * through the device tree finds the property but no line and defers.
 */
#include <norva/device.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/gpio/consumer.h>
#include <norva/of.h>
#include <norva/sprintf.h>

extern "C" {

int gpiod_get_value(const struct gpio_desc *desc)
{
	int v = desc->get(const_cast<struct gpio_desc *>(desc));

	return v < 0 ? v : (!!v ^ desc->active_low);
}
EXPORT_SYMBOL_GPL(gpiod_get_value);

void gpiod_set_value(struct gpio_desc *desc, int value)
{
	desc->set(desc, !!value ^ desc->active_low);
}
EXPORT_SYMBOL_GPL(gpiod_set_value);

int gpiod_get_value_cansleep(const struct gpio_desc *desc)
{
	return gpiod_get_value(desc);
}
EXPORT_SYMBOL_GPL(gpiod_get_value_cansleep);

void gpiod_set_value_cansleep(struct gpio_desc *desc, int value)
{
	gpiod_set_value(desc, value);
}
EXPORT_SYMBOL_GPL(gpiod_set_value_cansleep);

struct gpio_desc *devm_gpiod_get(struct device *dev, const char *con_id, enum gpiod_flags flags)
{
	static const char *const suffixes[] = {"gpios", "gpio"};
	char prop[32];

	if (!dev->of_node)
		return (struct gpio_desc *)ERR_PTR(-ENOENT);
	for (const char *suffix : suffixes) {
		if (con_id)
			snprintf(prop, sizeof(prop), "%s-%s", con_id, suffix);
		else
			snprintf(prop, sizeof(prop), "%s", suffix);
		if (of_find_property(dev->of_node, prop, nullptr))
			return (struct gpio_desc *)ERR_PTR(-EPROBE_DEFER);
	}
	return (struct gpio_desc *)ERR_PTR(-ENOENT);
}
EXPORT_SYMBOL_GPL(devm_gpiod_get);

} // extern "C"
