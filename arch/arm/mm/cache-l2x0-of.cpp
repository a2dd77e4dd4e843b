// SPDX-License-Identifier: GPL-2.0
/*
 * The L2C controller from the device tree: latencies, size, associativity,
 * address filter, prefetch and power settings become the auxiliary value
 * and the saved registers the enable sequence writes.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/io.h>
#include <norva/ioport.h>
#include <norva/kernel.h>
#include <norva/log2.h>
#include <norva/mod_devicetable.h>
#include <norva/of.h>
#include <norva/of_address.h>
#include <norva/printk.h>
#include <norva/sizes.h>
#include <norva/string.h>

#include "cache-l2x0.h"

/* Reads one cell of a property; false when it is absent or too short. */
static bool l2c_of_u32(const struct device_node *np, const char *name, u32 index, u32 *val)
{
	return !of_property_read_u32_index(np, name, index, val);
}

static int __init l2x0_cache_size_of_parse(const struct device_node *np, u32 *aux_val,
					   u32 *aux_mask, u32 *associativity, u32 max_way_size)
{
	u32 cache_size = 0, sets = 0, block_size = 0, line_size = 0, way_size, way_size_bits;
	const u32 cache_line = 32;

	l2c_of_u32(np, "cache-size", 0, &cache_size);
	l2c_of_u32(np, "cache-sets", 0, &sets);
	l2c_of_u32(np, "cache-block-size", 0, &block_size);
	l2c_of_u32(np, "cache-line-size", 0, &line_size);
	if (!cache_size || !sets)
		return -ENODEV;
	if (!line_size) {
		if (block_size) {
			line_size = block_size;
		} else {
			line_size = cache_line;
			pr_warn("L2C OF: no cache block/line size given: falling back to default size %d bytes\n",
				line_size);
		}
	}
	if (line_size != cache_line)
		pr_warn("L2C OF: DT supplied line size %d bytes does not match hardware line size of %d bytes\n",
			line_size, cache_line);

	way_size = sets * line_size;
	*associativity = cache_size / way_size;
	if (way_size > max_way_size) {
		pr_err("L2C OF: set size %dKB is too large\n", way_size >> 10);
		return -EINVAL;
	}
	pr_info("L2C OF: override cache size: %d bytes (%dKB)\n", cache_size, cache_size >> 10);
	pr_info("L2C OF: override line size: %d bytes\n", line_size);
	pr_info("L2C OF: override way size: %d bytes (%dKB)\n", way_size, way_size >> 10);
	pr_info("L2C OF: override associativity: %d\n", *associativity);

	/* 16 KiB is code 1, ..., 512 KiB is code 6. */
	way_size_bits = ilog2(way_size >> 10) - 3;
	if (way_size_bits < 1 || way_size_bits > 6 || (way_size >> 10) != (1u << (way_size_bits + 3))) {
		pr_err("L2C OF: cache way size illegal: %dKB is not mapped\n", way_size >> 10);
		return -EINVAL;
	}
	*aux_val |= way_size_bits << L2C_AUX_CTRL_WAY_SIZE_SHIFT;
	*aux_mask &= ~L2C_AUX_CTRL_WAY_SIZE_MASK;
	return 0;
}

