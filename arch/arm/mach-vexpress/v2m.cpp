// SPDX-License-Identifier: GPL-2.0
/* The Versatile Express device-tree machine. */
#include <norva/init.h>

#include <asm/mach/arch.h>

#include "core.h"

static const char *const v2m_dt_match[] __initconst = {
	"arm,vexpress",
	nullptr,
};

DT_MACHINE_START(VEXPRESS_DT, "ARM-Versatile Express")
	.dt_compat = v2m_dt_match,
	.l2c_aux_val = 0x00400000,
	.l2c_aux_mask = 0xfe0fffff,
	.smp = &vexpress_smp_dt_ops,
	.smp_init = vexpress_smp_init_ops,
MACHINE_END
