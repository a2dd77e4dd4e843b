/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The Versatile Express configuration bus: functions (oscillators, resets,
 * shutdown) reached through a bridge at a (site, position, dcc, function,
 * device) address, each offered to its driver as a register map.
 */
#pragma once

#include <norva/mutex.h>
#include <norva/types.h>

struct device;
struct device_node;
struct regmap;

/* A function's site, in the "arm,vexpress,site" property. */
#define VEXPRESS_SITE_MB 0
#define VEXPRESS_SITE_DB1 1
#define VEXPRESS_SITE_DB2 2
#define VEXPRESS_SITE_MASTER 0xf

struct vexpress_config_bridge_ops {
	struct regmap *(*regmap_init)(struct device *dev, void *context);
	void (*regmap_exit)(struct regmap *regmap, void *context);
};

extern "C" {

/* Serialises configuration transactions for bridges that need it. */
extern struct mutex vexpress_config_mutex;

void vexpress_config_set_master(u32 site);
u32 vexpress_config_get_master(void);
void vexpress_config_lock(void *arg) __acquire_cap(vexpress_config_mutex);
void vexpress_config_unlock(void *arg) __release_cap(vexpress_config_mutex);

int vexpress_config_get_topo(struct device_node *node, u32 *site, u32 *position, u32 *dcc);

struct device *vexpress_config_bridge_register(struct device *parent,
					       const struct vexpress_config_bridge_ops *ops,
					       void *context);
struct regmap *devm_regmap_init_vexpress_config(struct device *dev);

} /* extern "C" */
