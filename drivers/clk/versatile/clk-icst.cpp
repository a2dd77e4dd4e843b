// SPDX-License-Identifier: GPL-2.0
/*
 * ICST clocks of the ARM reference boards' system controllers: the words
 * sit in a VCO control register (laid out per board), written between an
 * unlock and a lock of the controller's clock registers.
 */
#include <norva/clk-icst.h>
#include <norva/clk-provider.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/io.h>
#include <norva/printk.h>
#include <norva/regmap.h>
#include <norva/slab.h>
#include <norva/string.h>

/* Writing this to the lock register unlocks the clock registers; 0 locks them. */
#define VERSATILE_LOCK_VAL 0xA05F

#define INTEGRATOR_AP_PCI_25_33_MHZ 0x100

struct clk_icst {
	struct clk_hw hw;
	struct regmap *map;
	u32 vcoreg_off;
	u32 lockreg_off;
	struct icst_params *params;
	unsigned long rate;
	enum icst_control_type ctype;
};

#define to_icst(_hw) container_of(_hw, struct clk_icst, hw)

static int vco_get(struct clk_icst *icst, struct icst_vco *vco)
{
	u32 val;
	int ret = regmap_read(icst->map, icst->vcoreg_off, &val);

	if (ret)
		return ret;
	switch (icst->ctype) {
	case ICST_INTEGRATOR_AP_CM:
		vco->v = val & 0xff;
		vco->r = 22;
		vco->s = 1;
		break;
	case ICST_INTEGRATOR_AP_SYS:
		vco->v = val & 0xff;
		vco->r = 46;
		vco->s = 3;
		break;
	case ICST_INTEGRATOR_AP_PCI:
		vco->v = val & INTEGRATOR_AP_PCI_25_33_MHZ ? 17 : 14;
		vco->r = 22;
		vco->s = 1;
		break;
	case ICST_INTEGRATOR_CP_CM_CORE:
		vco->v = val & 0xff;
		vco->r = 22;
		vco->s = (val >> 8) & 7;
		break;
	case ICST_INTEGRATOR_CP_CM_MEM:
		vco->v = (val >> 12) & 0xff;
		vco->r = 22;
		vco->s = (val >> 20) & 7;
		break;
	default:
		vco->v = val & 0x1ff;
		vco->r = (val >> 9) & 0x7f;
		vco->s = (val >> 16) & 7;
		break;
	}
	return 0;
}

/* Unlock, update the masked bits, lock; the first failure is returned. */
static int icst_locked_update(struct clk_icst *icst, u32 mask, u32 val)
{
	u32 old;
	int ret = regmap_write(icst->map, icst->lockreg_off, VERSATILE_LOCK_VAL);

	if (ret)
		return ret;
	ret = regmap_read(icst->map, icst->vcoreg_off, &old);
	if (!ret)
		ret = regmap_write(icst->map, icst->vcoreg_off, (old & ~mask) | (val & mask));
	/* Lock again even after a failed update. */
	int lock_ret = regmap_write(icst->map, icst->lockreg_off, 0);

	return ret ? ret : lock_ret;
}

static int vco_set(struct clk_icst *icst, struct icst_vco vco)
{
	u32 mask, val;

	switch (icst->ctype) {
	case ICST_INTEGRATOR_AP_CM:
		mask = 0xff;
		val = vco.v & 0xff;
		if (vco.v & 0x100)
			pr_err("ICST error: tried to set bit 8 of VDW\n");
		if (vco.s != 1)
			pr_err("ICST error: tried to use VOD != 1\n");
		if (vco.r != 22)
			pr_err("ICST error: tried to use RDW != 22\n");
		break;
	case ICST_INTEGRATOR_AP_SYS:
		mask = 0xff;
		val = vco.v & 0xff;
		if (vco.v & 0x100)
			pr_err("ICST error: tried to set bit 8 of VDW\n");
		if (vco.s != 3)
			pr_err("ICST error: tried to use VOD != 3\n");
		if (vco.r != 46)
			pr_err("ICST error: tried to use RDW != 46\n");
		break;
	case ICST_INTEGRATOR_CP_CM_CORE:
		mask = 0x7ff;
		val = (vco.v & 0xff) | ((u32)vco.s << 8);
		if (vco.v & 0x100)
			pr_err("ICST error: tried to set bit 8 of VDW\n");
		if (vco.r != 22)
			pr_err("ICST error: tried to use RDW != 22\n");
		break;
	case ICST_INTEGRATOR_CP_CM_MEM:
		mask = 0x7ff000;
		val = ((u32)(vco.v & 0xff) << 12) | ((u32)vco.s << 20);
		if (vco.v & 0x100)
			pr_err("ICST error: tried to set bit 8 of VDW\n");
		if (vco.r != 22)
			pr_err("ICST error: tried to use RDW != 22\n");
		break;
	default:
		mask = 0x7ffff;
		val = vco.v | ((u32)vco.r << 9) | ((u32)vco.s << 16);
		break;
	}
	pr_debug("ICST: new val = 0x%08x\n", val);
	return icst_locked_update(icst, mask, val);
}

