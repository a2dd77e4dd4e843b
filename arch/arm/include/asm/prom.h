/* SPDX-License-Identifier: GPL-2.0 */
/* Machine selection from the boot data: a device tree, else a tag list. */
#ifndef __ASMARM_PROM_H
#define __ASMARM_PROM_H

#include <norva/compiler.h>
#include <norva/types.h>

struct machine_desc;
struct device_node;

__BEGIN_DECLS

/* The descriptor for the device tree at dt_phys, or NULL without a valid tree. */
const struct machine_desc *setup_machine_fdt(phys_addr_t dt_phys);

/* Builds the CPU logical map from /cpus of the unflattened tree. */
void arm_dt_init_cpu_maps(void);

/* The descriptor for machine number machine_nr (tag-list boot), or NULL. */
const struct machine_desc *setup_machine_tags(phys_addr_t __atags_pointer,
					      unsigned int machine_nr);

/* The next descriptor in table order, its compatible list in *match; NULL at the end. */
const void *arch_get_next_mach(const char *const **match);

/* 1 and SMP operations installed when the node's "enable-method" is known, else 0. */
int set_smp_ops_by_method(struct device_node *node);

__END_DECLS

#endif
