/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Register maps: uniform register access to a device whose registers are
 * reached through callbacks (a configuration bus, a bridge). Only maps
 * without a bus of their own are built: every access goes through the
 * configuration's reg_read/reg_write under its lock callbacks.
 */
#pragma once

#include <norva/err.h>
#include <norva/types.h>

struct device;
struct regmap;
struct regmap_bus;
struct lock_class_key;

typedef void (*regmap_lock)(void *);
typedef void (*regmap_unlock)(void *);

struct regmap_config {
	const char *name;
	int reg_bits;
	int reg_stride; /* 0 means 1 */
	int val_bits;
	/* Accesses above max_register fail with -EIO (0: no limit). */
	unsigned int max_register;
	int (*reg_read)(void *context, unsigned int reg, unsigned int *val);
	int (*reg_write)(void *context, unsigned int reg, unsigned int val);
	/* Taken around every access with lock_arg; without them the map uses no lock. */
	regmap_lock lock;
	regmap_unlock unlock;
	void *lock_arg;
};

extern "C" {

struct regmap *__regmap_init(struct device *dev, const struct regmap_bus *bus, void *bus_context,
			     const struct regmap_config *config, struct lock_class_key *lock_key,
			     const char *lock_name);
void regmap_exit(struct regmap *map);
struct device *regmap_get_device(struct regmap *map);

int regmap_read(struct regmap *map, unsigned int reg, unsigned int *val);
int regmap_write(struct regmap *map, unsigned int reg, unsigned int val);

} /* extern "C" */

static inline struct regmap *regmap_init(struct device *dev, const struct regmap_bus *bus,
					 void *bus_context, const struct regmap_config *config)
{
	return __regmap_init(dev, bus, bus_context, config, nullptr, nullptr);
}
