/* SPDX-License-Identifier: GPL-2.0 */
/*
 * STMP-style peripheral register blocks: a control register at offset 0
 * with set, clear and toggle aliases at 4, 8 and 12; bit 31 is the soft
 * reset (SFTRST), bit 30 the clock gate (CLKGATE).
 */
#ifndef _NORVA_STMP_DEVICE_H
#define _NORVA_STMP_DEVICE_H

#include <norva/compiler.h>

#define STMP_OFFSET_REG_SET 0x4
#define STMP_OFFSET_REG_CLR 0x8
#define STMP_OFFSET_REG_TOG 0xc

#define STMP_MODULE_CLKGATE (1u << 30)
#define STMP_MODULE_SFTRST (1u << 31)

__BEGIN_DECLS
/* Soft-resets the block and ungates its clock: 0 or -ETIMEDOUT. May busy-wait. */
[[nodiscard]] int stmp_reset_block(void __iomem *reset_addr);
__END_DECLS

#endif /* _NORVA_STMP_DEVICE_H */
