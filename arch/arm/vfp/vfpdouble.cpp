// SPDX-License-Identifier: GPL-2.0
/*
 * Double-precision emulation of bounced VFP data-processing instructions
 * (coprocessor 11): the binary64 twin of the single-precision emulator,
 * with the same classes, NaN rules, rounding and flush-to-zero handling.
 */
#include <norva/kernel.h>
#include <norva/printk.h>
#include "vfp.h"

namespace {

void vfp_double_dump(const char *str, const struct vfp_double *d)
{
	pr_debug("VFP: %s: sign=%d exponent=%d significand=%016llx\n", str, d->sign != 0,
		 d->exponent, d->significand);
}

const struct vfp_double vfp_double_default_qnan = {
	.exponent = 2047,
	.sign = 0,
	.significand = VFP_DOUBLE_SIGNIFICAND_QNAN,
};

/* Flush-to-zero: a denormal operand counts as a zero of its sign (IDC). */
u32 vfp_double_unpack_operand(struct vfp_double *d, u64 val, u32 fpscr)
{
	vfp_double_unpack(d, val);
	if ((fpscr & FPSCR_FLUSHTOZERO) && d->exponent == 0 && d->significand) {
		d->significand = 0;
		return FPSCR_IDC;
	}
	return 0;
}

/* Reads register dn (or dm) and unpacks it, normalising a denormal. */
u32 vfp_double_operand(struct vfp_double *d, int reg, u32 fpscr)
{
	u32 exceptions = vfp_double_unpack_operand(d, vfp_get_double(reg), fpscr);

	if (d->exponent == 0 && d->significand)
		vfp_double_normalise_denormal(d);
	return exceptions;
}

u32 vfp_propagate_nan(struct vfp_double *vdd, const struct vfp_double *vdn,
		      const struct vfp_double *vdm, u32 fpscr)
{
	const struct vfp_double *nan;
	int tn, tm = 0;

	tn = vfp_double_type(vdn);
	if (vdm)
		tm = vfp_double_type(vdm);

	if (fpscr & FPSCR_DEFAULT_NAN) {
		nan = &vfp_double_default_qnan;
	} else {
		if (tn == VFP_SNAN || (tm != VFP_SNAN && tn == VFP_QNAN))
			nan = vdn;
		else
			nan = vdm;
	}
	*vdd = *nan;
	vdd->significand |= VFP_DOUBLE_SIGNIFICAND_QNAN;

	return tn == VFP_SNAN || tm == VFP_SNAN ? FPSCR_IOC : VFP_NAN_FLAG;
}

u32 vfp_double_fabs(int dd, int unused, int dm, u32 fpscr)
{
	vfp_put_double(vfp_double_packed_abs(vfp_get_double(dm)), dd);
	return 0;
}

u32 vfp_double_fcpy(int dd, int unused, int dm, u32 fpscr)
{
	vfp_put_double(vfp_get_double(dm), dd);
	return 0;
}

u32 vfp_double_fneg(int dd, int unused, int dm, u32 fpscr)
{
	vfp_put_double(vfp_double_packed_negate(vfp_get_double(dm)), dd);
	return 0;
}

u32 vfp_double_fsqrt(int dd, int unused, int dm, u32 fpscr)
{
	struct vfp_double vdm, vdd;
	u32 exceptions;
	int tm;

	exceptions = vfp_double_unpack_operand(&vdm, vfp_get_double(dm), fpscr);
	tm = vfp_double_type(&vdm);
	if (tm & (VFP_NAN | VFP_INFINITY)) {
		struct vfp_double *vdp = &vdd;

		if (tm & VFP_NAN)
			exceptions |= vfp_propagate_nan(vdp, &vdm, nullptr, fpscr);
		else if (vdm.sign == 0)
			vdp = &vdm;
		else
			goto sqrt_invalid;
		vfp_put_double(vfp_double_pack(vdp), dd);
		return exceptions;
	}

	/* sqrt(+/-0) = +/-0 */
	if (tm & VFP_ZERO)
		goto sqrt_copy;

	if (tm & VFP_DENORMAL)
		vfp_double_normalise_denormal(&vdm);

	/* sqrt(<0) = invalid */
	if (vdm.sign)
		goto sqrt_invalid;

	vfp_double_dump("sqrt", &vdm);

	vdd.sign = 0;
	vdd.exponent = (s16)(((vdm.exponent - 1023) >> 1) + 1023);
	vdd.significand =
		(u64)vfp_estimate_sqrt_significand(vdm.exponent, (u32)(vdm.significand >> 32)) << 31;

	vfp_double_dump("sqrt estimate1", &vdd);

	vdm.significand >>= 1 + (vdm.exponent & 1);
	vdd.significand += 2 + vfp_estimate_div128to64(vdm.significand, 0, vdd.significand);

	vfp_double_dump("sqrt estimate2", &vdd);

	/* And now adjust. */
	if ((vdd.significand & VFP_DOUBLE_LOW_BITS_MASK) <= 5) {
		if (vdd.significand < 2) {
			vdd.significand = ~0ULL;
		} else {
			u64 termh, terml, remh, reml;

			vdm.significand <<= 2;
			mul64to128(&termh, &terml, vdd.significand, vdd.significand);
			sub128(&remh, &reml, vdm.significand, 0, termh, terml);
			while ((s64)remh < 0) {
				vdd.significand -= 1;
				shift64left(&termh, &terml, vdd.significand);
				terml |= 1;
				add128(&remh, &reml, remh, reml, termh, terml);
			}
			vdd.significand |= (remh | reml) != 0;
		}
	}
	vdd.significand = vfp_shiftright64jamming(vdd.significand, 1);

	return vfp_double_normaliseround(dd, &vdd, fpscr, exceptions, "fsqrt");

sqrt_copy:
	vfp_put_double(vfp_double_pack(&vdm), dd);
	return exceptions;

sqrt_invalid:
	vfp_put_double(vfp_double_pack(&vfp_double_default_qnan), dd);
	return exceptions | FPSCR_IOC;
}

/*
 * Compares register dd with dm: the NZCV flags, with IOC for a signalling
 * NaN, or for any NaN when signal_on_qnan is set.
 */
u32 vfp_compare(int dd, int signal_on_qnan, int dm, u32 fpscr)
{
	u64 d, m;
	u32 ret = 0;

	m = vfp_get_double(dm);
	if (vfp_double_packed_exponent(m) == 2047 && vfp_double_packed_mantissa(m)) {
		ret |= FPSCR_C | FPSCR_V;
		if (signal_on_qnan ||
		    !(vfp_double_packed_mantissa(m) & (1ULL << (VFP_DOUBLE_MANTISSA_BITS - 1))))
			ret |= FPSCR_IOC;
	}

	d = vfp_get_double(dd);
	if (vfp_double_packed_exponent(d) == 2047 && vfp_double_packed_mantissa(d)) {
		ret |= FPSCR_C | FPSCR_V;
		if (signal_on_qnan ||
		    !(vfp_double_packed_mantissa(d) & (1ULL << (VFP_DOUBLE_MANTISSA_BITS - 1))))
			ret |= FPSCR_IOC;
	}

	if (ret == 0) {
		/* Under flush-to-zero a denormal compares as a zero of its sign. */
		if (fpscr & FPSCR_FLUSHTOZERO) {
			if (vfp_double_packed_exponent(d) == 0 && vfp_double_packed_mantissa(d)) {
				d &= 1ULL << 63;
				ret |= FPSCR_IDC;
			}
			if (vfp_double_packed_exponent(m) == 0 && vfp_double_packed_mantissa(m)) {
				m &= 1ULL << 63;
				ret |= FPSCR_IDC;
			}
		}
		if (d == m || vfp_double_packed_abs(d | m) == 0) {
			/* equal */
			ret |= FPSCR_Z | FPSCR_C;
		} else if (vfp_double_packed_sign(d ^ m)) {
			/* different signs */
			if (vfp_double_packed_sign(d))
				ret |= FPSCR_N; /* d is negative, so d < m */
			else
				ret |= FPSCR_C; /* d is positive, so d > m */
		} else if ((vfp_double_packed_sign(d) != 0) ^ ((s64)d < (s64)m)) {
			/* d < m */
			ret |= FPSCR_N;
		} else if ((vfp_double_packed_sign(d) != 0) ^ ((s64)d > (s64)m)) {
			/* d > m */
			ret |= FPSCR_C;
		}
	}

	return ret;
}

u32 vfp_double_fcmp(int dd, int unused, int dm, u32 fpscr)
{
	return vfp_compare(dd, 0, dm, fpscr);
}

u32 vfp_double_fcmpe(int dd, int unused, int dm, u32 fpscr)
{
	return vfp_compare(dd, 1, dm, fpscr);
}

u32 vfp_double_fcmpz(int dd, int unused, int dm, u32 fpscr)
{
	return vfp_compare(dd, 0, VFP_REG_ZERO, fpscr);
}

u32 vfp_double_fcmpez(int dd, int unused, int dm, u32 fpscr)
{
	return vfp_compare(dd, 1, VFP_REG_ZERO, fpscr);
}

u32 vfp_double_fcvts(int sd, int unused, int dm, u32 fpscr)
{
	struct vfp_double vdm;
	struct vfp_single vsd;
	int tm;
	u32 exceptions;

	exceptions = vfp_double_unpack_operand(&vdm, vfp_get_double(dm), fpscr);

	tm = vfp_double_type(&vdm);

	/* If we have a signalling NaN, signal invalid operation. */
	if (tm == VFP_SNAN)
		exceptions |= FPSCR_IOC;

	if (tm & VFP_DENORMAL)
		vfp_double_normalise_denormal(&vdm);

	vsd.sign = vdm.sign;
	vsd.significand = vfp_hi64to32jamming(vdm.significand);

	/*
	 * If we have an infinity or a NaN, the exponent must be 255. A NaN
	 * result is quiet, or the default NaN under DN: narrowing may drop
	 * every payload bit, which would otherwise leave an infinity.
	 */
	if (tm & (VFP_INFINITY | VFP_NAN)) {
		vsd.exponent = 255;
		if (tm & VFP_NAN) {
			if (fpscr & FPSCR_DEFAULT_NAN) {
				vsd.sign = 0;
				vsd.significand = 0;
			}
			vsd.significand |= VFP_SINGLE_SIGNIFICAND_QNAN;
		}
		vfp_put_float(vfp_single_pack(&vsd), sd);
		return exceptions;
	}
	if (tm & VFP_ZERO)
		vsd.exponent = 0;
	else
		vsd.exponent = (s16)(vdm.exponent - (1023 - 127));

	return __vfp_single_normaliseround(sd, &vsd, fpscr, exceptions);
}

u32 vfp_double_fuito(int dd, int unused, int dm, u32 fpscr)
{
	struct vfp_double vdm;
	u32 m = vfp_get_float(dm);

	vdm.sign = 0;
	vdm.exponent = 1023 + 63 - 1;
	vdm.significand = (u64)m;

	return vfp_double_normaliseround(dd, &vdm, fpscr, 0, "fuito");
}

u32 vfp_double_fsito(int dd, int unused, int dm, u32 fpscr)
{
	struct vfp_double vdm;
	u32 m = vfp_get_float(dm);

	vdm.sign = (u16)((m & 0x80000000U) >> 16);
	vdm.exponent = 1023 + 63 - 1;
	vdm.significand = vdm.sign ? (u64)(u32)-m : (u64)m;

	return vfp_double_normaliseround(dd, &vdm, fpscr, 0, "fsito");
}

/* Unpacks register dm for a conversion to integer: IDC for a denormal, flushed under FZ. */
u32 vfp_double_to_int_operand(struct vfp_double *vdm, int *tm, int dm, u32 fpscr)
{
	u32 exceptions = 0;

	vfp_double_unpack(vdm, vfp_get_double(dm));
	*tm = vfp_double_type(vdm);
	if (*tm & VFP_DENORMAL) {
		exceptions |= FPSCR_IDC;
		if (fpscr & FPSCR_FLUSHTOZERO) {
			vdm->significand = 0;
			*tm = VFP_NUMBER | VFP_ZERO;
		}
	}
	return exceptions;
}

/* The rounding increment of a conversion to integer: rem + incr carries to round up. */
u64 vfp_double_int_increment(u32 fpscr, u32 d, int sign)
{
	u32 rmode = fpscr & FPSCR_RMODE_MASK;

	if (rmode == FPSCR_ROUND_NEAREST)
		return (d & 1) ? 0x8000000000000000ULL : 0x7fffffffffffffffULL;
	if (rmode == FPSCR_ROUND_TOZERO)
		return 0;
	if ((rmode == FPSCR_ROUND_PLUSINF) ^ (sign != 0))
		return ~0ULL;
	return 0;
}

u32 vfp_double_ftoui(int sd, int unused, int dm, u32 fpscr)
{
	struct vfp_double vdm;
	u32 d, exceptions;
	int rmode = fpscr & FPSCR_RMODE_MASK;
	int tm;

	exceptions = vfp_double_to_int_operand(&vdm, &tm, dm, fpscr);

	if (tm & VFP_NAN)
		vdm.sign = 0;

	if (vdm.exponent >= 1023 + 32) {
		d = vdm.sign ? 0 : 0xffffffff;
		exceptions = FPSCR_IOC;
	} else if (vdm.exponent >= 1023 - 1) {
		int shift = 1023 + 63 - vdm.exponent;
		u64 rem, incr;

		/* 2^0 <= m < 2^32-2^8 */
		d = shift < 64 ? (u32)((vdm.significand << 1) >> shift) : 0;
		rem = 65 - shift < 64 ? vdm.significand << (65 - shift) : 0;
		incr = vfp_double_int_increment(fpscr, d, vdm.sign);

		if ((rem + incr) < rem) {
			if (d < 0xffffffff)
				d += 1;
			else
				exceptions |= FPSCR_IOC;
		}

		if (d && vdm.sign) {
			d = 0;
			exceptions |= FPSCR_IOC;
		} else if (rem) {
			exceptions |= FPSCR_IXC;
		}
	} else {
		d = 0;
		if (vdm.exponent | vdm.significand) {
			exceptions |= FPSCR_IXC;
			if (rmode == FPSCR_ROUND_PLUSINF && vdm.sign == 0)
				d = 1;
			else if (rmode == FPSCR_ROUND_MINUSINF && vdm.sign)
				exceptions |= FPSCR_IOC;
		}
	}

	pr_debug("VFP: ftoui: d(s%d)=%08x exceptions=%08x\n", sd, d, exceptions);

	vfp_put_float(d, sd);

	return exceptions;
}

u32 vfp_double_ftouiz(int sd, int unused, int dm, u32 fpscr)
{
	return vfp_double_ftoui(sd, unused, dm, (fpscr & ~FPSCR_RMODE_MASK) | FPSCR_ROUND_TOZERO);
}

u32 vfp_double_ftosi(int sd, int unused, int dm, u32 fpscr)
{
	struct vfp_double vdm;
	u32 d, exceptions;
	int rmode = fpscr & FPSCR_RMODE_MASK;
	int tm;

	exceptions = vfp_double_to_int_operand(&vdm, &tm, dm, fpscr);

	if (tm & VFP_NAN) {
		d = 0;
		exceptions |= FPSCR_IOC;
	} else if (vdm.exponent >= 1023 + 32) {
		d = 0x7fffffff;
		if (vdm.sign)
			d = ~d;
		exceptions |= FPSCR_IOC;
	} else if (vdm.exponent >= 1023 - 1) {
		int shift = 1023 + 63 - vdm.exponent; /* 58 */
		u64 rem, incr;

		d = shift < 64 ? (u32)((vdm.significand << 1) >> shift) : 0;
		rem = 65 - shift < 64 ? vdm.significand << (65 - shift) : 0;
		incr = vfp_double_int_increment(fpscr, d, vdm.sign);

		if ((rem + incr) < rem && d < 0xffffffff)
			d += 1;
		if (d > 0x7fffffffU + (vdm.sign != 0)) {
			d = 0x7fffffffU + (vdm.sign != 0);
			exceptions |= FPSCR_IOC;
		} else if (rem) {
			exceptions |= FPSCR_IXC;
		}

		if (vdm.sign)
			d = -d;
	} else {
		d = 0;
		if (vdm.exponent | vdm.significand) {
			exceptions |= FPSCR_IXC;
			if (rmode == FPSCR_ROUND_PLUSINF && vdm.sign == 0)
				d = 1;
			else if (rmode == FPSCR_ROUND_MINUSINF && vdm.sign)
				d = -1;
		}
	}

	pr_debug("VFP: ftosi: d(s%d)=%08x exceptions=%08x\n", sd, d, exceptions);

	vfp_put_float(d, sd);

	return exceptions;
}

u32 vfp_double_ftosiz(int dd, int unused, int dm, u32 fpscr)
{
	return vfp_double_ftosi(dd, unused, dm, (fpscr & ~FPSCR_RMODE_MASK) | FPSCR_ROUND_TOZERO);
}

struct op {
	u32 (*fn)(int dd, int dn, int dm, u32 fpscr);
	u32 flags;
};

/* An operation table indexed by the instruction's opcode fields. */
template <int N> struct op_table {
	struct op e[N];
};

constexpr struct op_table<32> make_fops_ext()
{
	struct op_table<32> t{};

	t.e[FEXT_TO_IDX(0x00000000U)] = {vfp_double_fcpy, 0};
	t.e[FEXT_TO_IDX(0x00000080U)] = {vfp_double_fabs, 0};
	t.e[FEXT_TO_IDX(0x00010000U)] = {vfp_double_fneg, 0};
	t.e[FEXT_TO_IDX(0x00010080U)] = {vfp_double_fsqrt, 0};
	t.e[FEXT_TO_IDX(0x00040000U)] = {vfp_double_fcmp, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x00040080U)] = {vfp_double_fcmpe, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x00050000U)] = {vfp_double_fcmpz, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x00050080U)] = {vfp_double_fcmpez, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x00070080U)] = {vfp_double_fcvts, OP_SCALAR | OP_SD};
	t.e[FEXT_TO_IDX(0x00080000U)] = {vfp_double_fuito, OP_SCALAR | OP_SM};
	t.e[FEXT_TO_IDX(0x00080080U)] = {vfp_double_fsito, OP_SCALAR | OP_SM};
	t.e[FEXT_TO_IDX(0x000c0000U)] = {vfp_double_ftoui, OP_SCALAR | OP_SD};
	t.e[FEXT_TO_IDX(0x000c0080U)] = {vfp_double_ftouiz, OP_SCALAR | OP_SD};
	t.e[FEXT_TO_IDX(0x000d0000U)] = {vfp_double_ftosi, OP_SCALAR | OP_SD};
	t.e[FEXT_TO_IDX(0x000d0080U)] = {vfp_double_ftosiz, OP_SCALAR | OP_SD};
	return t;
}