static void __init l2x0_of_parse(const struct device_node *np, u32 *aux_val, u32 *aux_mask)
{
	u32 data[2] = {0, 0}, tag = 0, dirty = 0, val = 0, mask = 0, assoc;

	l2c_of_u32(np, "arm,tag-latency", 0, &tag);
	if (tag) {
		mask |= 7u << L2X0_AUX_CTRL_TAG_LATENCY_SHIFT;
		val |= (tag - 1) << L2X0_AUX_CTRL_TAG_LATENCY_SHIFT;
	}
	if (l2c_of_u32(np, "arm,data-latency", 0, &data[0]) &&
	    l2c_of_u32(np, "arm,data-latency", 1, &data[1]) && data[0] && data[1]) {
		mask |= 7u << L2X0_AUX_CTRL_DATA_RD_LATENCY_SHIFT | 7u << L2X0_AUX_CTRL_DATA_WR_LATENCY_SHIFT;
		val |= (data[0] - 1) << L2X0_AUX_CTRL_DATA_RD_LATENCY_SHIFT |
		       (data[1] - 1) << L2X0_AUX_CTRL_DATA_WR_LATENCY_SHIFT;
	}
	l2c_of_u32(np, "arm,dirty-latency", 0, &dirty);
	if (dirty) {
		mask |= 7u << L2X0_AUX_CTRL_DIRTY_LATENCY_SHIFT;
		val |= (dirty - 1) << L2X0_AUX_CTRL_DIRTY_LATENCY_SHIFT;
	}
	if (of_property_read_bool(np, "arm,parity-enable"))
		val |= L2C_AUX_CTRL_PARITY_ENABLE;
	if (of_property_read_bool(np, "arm,shared-override"))
		val |= L2C_AUX_CTRL_SHARED_OVERRIDE;

	if (l2x0_cache_size_of_parse(np, &val, &mask, &assoc, SZ_256K))
		return;
	if (assoc > 8) {
		pr_err("l2x0 of: cache setting yield too high associativity\n");
		pr_err("l2x0 of: %d calculated, max 8\n", assoc);
	} else {
		mask |= L2X0_AUX_CTRL_ASSOC_MASK;
		val |= assoc << L2X0_AUX_CTRL_ASSOC_SHIFT;
	}
	*aux_val &= ~mask;
	*aux_val |= val;
	*aux_mask &= ~mask;
}

/* Reads a u32 setting; logs msg when the property is present without a readable value. */
static bool l2c310_of_setting(const struct device_node *np, const char *name, u32 *val,
			      const char *msg)
{
	if (!of_find_property(np, name, nullptr))
		return false;
	if (of_property_read_u32(np, name, val)) {
		pr_err("%s", msg);
		return false;
	}
	return true;
}

