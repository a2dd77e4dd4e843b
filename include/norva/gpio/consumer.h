/* SPDX-License-Identifier: GPL-2.0 */
/*
 * GPIO consumers: a descriptor per line, read and driven by its logical
 * value (active-low lines inverted). Until GPIO controllers are built, a
 * descriptor is a line of a controller that supplies get/set callbacks;
 * lookups from the device tree find no controller and defer.
 */
#ifndef _NORVA_GPIO_CONSUMER_H
#define _NORVA_GPIO_CONSUMER_H

#include <norva/compiler.h>
#include <norva/types.h>

struct device;

/* One line: its controller's accessors and whether it is active low. */
struct gpio_desc {
	int (*get)(struct gpio_desc *desc);
	void (*set)(struct gpio_desc *desc, int value);
	bool active_low;
	void *data;
};

enum gpiod_flags {
	GPIOD_ASIS = 0,
	GPIOD_IN = 1,
	GPIOD_OUT_LOW = 3,
	GPIOD_OUT_HIGH = 7,
};

__BEGIN_DECLS
/* The logical value (0 or 1) of the line; atomic context. */
int gpiod_get_value(const struct gpio_desc *desc);
void gpiod_set_value(struct gpio_desc *desc, int value);
/* The same for lines whose controller may sleep; process context. */
int gpiod_get_value_cansleep(const struct gpio_desc *desc);
void gpiod_set_value_cansleep(struct gpio_desc *desc, int value);
/*
 * The line named "<con_id>-gpios" (or "-gpio") in dev's node, driven as
 * flags says: -ENOENT without the property, -EPROBE_DEFER while no
 * controller serves it (none is built yet).
 */
[[nodiscard]] struct gpio_desc *devm_gpiod_get(struct device *dev, const char *con_id,
					       enum gpiod_flags flags);
__END_DECLS

#endif /* _NORVA_GPIO_CONSUMER_H */