constexpr struct op_table<32> fops_ext = make_fops_ext();

u32 vfp_double_fadd_nonnumber(struct vfp_double *vdd, struct vfp_double *vdn,
			      struct vfp_double *vdm, u32 fpscr)
{
	struct vfp_double *vdp;
	u32 exceptions = 0;
	int tn, tm;

	tn = vfp_double_type(vdn);
	tm = vfp_double_type(vdm);

	if (tn & tm & VFP_INFINITY) {
		/* Two infinities. Are they different signs? */
		if (vdn->sign ^ vdm->sign) {
			/* different signs -> invalid */
			exceptions = FPSCR_IOC;
			vdp = (struct vfp_double *)&vfp_double_default_qnan;
		} else {
			/* same signs -> valid */
			vdp = vdn;
		}
	} else if (tn & VFP_INFINITY && tm & VFP_NUMBER) {
		/* One infinity and one number -> infinity */
		vdp = vdn;
	} else {
		/* 'n' is a NaN of some type */
		return vfp_propagate_nan(vdd, vdn, vdm, fpscr);
	}
	*vdd = *vdp;
	return exceptions;
}

u32 vfp_double_add(struct vfp_double *vdd, struct vfp_double *vdn, struct vfp_double *vdm,
		   u32 fpscr)
{
	u32 exp_diff;
	u64 m_sig;

	if (vdn->significand & (1ULL << 63) || vdm->significand & (1ULL << 63)) {
		pr_info("VFP: bad FP values in %s\n", __func__);
		vfp_double_dump("VDN", vdn);
		vfp_double_dump("VDM", vdm);
	}

	/*
	 * Ensure that 'n' is the largest magnitude number. Equal exponents
	 * are not swapped, so that NaN propagation keeps the operand order.
	 */
	if (vdn->exponent < vdm->exponent) {
		struct vfp_double *t = vdn;
		vdn = vdm;
		vdm = t;
	}

	/* Is 'n' an infinity or a NaN? Note that 'm' may be a number, infinity or NaN here. */
	if (vdn->exponent == 2047)
		return vfp_double_fadd_nonnumber(vdd, vdn, vdm, fpscr);

	/* We have two proper numbers, where 'vdn' is the larger magnitude. Copy 'n' to 'd'. */
	*vdd = *vdn;

	/* Align 'm' with the result. */
	exp_diff = vdn->exponent - vdm->exponent;
	m_sig = vfp_shiftright64jamming(vdm->significand, exp_diff);

	/* If the signs are different, we are really subtracting. */
	if (vdn->sign ^ vdm->sign) {
		m_sig = vdn->significand - m_sig;
		if ((s64)m_sig < 0) {
			vdd->sign ^= 0x8000;
			m_sig = -m_sig;
		} else if (m_sig == 0) {
			vdd->sign = (fpscr & FPSCR_RMODE_MASK) == FPSCR_ROUND_MINUSINF ? 0x8000 : 0;
		}
	} else {
		m_sig += vdn->significand;
	}
	vdd->significand = m_sig;

	return 0;
}