static void __init l2c310_of_parse(const struct device_node *np, u32 *aux_val, u32 *aux_mask)
{
	u32 tag[3] = {0, 0, 0}, data[3] = {0, 0, 0}, filter[2] = {0, 0}, assoc, prefetch, power, val;
	int ret;

	for (int i = 0; i < 3; i++) {
		l2c_of_u32(np, "arm,tag-latency", (u32)i, &tag[i]);
		l2c_of_u32(np, "arm,data-latency", (u32)i, &data[i]);
	}
	if (tag[0] && tag[1] && tag[2])
		l2x0_saved_regs.tag_latency = (tag[1] - 1) << 8 | (tag[0] - 1) << 4 | (tag[2] - 1);
	if (data[0] && data[1] && data[2])
		l2x0_saved_regs.data_latency = (data[1] - 1) << 8 | (data[0] - 1) << 4 | (data[2] - 1);
	if (l2c_of_u32(np, "arm,filter-ranges", 0, &filter[0]) &&
	    l2c_of_u32(np, "arm,filter-ranges", 1, &filter[1]) && filter[1]) {
		l2x0_saved_regs.filter_end = ALIGN(filter[0] + filter[1], SZ_1M);
		l2x0_saved_regs.filter_start = (filter[0] & ~(SZ_1M - 1)) | 1;
	}

	ret = l2x0_cache_size_of_parse(np, aux_val, aux_mask, &assoc, SZ_512K);
	if (!ret) {
		switch (assoc) {
		case 16:
			*aux_val |= L310_AUX_CTRL_ASSOCIATIVITY_16;
			*aux_mask &= ~L2X0_AUX_CTRL_ASSOC_MASK;
			break;
		case 8:
			*aux_val &= ~L310_AUX_CTRL_ASSOCIATIVITY_16;
			*aux_mask &= ~L2X0_AUX_CTRL_ASSOC_MASK;
			break;
		default:
			pr_err("L2C-310 OF cache associativity %d invalid, only 8 or 16 permitted\n", assoc);
			break;
		}
	}
	if (of_property_read_bool(np, "arm,shared-override")) {
		*aux_val |= L2C_AUX_CTRL_SHARED_OVERRIDE;
		*aux_mask &= ~L2C_AUX_CTRL_SHARED_OVERRIDE;
	}
	if (of_property_read_bool(np, "arm,parity-enable")) {
		*aux_val |= L2C_AUX_CTRL_PARITY_ENABLE;
		*aux_mask &= ~L2C_AUX_CTRL_PARITY_ENABLE;
	} else if (of_property_read_bool(np, "arm,parity-disable")) {
		*aux_val &= ~L2C_AUX_CTRL_PARITY_ENABLE;
		*aux_mask &= ~L2C_AUX_CTRL_PARITY_ENABLE;
	}
	if (of_property_read_bool(np, "arm,early-bresp-disable"))
		l2x0_bresp_disable = true;
	if (of_property_read_bool(np, "arm,full-line-zero-disable"))
		l2x0_flz_disable = true;

	prefetch = (u32)l2x0_saved_regs.prefetch_ctrl;
	if (l2c310_of_setting(np, "arm,double-linefill", &val,
			      "L2C-310 OF arm,double-linefill property value is missing\n")) {
		if (val)
			prefetch |= L310_PREFETCH_CTRL_DBL_LINEFILL;
		else
			prefetch &= ~L310_PREFETCH_CTRL_DBL_LINEFILL;
	}
	if (l2c310_of_setting(np, "arm,double-linefill-incr", &val,
			      "L2C-310 OF arm,double-linefill-incr property value is missing\n")) {
		if (val)
			prefetch |= L310_PREFETCH_CTRL_DBL_LINEFILL_INCR;
		else
			prefetch &= ~L310_PREFETCH_CTRL_DBL_LINEFILL_INCR;
	}
	if (l2c310_of_setting(np, "arm,double-linefill-wrap", &val,
			      "L2C-310 OF arm,double-linefill-wrap property value is missing\n")) {
		if (!val)
			prefetch |= L310_PREFETCH_CTRL_DBL_LINEFILL_WRAP;
		else
			prefetch &= ~L310_PREFETCH_CTRL_DBL_LINEFILL_WRAP;
	}
	if (l2c310_of_setting(np, "arm,prefetch-drop", &val,
			      "L2C-310 OF arm,prefetch-drop property value is missing\n")) {
		if (val)
			prefetch |= L310_PREFETCH_CTRL_PREFETCH_DROP;
		else
			prefetch &= ~L310_PREFETCH_CTRL_PREFETCH_DROP;
	}
	if (l2c310_of_setting(np, "arm,prefetch-offset", &val,
			      "L2C-310 OF arm,prefetch-offset property value is missing\n")) {
		prefetch &= ~L310_PREFETCH_CTRL_OFFSET_MASK;
		prefetch |= val & L310_PREFETCH_CTRL_OFFSET_MASK;
	}
	if (l2c310_of_setting(np, "prefetch-data", &val,
			      "L2C-310 OF prefetch-data property value is missing\n")) {
		if (val) {
			prefetch |= L310_PREFETCH_CTRL_DATA_PREFETCH;
			*aux_val |= L310_AUX_CTRL_DATA_PREFETCH;
		} else {
			prefetch &= ~L310_PREFETCH_CTRL_DATA_PREFETCH;
			*aux_val &= ~L310_AUX_CTRL_DATA_PREFETCH;
		}
		*aux_mask &= ~L310_AUX_CTRL_DATA_PREFETCH;
	}
	if (l2c310_of_setting(np, "prefetch-instr", &val,
			      "L2C-310 OF prefetch-instr property value is missing\n")) {
		if (val) {
			prefetch |= L310_PREFETCH_CTRL_INSTR_PREFETCH;
			*aux_val |= L310_AUX_CTRL_INSTR_PREFETCH;
		} else {
			prefetch &= ~L310_PREFETCH_CTRL_INSTR_PREFETCH;
			*aux_val &= ~L310_AUX_CTRL_INSTR_PREFETCH;
		}
		*aux_mask &= ~L310_AUX_CTRL_INSTR_PREFETCH;
	}
	l2x0_saved_regs.prefetch_ctrl = prefetch;

	power = (u32)l2x0_saved_regs.pwr_ctrl | L310_DYNAMIC_CLK_GATING_EN | L310_STNDBY_MODE_EN;
	if (of_find_property(np, "arm,dynamic-clock-gating", nullptr)) {
		if (of_property_read_u32(np, "arm,dynamic-clock-gating", &val))
			pr_err("L2C-310 OF dynamic-clock-gating property value is missing or invalid\n");
		else if (!val)
			power &= ~L310_DYNAMIC_CLK_GATING_EN;
	}
	if (of_find_property(np, "arm,standby-mode", nullptr)) {
		if (of_property_read_u32(np, "arm,standby-mode", &val))
			pr_err("L2C-310 OF standby-mode property value is missing or invalid\n");
		else if (!val)
			power &= ~L310_STNDBY_MODE_EN;
	}
	l2x0_saved_regs.pwr_ctrl = power;
}

