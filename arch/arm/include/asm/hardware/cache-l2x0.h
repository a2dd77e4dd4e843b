/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The L2C-210/220/310 outer cache controllers: set-up by machine code that
 * maps the controller itself, or from the device tree, and the saved
 * configuration that resume code writes back.
 */
#ifndef _ASM_ARM_HARDWARE_CACHE_L2X0_H
#define _ASM_ARM_HARDWARE_CACHE_L2X0_H

#include <norva/compiler.h>
#include <norva/types.h>

#define L2X0_CACHE_ID 0x000
#define L2X0_CACHE_TYPE 0x004
#define L2X0_CTRL 0x100
#define L2X0_AUX_CTRL 0x104
#define L310_TAG_LATENCY_CTRL 0x108
#define L310_DATA_LATENCY_CTRL 0x10C
#define L2X0_CACHE_SYNC 0x730
#define L2X0_DUMMY_REG 0x740
#define L2X0_INV_LINE_PA 0x770
#define L2X0_INV_WAY 0x77C
#define L2X0_CLEAN_LINE_PA 0x7B0
#define L2X0_CLEAN_WAY 0x7BC
#define L2X0_CLEAN_INV_LINE_PA 0x7F0
#define L2X0_CLEAN_INV_WAY 0x7FC
#define L2X0_LOCKDOWN_WAY_D_BASE 0x900
#define L2X0_LOCKDOWN_WAY_I_BASE 0x904
#define L2X0_LOCKDOWN_STRIDE 0x08
#define L310_ADDR_FILTER_START 0xC00
#define L310_ADDR_FILTER_END 0xC04
#define L2X0_DEBUG_CTRL 0xF40
#define L310_PREFETCH_CTRL 0xF60
#define L310_POWER_CTRL 0xF80

#define L2X0_CACHE_ID_PART_MASK (0xf << 6)
#define L2X0_CACHE_ID_PART_L210 (1 << 6)
#define L2X0_CACHE_ID_PART_L220 (2 << 6)
#define L2X0_CACHE_ID_PART_L310 (3 << 6)
#define L2X0_CACHE_ID_RTL_MASK 0x3f
#define L310_CACHE_ID_RTL_R2P0 0x04
#define L310_CACHE_ID_RTL_R3P0 0x05
#define L310_CACHE_ID_RTL_R3P1 0x06
#define L310_CACHE_ID_RTL_R3P2 0x08

#define L2C_AUX_CTRL_WAY_SIZE_SHIFT 17
#define L2C_AUX_CTRL_WAY_SIZE_MASK (7 << 17)
#define L2C_AUX_CTRL_PARITY_ENABLE (1u << 21)
#define L2C_AUX_CTRL_SHARED_OVERRIDE (1u << 22)
#define L2X0_AUX_CTRL_DATA_RD_LATENCY_SHIFT 0
#define L2X0_AUX_CTRL_DATA_WR_LATENCY_SHIFT 3
#define L2X0_AUX_CTRL_TAG_LATENCY_SHIFT 6
#define L2X0_AUX_CTRL_DIRTY_LATENCY_SHIFT 9
#define L2X0_AUX_CTRL_ASSOC_SHIFT 13
#define L2X0_AUX_CTRL_ASSOC_MASK (15 << 13)
#define L310_AUX_CTRL_FULL_LINE_ZERO (1u << 0)
#define L310_AUX_CTRL_ASSOCIATIVITY_16 (1u << 16)
#define L310_AUX_CTRL_NS_LOCKDOWN (1u << 26)
#define L310_AUX_CTRL_DATA_PREFETCH (1u << 28)
#define L310_AUX_CTRL_INSTR_PREFETCH (1u << 29)
#define L310_AUX_CTRL_EARLY_BRESP (1u << 30)

#define L310_PREFETCH_CTRL_OFFSET_MASK 0x1f
#define L310_PREFETCH_CTRL_DBL_LINEFILL_INCR (1u << 23)
#define L310_PREFETCH_CTRL_PREFETCH_DROP (1u << 24)
#define L310_PREFETCH_CTRL_DBL_LINEFILL_WRAP (1u << 27)
#define L310_PREFETCH_CTRL_DATA_PREFETCH (1u << 28)
#define L310_PREFETCH_CTRL_INSTR_PREFETCH (1u << 29)
#define L310_PREFETCH_CTRL_DBL_LINEFILL (1u << 30)
#define L310_DYNAMIC_CLK_GATING_EN (1u << 1)
#define L310_STNDBY_MODE_EN (1u << 0)

/* The saved configuration, in the order the early resume code reads it. */
struct l2x0_regs {
	unsigned long phy_base;
	unsigned long aux_ctrl;
	unsigned long tag_latency;
	unsigned long data_latency;
	unsigned long filter_start;
	unsigned long filter_end;
	unsigned long prefetch_ctrl;
	unsigned long pwr_ctrl;
	unsigned long ctrl;
	unsigned long aux2_ctrl;
};

__BEGIN_DECLS
extern struct l2x0_regs l2x0_saved_regs;
/* Sets up the controller mapped at base: aux = (hardware & aux_mask) | aux_val. */
void l2x0_init(void __iomem *base, u32 aux_val, u32 aux_mask);
/* The same for the device tree's controller: 0, -ENODEV without one, -ENOMEM. */
int l2x0_of_init(u32 aux_val, u32 aux_mask);
__END_DECLS

#endif /* _ASM_ARM_HARDWARE_CACHE_L2X0_H */