u32 vfp_double_multiply(struct vfp_double *vdd, struct vfp_double *vdn, struct vfp_double *vdm,
			u32 fpscr)
{
	vfp_double_dump("VDN", vdn);
	vfp_double_dump("VDM", vdm);

	/*
	 * Ensure that 'n' is the largest magnitude number. Equal exponents
	 * are not swapped, so that NaN propagation keeps the operand order.
	 */
	if (vdn->exponent < vdm->exponent) {
		struct vfp_double *t = vdn;
		vdn = vdm;
		vdm = t;
		pr_debug("VFP: swapping M <-> N\n");
	}

	vdd->sign = vdn->sign ^ vdm->sign;

	/* If 'n' is an infinity or NaN, handle it. 'm' may be anything. */
	if (vdn->exponent == 2047) {
		if (vdn->significand || (vdm->exponent == 2047 && vdm->significand))
			return vfp_propagate_nan(vdd, vdn, vdm, fpscr);
		if ((vdm->exponent | vdm->significand) == 0) {
			*vdd = vfp_double_default_qnan;
			return FPSCR_IOC;
		}
		vdd->exponent = vdn->exponent;
		vdd->significand = 0;
		return 0;
	}

	/* If 'm' is zero, the result is always zero. In this case, 'n' may be zero or a number. */
	if ((vdm->exponent | vdm->significand) == 0) {
		vdd->exponent = 0;
		vdd->significand = 0;
		return 0;
	}

	/*
	 * We add 2 to the destination exponent for the same reason as the
	 * addition case - though this time we have +1 from each input operand.
	 */
	vdd->exponent = (s16)(vdn->exponent + vdm->exponent - 1023 + 2);
	vdd->significand = vfp_hi64multiply64(vdn->significand, vdm->significand);

	vfp_double_dump("VDD", vdd);
	return 0;
}