extern "C" {

static unsigned long icst_recalc_rate(struct clk_hw *hw, unsigned long parent_rate)
{
	struct clk_icst *icst = to_icst(hw);
	struct icst_vco vco;

	if (parent_rate)
		icst->params->ref = parent_rate;
	if (vco_get(icst, &vco)) {
		pr_err("ICST: could not get VCO setting\n");
		return 0;
	}
	icst->rate = icst_hz(icst->params, vco);
	return icst->rate;
}

static unsigned long icst_round_steps(unsigned long rate, unsigned long lo, unsigned long hi,
				      unsigned long step)
{
	if (rate <= lo)
		return lo;
	if (rate >= hi)
		return hi;
	return (rate + step / 2) / step * step;
}

static long icst_round_rate(struct clk_hw *hw, unsigned long rate, unsigned long *prate)
{
	struct clk_icst *icst = to_icst(hw);

	switch (icst->ctype) {
	case ICST_INTEGRATOR_AP_CM:
	case ICST_INTEGRATOR_CP_CM_CORE:
		return (long)icst_round_steps(rate, 12000000, 160000000, 1000000);
	case ICST_INTEGRATOR_CP_CM_MEM:
		return (long)icst_round_steps(rate, 6000000, 66000000, 500000);
	case ICST_INTEGRATOR_AP_SYS:
		return (long)icst_round_steps(rate, 3000000, 50000000, 250000);
	case ICST_INTEGRATOR_AP_PCI:
		return rate >= 29000000 ? 33000000 : 25000000;
	default:
		return (long)icst_hz(icst->params, icst_hz_to_vco(icst->params, rate));
	}
}

static int icst_set_rate(struct clk_hw *hw, unsigned long rate, unsigned long parent_rate)
{
	struct clk_icst *icst = to_icst(hw);
	struct icst_vco vco;

	if (icst->ctype == ICST_INTEGRATOR_AP_PCI) {
		u32 val;

		if (rate == 25000000) {
			val = 0;
		} else if (rate == 33000000) {
			val = INTEGRATOR_AP_PCI_25_33_MHZ;
		} else {
			pr_err("ICST: cannot set PCI frequency %lu\n", rate);
			return -EINVAL;
		}
		return icst_locked_update(icst, INTEGRATOR_AP_PCI_25_33_MHZ, val);
	}
	if (parent_rate)
		icst->params->ref = parent_rate;
	vco = icst_hz_to_vco(icst->params, rate);
	icst->rate = icst_hz(icst->params, vco);
	return vco_set(icst, vco);
}

static const struct clk_ops icst_ops = {
	.recalc_rate = icst_recalc_rate,
	.round_rate = icst_round_rate,
	.set_rate = icst_set_rate,
};

struct clk *icst_clk_setup(struct device *dev, const struct clk_icst_desc *desc, const char *name,
			   const char *parent_name, struct regmap *map,
			   enum icst_control_type ctype)
{
	struct clk_init_data init;
	struct clk_icst *icst;
	struct icst_params *pclone;
	struct clk *clk;

	icst = (struct clk_icst *)kzalloc(sizeof(*icst), GFP_KERNEL);
	if (!icst)
		return (struct clk *)ERR_PTR(-ENOMEM);
	pclone = (struct icst_params *)kmemdup(desc->params, sizeof(*pclone), GFP_KERNEL);
	if (!pclone) {
		kfree(icst);
		return (struct clk *)ERR_PTR(-ENOMEM);
	}
	init.name = name;
	init.ops = &icst_ops;
	init.flags = 0;
	init.parent_names = parent_name ? &parent_name : nullptr;
	init.num_parents = parent_name ? 1 : 0;
	icst->map = map;
	icst->hw.init = &init;
	icst->params = pclone;
	icst->vcoreg_off = desc->vco_offset;
	icst->lockreg_off = desc->lock_offset;
	icst->ctype = ctype;

	clk = clk_register(dev, &icst->hw);
	if (IS_ERR(clk)) {
		kfree(pclone);
		kfree(icst);
	}
	return clk;
}

/* The memory-mapped controller as a register map: 32-bit registers, stride 4. */
static int icst_mmio_read(void *context, unsigned int reg, unsigned int *val)
{
	*val = readl((u8 __iomem *)context + reg);
	return 0;
}

static int icst_mmio_write(void *context, unsigned int reg, unsigned int val)
{
	writel(val, (u8 __iomem *)context + reg);
	return 0;
}

static const struct regmap_config icst_regmap_conf = {
	.reg_bits = 32,
	.reg_stride = 4,
	.val_bits = 32,
	.reg_read = icst_mmio_read,
	.reg_write = icst_mmio_write,
};

struct clk *icst_clk_register(struct device *dev, const struct clk_icst_desc *desc,
			      const char *name, const char *parent_name, void __iomem *base)
{
	struct regmap *map = regmap_init(dev, nullptr, (void *)base, &icst_regmap_conf);

	if (IS_ERR(map)) {
		pr_err("could not initialize ICST regmap\n");
		return (struct clk *)map;
	}
	return icst_clk_setup(dev, desc, name, parent_name, map, ICST_VERSATILE);
}
EXPORT_SYMBOL_GPL(icst_clk_register);

} // extern "C"
