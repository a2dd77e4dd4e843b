// SPDX-License-Identifier: GPL-2.0
/*
 * Register maps over the configuration's own accessors: each access checks
 * the register number against max_register and the stride, then calls
 * reg_read or reg_write between the configuration's lock callbacks.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/regmap.h>
#include <norva/slab.h>

struct regmap {
	struct device *dev;
	void *bus_context;
	unsigned int max_register;
	int reg_stride;
	int (*reg_read)(void *context, unsigned int reg, unsigned int *val);
	int (*reg_write)(void *context, unsigned int reg, unsigned int val);
	regmap_lock lock;
	regmap_unlock unlock;
	void *lock_arg;
};

extern "C" {

struct regmap *__regmap_init(struct device *dev, const struct regmap_bus *bus, void *bus_context,
			     const struct regmap_config *config, struct lock_class_key *lock_key,
			     const char *lock_name)
{
	/* Maps over a register bus (I2C, SPI, memory) are not built. */
	if (!config || bus)
		return (struct regmap *)ERR_PTR(-EINVAL);
	if (config->reg_stride < 0 || (config->lock == nullptr) != (config->unlock == nullptr))
		return (struct regmap *)ERR_PTR(-EINVAL);

	struct regmap *map = (struct regmap *)kzalloc(sizeof(*map), GFP_KERNEL);
	if (!map)
		return (struct regmap *)ERR_PTR(-ENOMEM);
	map->dev = dev;
	map->bus_context = bus_context;
	map->max_register = config->max_register;
	map->reg_stride = config->reg_stride ? config->reg_stride : 1;
	map->reg_read = config->reg_read;
	map->reg_write = config->reg_write;
	map->lock = config->lock;
	map->unlock = config->unlock;
	map->lock_arg = config->lock_arg;
	return map;
}
EXPORT_SYMBOL_GPL(__regmap_init);

void regmap_exit(struct regmap *map)
{
	kfree(map);
}
EXPORT_SYMBOL_GPL(regmap_exit);

struct device *regmap_get_device(struct regmap *map)
{
	return map->dev;
}
EXPORT_SYMBOL_GPL(regmap_get_device);

static bool regmap_reg_valid(const struct regmap *map, unsigned int reg)
{
	if (map->max_register && reg > map->max_register)
		return false;
	return reg % map->reg_stride == 0;
}

int regmap_read(struct regmap *map, unsigned int reg, unsigned int *val)
{
	if (!regmap_reg_valid(map, reg))
		return -EIO;
	if (!map->reg_read)
		return -EIO;
	if (map->lock)
		map->lock(map->lock_arg);
	int ret = map->reg_read(map->bus_context, reg, val);
	if (map->unlock)
		map->unlock(map->lock_arg);
	return ret;
}
EXPORT_SYMBOL_GPL(regmap_read);

int regmap_write(struct regmap *map, unsigned int reg, unsigned int val)
{
	if (!regmap_reg_valid(map, reg))
		return -EIO;
	if (!map->reg_write)
		return -EIO;
	if (map->lock)
		map->lock(map->lock_arg);
	int ret = map->reg_write(map->bus_context, reg, val);
	if (map->unlock)
		map->unlock(map->lock_arg);
	return ret;
}
EXPORT_SYMBOL_GPL(regmap_write);

} /* extern "C" */