#define NEG_MULTIPLY (1 << 0)
#define NEG_SUBTRACT (1 << 1)

u32 vfp_double_multiply_accumulate(int dd, int dn, int dm, u32 fpscr, u32 negate,
				   const char *func)
{
	struct vfp_double vdd, vdp, vdn, vdm;
	u32 exceptions;

	exceptions = vfp_double_operand(&vdn, dn, fpscr);
	exceptions |= vfp_double_operand(&vdm, dm, fpscr);

	exceptions |= vfp_double_multiply(&vdp, &vdn, &vdm, fpscr);
	if (negate & NEG_MULTIPLY)
		vdp.sign ^= 0x8000;

	exceptions |= vfp_double_operand(&vdn, dd, fpscr);
	if (negate & NEG_SUBTRACT)
		vdn.sign ^= 0x8000;

	exceptions |= vfp_double_add(&vdd, &vdn, &vdp, fpscr);

	return vfp_double_normaliseround(dd, &vdd, fpscr, exceptions, func);
}

/* dd = dd + (dn * dm) */
u32 vfp_double_fmac(int dd, int dn, int dm, u32 fpscr)
{
	return vfp_double_multiply_accumulate(dd, dn, dm, fpscr, 0, "fmac");
}

/* dd = dd - (dn * dm) */
u32 vfp_double_fnmac(int dd, int dn, int dm, u32 fpscr)
{
	return vfp_double_multiply_accumulate(dd, dn, dm, fpscr, NEG_MULTIPLY, "fnmac");
}