#define OF_VARIANT(name, base, parse)                                                        \
	const struct l2c_init_data name __initconst = {                                       \
		.type = base.type, .way_size_0 = base.way_size_0, .num_lock = base.num_lock,   \
		.of_parse = parse, .enable = base.enable, .fixup = base.fixup,                 \
		.save = base.save, .configure = base.configure, .unlock = base.unlock,         \
		.outer_cache = base.outer_cache}

extern "C" {

int __init l2x0_of_init(u32 aux_val, u32 aux_mask)
{
	static const struct l2c_init_data *const variants[] = {&of_l2c310_data, &of_l2c220_data,
								&of_l2c210_data};
	static const char *const compats[] = {"arm,pl310-cache", "arm,l220-cache", "arm,l210-cache"};
	struct of_device_id ids[4] = {};
	const struct of_device_id *match;
	const struct l2c_init_data *data;
	struct device_node *np;
	struct resource res;
	void __iomem *base;
	u32 cache_id, old_aux, cache_level = 2;

	for (int i = 0; i < 3; i++) {
		strscpy(ids[i].compatible, compats[i], sizeof(ids[i].compatible));
		ids[i].data = variants[i];
	}
	np = of_find_matching_node_and_match(nullptr, ids, &match);
	if (!np)
		return -ENODEV;
	if (of_address_to_resource(np, 0, &res))
		return -ENODEV;
	base = ioremap(res.start, resource_size(&res));
	if (!base)
		return -ENOMEM;
	l2c_set_base(base);
	l2x0_saved_regs.phy_base = (unsigned long)res.start;

	data = (const struct l2c_init_data *)match->data;
	if (data == &of_l2c310_data && of_property_read_bool(np, "arm,io-coherent"))
		data = &of_l2c310_coherent_data;

	old_aux = l2c_read(L2X0_AUX_CTRL);
	if (old_aux != ((old_aux & aux_mask) | aux_val))
		pr_warn("L2C: platform modifies aux control register: 0x%08x -> 0x%08x\n", old_aux,
			(old_aux & aux_mask) | aux_val);
	else if (aux_mask != ~0U && aux_val != 0)
		pr_alert("L2C: platform provided aux values match the hardware, so have no effect.  Please remove them.\n");

	if (!of_property_read_bool(np, "cache-unified"))
		pr_err("L2C: device tree omits to specify unified cache\n");
	if (of_property_read_u32(np, "cache-level", &cache_level))
		pr_err("L2C: device tree omits to specify cache-level\n");
	if (cache_level != 2)
		pr_err("L2C: device tree specifies invalid cache level\n");

	if (data->save)
		data->save();
	if (!(l2c_read(L2X0_CTRL) & 1) && data->of_parse)
		data->of_parse(np, &aux_val, &aux_mask);

	cache_id = l2c_read(L2X0_CACHE_ID);
	return __l2c_init(data, aux_val, aux_mask, cache_id,
			  of_property_read_bool(np, "arm,outer-sync-disable"));
}

} // extern "C"

OF_VARIANT(of_l2c210_data, l2c210_data, l2x0_of_parse);
OF_VARIANT(of_l2c220_data, l2c220_data, l2x0_of_parse);
OF_VARIANT(of_l2c310_data, l2c310_init_fns, l2c310_of_parse);

/* A coherent controller needs no sync after maintenance. */
const struct l2c_init_data of_l2c310_coherent_data __initconst = {
	.type = "L2C-310 Coherent",
	.way_size_0 = l2c310_init_fns.way_size_0,
	.num_lock = l2c310_init_fns.num_lock,
	.of_parse = l2c310_of_parse,
	.enable = l2c310_init_fns.enable,
	.fixup = l2c310_init_fns.fixup,
	.save = l2c310_init_fns.save,
	.configure = l2c310_init_fns.configure,
	.unlock = l2c310_init_fns.unlock,
	.outer_cache = {
		.inv_range = l2c310_init_fns.outer_cache.inv_range,
		.clean_range = l2c310_init_fns.outer_cache.clean_range,
		.flush_range = l2c310_init_fns.outer_cache.flush_range,
		.flush_all = l2c310_init_fns.outer_cache.flush_all,
		.disable = l2c310_init_fns.outer_cache.disable,
		.resume = l2c310_init_fns.outer_cache.resume,
	},
};
