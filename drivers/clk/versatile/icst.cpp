// SPDX-License-Identifier: GPL-2.0
/*
 * ICST307/525 arithmetic: the output frequency of a set of words, and the
 * search for the words closest to a frequency.
 */
#include <norva/clk-icst.h>
#include <norva/export.h>
#include <norva/math64.h>

/* Output divider for each S code, and the S codes by increasing divider. */
const unsigned char icst307_s2div[8] = {10, 2, 8, 4, 5, 7, 3, 6};
const unsigned char icst307_idx2s[8] = {1, 6, 3, 4, 7, 5, 2, 0};
const unsigned char icst525_s2div[8] = {10, 2, 8, 4, 5, 7, 9, 6};
const unsigned char icst525_idx2s[8] = {1, 3, 4, 7, 5, 2, 6, 0};
EXPORT_SYMBOL(icst307_s2div);
EXPORT_SYMBOL(icst307_idx2s);
EXPORT_SYMBOL(icst525_s2div);
EXPORT_SYMBOL(icst525_idx2s);

#define ICST525(vmax, vmin, vdmin, vdmax, rdmin, rdmax)                                     \
	{0, vmax, vmin, vdmin, vdmax, rdmin, rdmax, icst525_s2div, icst525_idx2s}
#define ICST307(vmax, vmin, vdmin, vdmax, rdmin, rdmax)                                     \
	{0, vmax, vmin, vdmin, vdmax, rdmin, rdmax, icst307_s2div, icst307_idx2s}

const struct icst_params icst525_params = ICST525(320000000, 10000000, 8, 263, 3, 65);
const struct icst_params icst307_params = ICST307(200000000, 6000000, 12, 519, 3, 129);
const struct icst_params icst525_apcp_cm_params = ICST525(320000000, 10000000, 12, 192, 24, 24);
const struct icst_params icst525_ap_sys_params = ICST525(320000000, 10000000, 3, 50, 48, 48);
const struct icst_params icst525_ap_pci_params = ICST525(320000000, 10000000, 25, 33, 16, 24);
const struct icst_params versatile_auxosc_params = ICST307(200000000, 6000000, 12, 519, 3, 129);
const struct icst_params cp_auxosc_params = ICST525(320000000, 10000000, 8, 263, 3, 65);

extern "C" {

unsigned long icst_hz(const struct icst_params *p, struct icst_vco vco)
{
	u32 two_ref = (u32)(p->ref * 2);
	u64 dividend = (u64)two_ref * (vco.v + 8);

	return (unsigned long)div_u64(dividend, (u32)((vco.r + 2) * p->s2div[vco.s]));
}
EXPORT_SYMBOL(icst_hz);

struct icst_vco icst_hz_to_vco(const struct icst_params *p, unsigned long freq)
{
	struct icst_vco vco = {p->vd_max, p->rd_max, 1};
	unsigned long f = 0;
	unsigned int i = 0, rd, best = ~0u;

	do {
		f = freq * p->s2div[p->idx2s[i]];
		if (f > p->vco_min && f <= p->vco_max)
			break;
		i++;
	} while (i < 8);
	if (i >= 8)
		return vco;

	vco.s = p->idx2s[i];
	for (rd = p->rd_min; rd <= p->rd_max; rd++) {
		unsigned long fref_div = (2 * p->ref) / rd, f_pll;
		unsigned int vd, diff;

		if (!fref_div)
			continue;
		vd = (unsigned int)((f + fref_div / 2) / fref_div);
		if (vd < p->vd_min || vd > p->vd_max)
			continue;
		f_pll = fref_div * vd;
		diff = (unsigned int)(f_pll - f);
		if ((int)diff < 0)
			diff = -diff;
		if (diff < best) {
			vco.v = (unsigned short)(vd - 8);
			vco.r = (unsigned char)(rd - 2);
			if (diff == 0)
				break;
			best = diff;
		}
	}
	return vco;
}
EXPORT_SYMBOL(icst_hz_to_vco);

} // extern "C"