/* dd = -dd + (dn * dm) */
u32 vfp_double_fmsc(int dd, int dn, int dm, u32 fpscr)
{
	return vfp_double_multiply_accumulate(dd, dn, dm, fpscr, NEG_SUBTRACT, "fmsc");
}

/* dd = -dd - (dn * dm) */
u32 vfp_double_fnmsc(int dd, int dn, int dm, u32 fpscr)
{
	return vfp_double_multiply_accumulate(dd, dn, dm, fpscr, NEG_SUBTRACT | NEG_MULTIPLY,
					      "fnmsc");
}

/* dd = dn * dm */
u32 vfp_double_fmul(int dd, int dn, int dm, u32 fpscr)
{
	struct vfp_double vdd, vdn, vdm;
	u32 exceptions;

	exceptions = vfp_double_operand(&vdn, dn, fpscr);
	exceptions |= vfp_double_operand(&vdm, dm, fpscr);

	exceptions |= vfp_double_multiply(&vdd, &vdn, &vdm, fpscr);
	return vfp_double_normaliseround(dd, &vdd, fpscr, exceptions, "fmul");
}

/* dd = -(dn * dm) */
u32 vfp_double_fnmul(int dd, int dn, int dm, u32 fpscr)
{
	struct vfp_double vdd, vdn, vdm;
	u32 exceptions;

	exceptions = vfp_double_operand(&vdn, dn, fpscr);
	exceptions |= vfp_double_operand(&vdm, dm, fpscr);

	exceptions |= vfp_double_multiply(&vdd, &vdn, &vdm, fpscr);
	vdd.sign ^= 0x8000;

	return vfp_double_normaliseround(dd, &vdd, fpscr, exceptions, "fnmul");
}

