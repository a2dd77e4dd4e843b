/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ICS ICST307/525 clock synthesizers: f = 2·ref·(V + 8) / ((R + 2)·div[S]),
 * the parameter sets of the ARM reference boards, and the clock type that
 * drives one through a system controller's VCO and lock registers.
 */
#ifndef _NORVA_CLK_ICST_H
#define _NORVA_CLK_ICST_H

#include <norva/compiler.h>
#include <norva/types.h>

struct clk;
struct device;
struct regmap;

struct icst_params {
	unsigned long ref;
	unsigned long vco_max; /* inclusive */
	unsigned long vco_min; /* exclusive */
	unsigned short vd_min;
	unsigned short vd_max;
	unsigned char rd_min;
	unsigned char rd_max;
	const unsigned char *s2div;
	const unsigned char *idx2s;
};

struct icst_vco {
	unsigned short v;
	unsigned char r;
	unsigned char s;
};

enum icst_control_type {
	ICST_VERSATILE = 0,
	ICST_INTEGRATOR_AP_CM = 1,
	ICST_INTEGRATOR_AP_SYS = 2,
	ICST_INTEGRATOR_AP_PCI = 3,
	ICST_INTEGRATOR_CP_CM_CORE = 4,
	ICST_INTEGRATOR_CP_CM_MEM = 5,
};

struct clk_icst_desc {
	const struct icst_params *params;
	u32 vco_offset;
	u32 lock_offset;
};

__BEGIN_DECLS
extern const unsigned char icst307_s2div[];
extern const unsigned char icst307_idx2s[];
extern const unsigned char icst525_s2div[];
extern const unsigned char icst525_idx2s[];
extern const struct icst_params icst525_params;
extern const struct icst_params icst307_params;
extern const struct icst_params icst525_apcp_cm_params;
extern const struct icst_params icst525_ap_sys_params;
extern const struct icst_params icst525_ap_pci_params;
extern const struct icst_params versatile_auxosc_params;
extern const struct icst_params cp_auxosc_params;

/* The synthesizer's output for the words vco. */
unsigned long icst_hz(const struct icst_params *p, struct icst_vco vco);
/* The words that come closest to freq (the VCO at the smallest usable output divider). */
struct icst_vco icst_hz_to_vco(const struct icst_params *p, unsigned long freq);

/* Registers an ICST clock over a system controller's regmap: the clock or an error pointer. */
struct clk *icst_clk_setup(struct device *dev, const struct clk_icst_desc *desc, const char *name,
			   const char *parent_name, struct regmap *map,
			   enum icst_control_type ctype);
/* The same for a memory-mapped controller at base (ICST_VERSATILE layout). */
struct clk *icst_clk_register(struct device *dev, const struct clk_icst_desc *desc,
			      const char *name, const char *parent_name, void __iomem *base);
__END_DECLS

#endif /* _NORVA_CLK_ICST_H */
