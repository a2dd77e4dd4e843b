/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The hypervisor's steal clock: time this virtual CPU was runnable but
 * not running. A guest-support driver installs the operation and turns
 * the key on; until then the clock is never read.
 */
#ifndef _ASM_ARM_PARAVIRT_H
#define _ASM_ARM_PARAVIRT_H

#include <norva/compiler.h>
#include <norva/jump_label.h>
#include <norva/types.h>

struct pv_time_ops {
	u64 (*steal_clock)(int cpu); /* ns stolen from cpu since boot */
};

__BEGIN_DECLS
extern struct pv_time_ops pv_time_ops;
DECLARE_STATIC_KEY_FALSE(paravirt_steal_enabled);
__END_DECLS

static inline u64 paravirt_steal_clock(int cpu)
{
	return pv_time_ops.steal_clock(cpu);
}

#endif /* _ASM_ARM_PARAVIRT_H */
