/* SPDX-License-Identifier: GPL-2.0 */
/* What the GIC drivers hand to KVM: the virtual interface's resources. */
#ifndef _NORVA_IRQCHIP_ARM_GIC_COMMON_H
#define _NORVA_IRQCHIP_ARM_GIC_COMMON_H

#include <norva/compiler.h>
#include <norva/ioport.h>
#include <norva/types.h>

enum gic_type {
	GIC_V2,
	GIC_V3,
};

struct gic_kvm_info {
	enum gic_type type;
	struct resource vcpu;   /* virtual CPU interface */
	unsigned int maint_irq; /* maintenance interrupt */
	struct resource vctrl;  /* virtual interface control registers */
	bool has_v4;
};

__BEGIN_DECLS
void gic_set_kvm_info(const struct gic_kvm_info *info);
const struct gic_kvm_info *gic_get_kvm_info(void);
__END_DECLS

#endif