/* dd = dn + dm */
u32 vfp_double_fadd(int dd, int dn, int dm, u32 fpscr)
{
	struct vfp_double vdd, vdn, vdm;
	u32 exceptions;

	exceptions = vfp_double_operand(&vdn, dn, fpscr);
	exceptions |= vfp_double_operand(&vdm, dm, fpscr);

	exceptions |= vfp_double_add(&vdd, &vdn, &vdm, fpscr);

	return vfp_double_normaliseround(dd, &vdd, fpscr, exceptions, "fadd");
}

/* dd = dn - dm */
u32 vfp_double_fsub(int dd, int dn, int dm, u32 fpscr)
{
	struct vfp_double vdd, vdn, vdm;
	u32 exceptions;

	exceptions = vfp_double_operand(&vdn, dn, fpscr);
	exceptions |= vfp_double_operand(&vdm, dm, fpscr);

	/* Subtraction is like addition, but with a negated operand. */
	vdm.sign ^= 0x8000;

	exceptions |= vfp_double_add(&vdd, &vdn, &vdm, fpscr);

	return vfp_double_normaliseround(dd, &vdd, fpscr, exceptions, "fsub");
}

/* dd = dn / dm */
u32 vfp_double_fdiv(int dd, int dn, int dm, u32 fpscr)
{
	struct vfp_double vdd, vdn, vdm;
	u32 exceptions;
	int tm, tn;

	exceptions = vfp_double_unpack_operand(&vdn, vfp_get_double(dn), fpscr);
	exceptions |= vfp_double_unpack_operand(&vdm, vfp_get_double(dm), fpscr);

	vdd.sign = vdn.sign ^ vdm.sign;

	tn = vfp_double_type(&vdn);
	tm = vfp_double_type(&vdm);

	/* Is n a NaN? */
	if (tn & VFP_NAN)
		goto vdn_nan;

	/* Is m a NaN? */
	if (tm & VFP_NAN)
		goto vdm_nan;

	/* If n and m are infinity, the result is invalid. If n and m are zero, invalid. */
	if (tm & tn & (VFP_INFINITY | VFP_ZERO))
		goto invalid;

	/* If n is infinity, the result is infinity */
	if (tn & VFP_INFINITY)
		goto infinity;

	/* If m is zero, raise div0 exceptions */
	if (tm & VFP_ZERO)
		goto divzero;

	/* If m is infinity, or n is zero, the result is zero */
	if (tm & VFP_INFINITY || tn & VFP_ZERO)
		goto zero;

	if (tn & VFP_DENORMAL)
		vfp_double_normalise_denormal(&vdn);
	if (tm & VFP_DENORMAL)
		vfp_double_normalise_denormal(&vdm);

	/* Ok, we have two numbers, we can perform division. */
	vdd.exponent = (s16)(vdn.exponent - vdm.exponent + 1023 - 1);
	vdm.significand <<= 1;
	if (vdm.significand <= (2 * vdn.significand)) {
		vdn.significand >>= 1;
		vdd.exponent++;
	}
	vdd.significand = vfp_estimate_div128to64(vdn.significand, 0, vdm.significand);
	if ((vdd.significand & 0x1ff) <= 2) {
		u64 termh, terml, remh, reml;

		mul64to128(&termh, &terml, vdm.significand, vdd.significand);
		sub128(&remh, &reml, vdn.significand, 0, termh, terml);
		while ((s64)remh < 0) {
			vdd.significand -= 1;
			add128(&remh, &reml, remh, reml, 0, vdm.significand);
		}
		vdd.significand |= (reml != 0);
	}
	return vfp_double_normaliseround(dd, &vdd, fpscr, exceptions, "fdiv");

vdn_nan:
	exceptions |= vfp_propagate_nan(&vdd, &vdn, &vdm, fpscr);
pack:
	vfp_put_double(vfp_double_pack(&vdd), dd);
	return exceptions;

vdm_nan:
	exceptions |= vfp_propagate_nan(&vdd, &vdm, &vdn, fpscr);
	goto pack;

zero:
	vdd.exponent = 0;
	vdd.significand = 0;
	goto pack;

divzero:
	exceptions |= FPSCR_DZC;
infinity:
	vdd.exponent = 2047;
	vdd.significand = 0;
	goto pack;

invalid:
	vfp_put_double(vfp_double_pack(&vfp_double_default_qnan), dd);
	return exceptions | FPSCR_IOC;
}

