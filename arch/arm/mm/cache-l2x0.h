/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Shared by the L2C controller files: the variant records, the controller
 * state, and the register accessors (cache-l2x0-io.cpp), which are the
 * only code touching the controller's registers.
 */
#ifndef _ARCH_ARM_MM_CACHE_L2X0_H
#define _ARCH_ARM_MM_CACHE_L2X0_H

#include <norva/compiler.h>
#include <norva/types.h>

#include <asm/hardware/cache-l2x0.h>
#include <asm/outercache.h>

struct device_node;

struct l2c_init_data {
	const char *type;
	unsigned way_size_0;
	unsigned num_lock;
	void (*of_parse)(const struct device_node *, u32 *, u32 *);
	void (*enable)(unsigned num_lock);
	void (*fixup)(u32 cache_id, struct outer_cache_fns *fns);
	void (*save)(void);
	void (*configure)(void);
	void (*unlock)(unsigned num_lock);
	struct outer_cache_fns outer_cache;
};

__BEGIN_DECLS
extern const struct l2c_init_data l2c210_data, l2c220_data, l2c310_init_fns;
extern const struct l2c_init_data of_l2c210_data, of_l2c220_data, of_l2c310_data,
	of_l2c310_coherent_data;
/* Set by the device-tree parse: the A9-specific features are not wanted. */
extern bool l2x0_bresp_disable, l2x0_flz_disable;

/* Register access relative to the mapped controller. */
void l2c_set_base(void __iomem *base);
u32 l2c_read(unsigned int reg);
void l2c_write(u32 val, unsigned int reg);
/* The processor's main ID (to recognise a Cortex-A9). */
u32 l2c_read_cpuid_id(void);

/* 0 or -ENOMEM. */
int __l2c_init(const struct l2c_init_data *data, u32 aux_val, u32 aux_mask, u32 cache_id,
	       bool nosync);
__END_DECLS

#endif /* _ARCH_ARM_MM_CACHE_L2X0_H */