constexpr struct op_table<16> make_fops()
{
	struct op_table<16> t{};

	t.e[FOP_TO_IDX(0x00000000U)] = {vfp_double_fmac, 0};
	t.e[FOP_TO_IDX(0x00000040U)] = {vfp_double_fnmac, 0};
	t.e[FOP_TO_IDX(0x00100000U)] = {vfp_double_fmsc, 0};
	t.e[FOP_TO_IDX(0x00100040U)] = {vfp_double_fnmsc, 0};
	t.e[FOP_TO_IDX(0x00200000U)] = {vfp_double_fmul, 0};
	t.e[FOP_TO_IDX(0x00200040U)] = {vfp_double_fnmul, 0};
	t.e[FOP_TO_IDX(0x00300000U)] = {vfp_double_fadd, 0};
	t.e[FOP_TO_IDX(0x00300040U)] = {vfp_double_fsub, 0};
	t.e[FOP_TO_IDX(0x00800000U)] = {vfp_double_fdiv, 0};
	return t;
}

constexpr struct op_table<16> fops = make_fops();

#define FREG_BANK(x) ((x) & 0x0c)
#define FREG_IDX(x) ((x) & 3)

} /* namespace */

extern "C" {

void vfp_double_normalise_denormal(struct vfp_double *vd)
{
	int bits = __builtin_clzll(vd->significand) - 1;

	vfp_double_dump("normalise_denormal: in", vd);

	if (bits) {
		vd->exponent -= bits - 1;
		vd->significand <<= bits;
	}

	vfp_double_dump("normalise_denormal: out", vd);
}

u32 vfp_double_normaliseround(int dd, struct vfp_double *vd, u32 fpscr, u32 exceptions,
			      const char *func)
{
	u64 significand, incr;
	int exponent, shift, underflow;
	u32 rmode;

	vfp_double_dump("pack: in", vd);

	/*
	 * Infinities and NaNs are a special case: a NaN comes with its flags
	 * (a flushed operand's input-denormal flag does not make one).
	 */
	if (vd->exponent == 2047 && (vd->significand == 0 || (exceptions & ~FPSCR_IDC)))
		goto pack;

	/* Special-case zero. */
	if (vd->significand == 0) {
		vd->exponent = 0;
		goto pack;
	}

	exponent = vd->exponent;
	significand = vd->significand;

	shift = __builtin_clzll(significand);
	exponent -= shift;
	significand <<= shift;

	vd->exponent = (s16)exponent;
	vd->significand = significand;
	vfp_double_dump("pack: normalised", vd);

	/* Flush-to-zero: below the smallest normal before rounding gives a signed zero and UFC. */
	if ((fpscr & FPSCR_FLUSHTOZERO) && exponent < 0) {
		vd->exponent = 0;
		vd->significand = 0;
		exceptions |= FPSCR_UFC;
		goto pack;
	}

	/* Tiny number? */
	underflow = exponent < 0;
	if (underflow) {
		significand = vfp_shiftright64jamming(significand, -exponent);
		exponent = 0;
		if (!(significand & ((1ULL << (VFP_DOUBLE_LOW_BITS + 1)) - 1)))
			underflow = 0;
	}

	/* Select rounding increment. */
	incr = 0;
	rmode = fpscr & FPSCR_RMODE_MASK;

	if (rmode == FPSCR_ROUND_NEAREST) {
		incr = 1ULL << VFP_DOUBLE_LOW_BITS;
		if ((significand & (1ULL << (VFP_DOUBLE_LOW_BITS + 1))) == 0)
			incr -= 1;
	} else if (rmode == FPSCR_ROUND_TOZERO) {
		incr = 0;
	} else if ((rmode == FPSCR_ROUND_PLUSINF) ^ (vd->sign != 0)) {
		incr = (1ULL << (VFP_DOUBLE_LOW_BITS + 1)) - 1;
	}

	pr_debug("VFP: rounding increment = 0x%08llx\n", incr);

	/* Is our rounding going to overflow? */
	if ((significand + incr) < significand) {
		exponent += 1;
		significand = (significand >> 1) | (significand & 1);
		incr >>= 1;
	}

	/* If any of the low bits (which will be shifted out of the number) are non-zero, inexact. */
	if (significand & ((1ULL << (VFP_DOUBLE_LOW_BITS + 1)) - 1))
		exceptions |= FPSCR_IXC;

	/* Do our rounding. */
	significand += incr;

	/* Infinity? */
	if (exponent >= 2046) {
		exceptions |= FPSCR_OFC | FPSCR_IXC;
		if (incr == 0) {
			vd->exponent = 2045;
			vd->significand = 0x7fffffffffffffffULL;
		} else {
			vd->exponent = 2047; /* infinity */
			vd->significand = 0;
		}
	} else {
		if (significand >> (VFP_DOUBLE_LOW_BITS + 1) == 0)
			exponent = 0;
		if (exponent || significand > 0x8000000000000000ULL)
			underflow = 0;
		if (underflow)
			exceptions |= FPSCR_UFC;
		vd->exponent = (s16)exponent;
		vd->significand = significand >> 1;
	}

pack:
	vfp_double_dump("pack: final", vd);
	{
		u64 d = vfp_double_pack(vd);
		pr_debug("VFP: %s: d(d%d)=%016llx exceptions=%08x\n", func, dd, d, exceptions);
		vfp_put_double(d, dd);
	}
	return exceptions;
}

u32 vfp_double_cpdo(u32 inst, u32 fpscr)
{
	u32 op = inst & FOP_MASK;
	u32 exceptions = 0;
	unsigned int dest;
	unsigned int dn = vfp_get_dn(inst);
	unsigned int dm;
	unsigned int vecitr, veclen, vecstride;
	const struct op *fop;

	vecstride = 1 + ((fpscr & FPSCR_STRIDE_MASK) == FPSCR_STRIDE_MASK);

	fop = (op == FOP_EXT) ? &fops_ext.e[FEXT_TO_IDX(inst)] : &fops.e[FOP_TO_IDX(op)];

	/* fcvtds takes an sN register number as destination, not dN; the same for the conversions to integer. */
	if (fop->flags & OP_SD)
		dest = vfp_get_sd(inst);
	else
		dest = vfp_get_dd(inst);

	/* fsito and fuito take an sN register number as the source. */
	if (fop->flags & OP_SM)
		dm = vfp_get_sm(inst);
	else
		dm = vfp_get_dm(inst);

	/* If destination bank is zero, vector length is always '1'. */
	if ((fop->flags & OP_SCALAR) || FREG_BANK(dest) == 0)
		veclen = 0;
	else
		veclen = fpscr & FPSCR_LENGTH_MASK;

	pr_debug("VFP: vecstride=%u veclen=%u\n", vecstride, (veclen >> FPSCR_LENGTH_BIT) + 1);

	if (!fop->fn)
		return ~0U;

	for (vecitr = 0; vecitr <= veclen; vecitr += 1 << FPSCR_LENGTH_BIT) {
		u32 except;
		char type;

		type = fop->flags & OP_SD ? 's' : 'd';
		if (op == FOP_EXT)
			pr_debug("VFP: itr%d (%c%u) = op[%u] (d%u)\n", vecitr >> FPSCR_LENGTH_BIT,
				 type, dest, dn, dm);
		else
			pr_debug("VFP: itr%d (%c%u) = (d%u) op[%u] (d%u)\n",
				 vecitr >> FPSCR_LENGTH_BIT, type, dest, dn, FOP_TO_IDX(op), dm);

		except = fop->fn(dest, dn, dm, fpscr);
		pr_debug("VFP: itr%d: exceptions=%08x\n", vecitr >> FPSCR_LENGTH_BIT, except);

		exceptions |= except;

		/* The banks are four registers; bit 4 of the number is not part of the bank. */
		dest = FREG_BANK(dest) + ((FREG_IDX(dest) + vecstride) & 3);
		dn = FREG_BANK(dn) + ((FREG_IDX(dn) + vecstride) & 3);
		if (FREG_BANK(dm) != 0)
			dm = FREG_BANK(dm) + ((FREG_IDX(dm) + vecstride) & 3);
	}
	return exceptions;
}

} /* extern "C" */
