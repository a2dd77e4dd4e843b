// SPDX-License-Identifier: GPL-2.0
/*
 * Single-precision emulation of bounced VFP data-processing instructions
 * (coprocessor 10): IEEE 754 binary32 arithmetic in integers on the
 * unpacked form, with the FPSCR's rounding mode, default-NaN and
 * flush-to-zero settings, returning the exception word.
 */
#include <norva/kernel.h>
#include <norva/printk.h>
#include "vfp.h"

namespace {

void vfp_single_dump(const char *str, const struct vfp_single *s)
{
	pr_debug("VFP: %s: sign=%d exponent=%d significand=%08x\n", str, s->sign != 0,
		 s->exponent, s->significand);
}

const struct vfp_single vfp_single_default_qnan = {
	.exponent = 255,
	.sign = 0,
	.significand = VFP_SINGLE_SIGNIFICAND_QNAN,
};

/*
 * Flush-to-zero: a denormal operand counts as a zero of its sign, and the
 * input-denormal flag records it.
 */
u32 vfp_single_flush_input(struct vfp_single *s, u32 fpscr)
{
	if ((fpscr & FPSCR_FLUSHTOZERO) && s->exponent == 0 && s->significand) {
		s->significand = 0;
		return FPSCR_IDC;
	}
	return 0;
}

/* Unpacks an operand, flushing a denormal under flush-to-zero. */
u32 vfp_single_unpack_operand(struct vfp_single *s, u32 val, u32 fpscr)
{
	vfp_single_unpack(s, val);
	return vfp_single_flush_input(s, fpscr);
}

/*
 * The NaN result of an operation with NaN operands n and m (m may be NULL):
 * the default NaN under DN, else the first signalling NaN or the first NaN,
 * made quiet. IOC for a signalling operand, else the NaN marker.
 */
u32 vfp_propagate_nan(struct vfp_single *vsd, const struct vfp_single *vsn,
		      const struct vfp_single *vsm, u32 fpscr)
{
	const struct vfp_single *nan;
	int tn, tm = 0;

	tn = vfp_single_type(vsn);
	if (vsm)
		tm = vfp_single_type(vsm);

	if (fpscr & FPSCR_DEFAULT_NAN) {
		nan = &vfp_single_default_qnan;
	} else {
		if (tn == VFP_SNAN || (tm != VFP_SNAN && tn == VFP_QNAN))
			nan = vsn;
		else
			nan = vsm;
	}
	*vsd = *nan;
	vsd->significand |= VFP_SINGLE_SIGNIFICAND_QNAN;

	return tn == VFP_SNAN || tm == VFP_SNAN ? FPSCR_IOC : VFP_NAN_FLAG;
}

/* The operations on packed values: sd, sn are register numbers, m is the second operand. */

u32 vfp_single_fabs(int sd, int unused, u32 m, u32 fpscr)
{
	vfp_put_float(vfp_single_packed_abs(m), sd);
	return 0;
}

u32 vfp_single_fcpy(int sd, int unused, u32 m, u32 fpscr)
{
	vfp_put_float(m, sd);
	return 0;
}

u32 vfp_single_fneg(int sd, int unused, u32 m, u32 fpscr)
{
	vfp_put_float(vfp_single_packed_negate(m), sd);
	return 0;
}

const u16 sqrt_oddadjust[] = {
	0x0004, 0x0022, 0x005d, 0x00b1, 0x011d, 0x019f, 0x0236, 0x02e0,
	0x039c, 0x0468, 0x0545, 0x0631, 0x072b, 0x0832, 0x0946, 0x0a67,
};

const u16 sqrt_evenadjust[] = {
	0x0a2d, 0x08af, 0x075a, 0x0629, 0x051a, 0x0429, 0x0356, 0x029e,
	0x0200, 0x0179, 0x0109, 0x00af, 0x0068, 0x0034, 0x0012, 0x0002,
};

u32 vfp_single_fsqrt(int sd, int unused, u32 m, u32 fpscr)
{
	struct vfp_single vsm, vsd;
	u32 exceptions;
	int tm;

	exceptions = vfp_single_unpack_operand(&vsm, m, fpscr);
	tm = vfp_single_type(&vsm);
	if (tm & (VFP_NAN | VFP_INFINITY)) {
		struct vfp_single *vsp = &vsd;

		if (tm & VFP_NAN)
			exceptions |= vfp_propagate_nan(vsp, &vsm, nullptr, fpscr);
		else if (vsm.sign == 0)
			vsp = &vsm; /* +infinity */
		else
			goto sqrt_invalid;
		vfp_put_float(vfp_single_pack(vsp), sd);
		return exceptions;
	}

	/* sqrt(+/-0) = +/-0 */
	if (tm & VFP_ZERO)
		goto sqrt_copy;

	if (tm & VFP_DENORMAL)
		vfp_single_normalise_denormal(&vsm);

	/* sqrt(<0) = invalid */
	if (vsm.sign)
		goto sqrt_invalid;

	vfp_single_dump("sqrt", &vsm);

	vsd.sign = 0;
	vsd.exponent = (s16)(((vsm.exponent - 127) >> 1) + 127);
	vsd.significand = vfp_estimate_sqrt_significand(vsm.exponent, vsm.significand) + 2;

	vfp_single_dump("sqrt estimate", &vsd);

	/* And now adjust. */
	if ((vsd.significand & VFP_SINGLE_LOW_BITS_MASK) <= 5) {
		if (vsd.significand < 2) {
			vsd.significand = 0xffffffff;
		} else {
			u64 term;
			s64 rem;

			vsm.significand <<= !(vsm.exponent & 1);
			term = (u64)vsd.significand * vsd.significand;
			rem = (s64)(((u64)vsm.significand << 32) - term);

			pr_debug("VFP: term=%016llx rem=%016llx\n", term, rem);

			while (rem < 0) {
				vsd.significand -= 1;
				rem += ((u64)vsd.significand << 1) | 1;
			}
			vsd.significand |= rem != 0;
		}
	}
	vsd.significand = vfp_shiftright32jamming(vsd.significand, 1);

	return __vfp_single_normaliseround(sd, &vsd, fpscr, exceptions);

sqrt_copy:
	vfp_put_float(vfp_single_pack(&vsm), sd);
	return exceptions;

sqrt_invalid:
	vfp_put_float(vfp_single_pack(&vfp_single_default_qnan), sd);
	return exceptions | FPSCR_IOC;
}

/*
 * Compares register sd with m: the NZCV flags, with IOC for a signalling
 * NaN, or for any NaN when signal_on_qnan is set.
 */
u32 vfp_compare(int sd, int signal_on_qnan, u32 m, u32 fpscr)
{
	u32 d;
	u32 ret = 0;

	d = vfp_get_float(sd);
	if (vfp_single_packed_exponent(m) == 255 && vfp_single_packed_mantissa(m)) {
		ret |= FPSCR_C | FPSCR_V;
		if (signal_on_qnan ||
		    !(vfp_single_packed_mantissa(m) & (1U << (VFP_SINGLE_MANTISSA_BITS - 1))))
			ret |= FPSCR_IOC;
	}

	if (vfp_single_packed_exponent(d) == 255 && vfp_single_packed_mantissa(d)) {
		ret |= FPSCR_C | FPSCR_V;
		if (signal_on_qnan ||
		    !(vfp_single_packed_mantissa(d) & (1U << (VFP_SINGLE_MANTISSA_BITS - 1))))
			ret |= FPSCR_IOC;
	}

	if (ret == 0) {
		/* Under flush-to-zero a denormal compares as a zero of its sign. */
		if (fpscr & FPSCR_FLUSHTOZERO) {
			if (vfp_single_packed_exponent(d) == 0 && vfp_single_packed_mantissa(d)) {
				d &= 0x80000000U;
				ret |= FPSCR_IDC;
			}
			if (vfp_single_packed_exponent(m) == 0 && vfp_single_packed_mantissa(m)) {
				m &= 0x80000000U;
				ret |= FPSCR_IDC;
			}
		}
		if (d == m || vfp_single_packed_abs(d | m) == 0) {
			/* equal */
			ret |= FPSCR_Z | FPSCR_C;
		} else if (vfp_single_packed_sign(d ^ m)) {
			/* different signs */
			if (vfp_single_packed_sign(d))
				ret |= FPSCR_N; /* d is negative, so d < m */
			else
				ret |= FPSCR_C; /* d is positive, so d > m */
		} else if ((vfp_single_packed_sign(d) != 0) ^ ((s32)d < (s32)m)) {
			/* d < m */
			ret |= FPSCR_N;
		} else if ((vfp_single_packed_sign(d) != 0) ^ ((s32)d > (s32)m)) {
			/* d > m */
			ret |= FPSCR_C;
		}
	}
	return ret;
}

u32 vfp_single_fcmp(int sd, int unused, u32 m, u32 fpscr)
{
	return vfp_compare(sd, 0, m, fpscr);
}

u32 vfp_single_fcmpe(int sd, int unused, u32 m, u32 fpscr)
{
	return vfp_compare(sd, 1, m, fpscr);
}

u32 vfp_single_fcmpz(int sd, int unused, u32 m, u32 fpscr)
{
	return vfp_compare(sd, 0, 0, fpscr);
}

u32 vfp_single_fcmpez(int sd, int unused, u32 m, u32 fpscr)
{
	return vfp_compare(sd, 1, 0, fpscr);
}

u32 vfp_single_fcvtd(int dd, int unused, u32 m, u32 fpscr)
{
	struct vfp_single vsm;
	struct vfp_double vdd;
	int tm;
	u32 exceptions;

	exceptions = vfp_single_unpack_operand(&vsm, m, fpscr);
	tm = vfp_single_type(&vsm);

	/* If we have a signalling NaN, signal invalid operation. */
	if (tm == VFP_SNAN)
		exceptions |= FPSCR_IOC;

	if (tm & VFP_DENORMAL)
		vfp_single_normalise_denormal(&vsm);

	vdd.sign = vsm.sign;
	vdd.significand = (u64)vsm.significand << 32;

	/*
	 * If we have an infinity or NaN, the exponent must be 2047. A NaN
	 * result is quiet (a signalling operand raised IOC above), or the
	 * default NaN under DN.
	 */
	if (tm & (VFP_INFINITY | VFP_NAN)) {
		vdd.exponent = 2047;
		if (tm & VFP_NAN) {
			if (fpscr & FPSCR_DEFAULT_NAN) {
				vdd.sign = 0;
				vdd.significand = 0;
			}
			vdd.significand |= VFP_DOUBLE_SIGNIFICAND_QNAN;
		}
		vfp_put_double(vfp_double_pack(&vdd), dd);
		return exceptions;
	}
	if (tm & VFP_ZERO)
		vdd.exponent = 0;
	else
		vdd.exponent = (s16)(vsm.exponent + (1023 - 127));

	return vfp_double_normaliseround(dd, &vdd, fpscr, exceptions, "fcvtd");
}

u32 vfp_single_fuito(int sd, int unused, u32 m, u32 fpscr)
{
	struct vfp_single vs;

	vs.sign = 0;
	vs.exponent = 31 + 127 - 1;
	vs.significand = m;

	return __vfp_single_normaliseround(sd, &vs, fpscr, 0);
}

u32 vfp_single_fsito(int sd, int unused, u32 m, u32 fpscr)
{
	struct vfp_single vs;

	vs.sign = (u16)((m & 0x80000000U) >> 16);
	vs.exponent = 31 + 127 - 1;
	vs.significand = vs.sign ? -m : m;

	return __vfp_single_normaliseround(sd, &vs, fpscr, 0);
}

u32 vfp_single_ftoui(int sd, int unused, u32 m, u32 fpscr)
{
	struct vfp_single vsm;
	u32 d, exceptions = 0;
	int rmode = fpscr & FPSCR_RMODE_MASK;
	int tm;

	vfp_single_unpack(&vsm, m);
	vfp_single_dump("VSM", &vsm);

	/* Do we have a denormalised number? */
	tm = vfp_single_type(&vsm);
	if (tm & VFP_DENORMAL) {
		exceptions |= FPSCR_IDC;
		if (fpscr & FPSCR_FLUSHTOZERO) {
			vsm.significand = 0;
			tm = VFP_NUMBER | VFP_ZERO;
		}
	}

	if (tm & VFP_NAN)
		vsm.sign = 0;

	if (vsm.exponent >= 127 + 32) {
		d = vsm.sign ? 0 : 0xffffffff;
		exceptions = FPSCR_IOC;
	} else if (vsm.exponent >= 127 - 1) {
		int shift = 127 + 31 - vsm.exponent;
		u32 rem, incr = 0;

		/* 2^0 <= m < 2^32-2^8 */
		d = shift < 32 ? (vsm.significand << 1) >> shift : 0;
		rem = 33 - shift < 32 ? vsm.significand << (33 - shift) : 0;

		if (rmode == FPSCR_ROUND_NEAREST) {
			incr = 0x80000000;
			if ((d & 1) == 0)
				incr -= 1;
		} else if (rmode == FPSCR_ROUND_TOZERO) {
			incr = 0;
		} else if ((rmode == FPSCR_ROUND_PLUSINF) ^ (vsm.sign != 0)) {
			incr = ~0U;
		}

		if ((rem + incr) < rem) {
			if (d < 0xffffffff)
				d += 1;
			else
				exceptions |= FPSCR_IOC;
		}

		if (d && vsm.sign) {
			d = 0;
			exceptions |= FPSCR_IOC;
		} else if (rem) {
			exceptions |= FPSCR_IXC;
		}
	} else {
		d = 0;
		if (vsm.exponent | vsm.significand) {
			exceptions |= FPSCR_IXC;
			if (rmode == FPSCR_ROUND_PLUSINF && vsm.sign == 0)
				d = 1;
			else if (rmode == FPSCR_ROUND_MINUSINF && vsm.sign)
				exceptions |= FPSCR_IOC;
		}
	}

	pr_debug("VFP: ftoui: d(s%d)=%08x exceptions=%08x\n", sd, d, exceptions);

	vfp_put_float(d, sd);

	return exceptions;
}

u32 vfp_single_ftouiz(int sd, int unused, u32 m, u32 fpscr)
{
	return vfp_single_ftoui(sd, unused, m, (fpscr & ~FPSCR_RMODE_MASK) | FPSCR_ROUND_TOZERO);
}

u32 vfp_single_ftosi(int sd, int unused, u32 m, u32 fpscr)
{
	struct vfp_single vsm;
	u32 d, exceptions = 0;
	int rmode = fpscr & FPSCR_RMODE_MASK;
	int tm;

	vfp_single_unpack(&vsm, m);
	vfp_single_dump("VSM", &vsm);

	/* Do we have a denormalised number? */
	tm = vfp_single_type(&vsm);
	if (tm & VFP_DENORMAL) {
		exceptions |= FPSCR_IDC;
		if (fpscr & FPSCR_FLUSHTOZERO) {
			vsm.significand = 0;
			tm = VFP_NUMBER | VFP_ZERO;
		}
	}

	if (tm & VFP_NAN) {
		d = 0;
		exceptions |= FPSCR_IOC;
	} else if (vsm.exponent >= 127 + 32) {
		/* m >= 2^32 */
		d = 0x7fffffff;
		if (vsm.sign)
			d = ~d;
		exceptions |= FPSCR_IOC;
	} else if (vsm.exponent >= 127 - 1) {
		int shift = 127 + 31 - vsm.exponent;
		u32 rem, incr = 0;

		/* 2^0 <= m <= 2^31-2^7 */
		d = shift < 32 ? (vsm.significand << 1) >> shift : 0;
		rem = 33 - shift < 32 ? vsm.significand << (33 - shift) : 0;

		if (rmode == FPSCR_ROUND_NEAREST) {
			incr = 0x80000000;
			if ((d & 1) == 0)
				incr -= 1;
		} else if (rmode == FPSCR_ROUND_TOZERO) {
			incr = 0;
		} else if ((rmode == FPSCR_ROUND_PLUSINF) ^ (vsm.sign != 0)) {
			incr = ~0U;
		}

		if ((rem + incr) < rem && d < 0xffffffff)
			d += 1;
		if (d > 0x7fffffffU + (vsm.sign != 0)) {
			d = 0x7fffffffU + (vsm.sign != 0);
			exceptions |= FPSCR_IOC;
		} else if (rem) {
			exceptions |= FPSCR_IXC;
		}

		if (vsm.sign)
			d = -d;
	} else {
		d = 0;
		if (vsm.exponent | vsm.significand) {
			exceptions |= FPSCR_IXC;
			if (rmode == FPSCR_ROUND_PLUSINF && vsm.sign == 0)
				d = 1;
			else if (rmode == FPSCR_ROUND_MINUSINF && vsm.sign)
				d = -1;
		}
	}

	pr_debug("VFP: ftosi: d(s%d)=%08x exceptions=%08x\n", sd, d, exceptions);

	vfp_put_float(d, sd);

	return exceptions;
}

u32 vfp_single_ftosiz(int sd, int unused, u32 m, u32 fpscr)
{
	return vfp_single_ftosi(sd, unused, m, (fpscr & ~FPSCR_RMODE_MASK) | FPSCR_ROUND_TOZERO);
}

struct op {
	u32 (*fn)(int dd, int dn, u32 m, u32 fpscr);
	u32 flags;
};

/* An operation table indexed by the instruction's opcode fields. */
template <int N> struct op_table {
	struct op e[N];
};

constexpr struct op_table<32> make_fops_ext()
{
	struct op_table<32> t{};

	t.e[FEXT_TO_IDX(0x00000000U)] = {vfp_single_fcpy, 0};
	t.e[FEXT_TO_IDX(0x00000080U)] = {vfp_single_fabs, 0};
	t.e[FEXT_TO_IDX(0x00010000U)] = {vfp_single_fneg, 0};
	t.e[FEXT_TO_IDX(0x00010080U)] = {vfp_single_fsqrt, 0};
	t.e[FEXT_TO_IDX(0x00040000U)] = {vfp_single_fcmp, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x00040080U)] = {vfp_single_fcmpe, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x00050000U)] = {vfp_single_fcmpz, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x00050080U)] = {vfp_single_fcmpez, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x00070080U)] = {vfp_single_fcvtd, OP_SCALAR | OP_DD};
	t.e[FEXT_TO_IDX(0x00080000U)] = {vfp_single_fuito, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x00080080U)] = {vfp_single_fsito, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x000c0000U)] = {vfp_single_ftoui, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x000c0080U)] = {vfp_single_ftouiz, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x000d0000U)] = {vfp_single_ftosi, OP_SCALAR};
	t.e[FEXT_TO_IDX(0x000d0080U)] = {vfp_single_ftosiz, OP_SCALAR};
	return t;
}

constexpr struct op_table<32> fops_ext = make_fops_ext();

u32 vfp_single_fadd_nonnumber(struct vfp_single *vsd, struct vfp_single *vsn,
			      struct vfp_single *vsm, u32 fpscr)
{
	struct vfp_single *vsp;
	u32 exceptions = 0;
	int tn, tm;

	tn = vfp_single_type(vsn);
	tm = vfp_single_type(vsm);

	if (tn & tm & VFP_INFINITY) {
		/* Two infinities. Are they different signs? */
		if (vsn->sign ^ vsm->sign) {
			/* different signs -> invalid */
			exceptions = FPSCR_IOC;
			vsp = (struct vfp_single *)&vfp_single_default_qnan;
		} else {
			/* same signs -> valid */
			vsp = vsn;
		}
	} else if (tn & VFP_INFINITY && tm & VFP_NUMBER) {
		/* One infinity and one number -> infinity */
		vsp = vsn;
	} else {
		/* 'n' is a NaN of some type */
		return vfp_propagate_nan(vsd, vsn, vsm, fpscr);
	}
	*vsd = *vsp;
	return exceptions;
}

u32 vfp_single_add(struct vfp_single *vsd, struct vfp_single *vsn, struct vfp_single *vsm,
		   u32 fpscr)
{
	u32 exp_diff, m_sig;

	if (vsn->significand & 0x80000000 || vsm->significand & 0x80000000) {
		pr_info("VFP: bad FP values in %s\n", __func__);
		vfp_single_dump("VSN", vsn);
		vfp_single_dump("VSM", vsm);
	}

	/*
	 * Ensure that 'n' is the largest magnitude number. Note that if 'n'
	 * and 'm' have equal exponents, we do not swap them. This ensures
	 * that NaN propagation works correctly.
	 */
	if (vsn->exponent < vsm->exponent) {
		struct vfp_single *t = vsn;
		vsn = vsm;
		vsm = t;
	}

	/* Is 'n' an infinity or a NaN? Note that 'm' may be a number, infinity or NaN here. */
	if (vsn->exponent == 255)
		return vfp_single_fadd_nonnumber(vsd, vsn, vsm, fpscr);

	/* We have two proper numbers, where 'vsn' is the larger magnitude. Copy 'n' to 'd'. */
	*vsd = *vsn;

	/* Align both numbers. */
	exp_diff = vsn->exponent - vsm->exponent;
	m_sig = vfp_shiftright32jamming(vsm->significand, exp_diff);

	/* If the signs are different, we are really subtracting. */
	if (vsn->sign ^ vsm->sign) {
		m_sig = vsn->significand - m_sig;
		if ((s32)m_sig < 0) {
			vsd->sign ^= 0x8000;
			m_sig = -m_sig;
		} else if (m_sig == 0) {
			vsd->sign = (fpscr & FPSCR_RMODE_MASK) == FPSCR_ROUND_MINUSINF ? 0x8000 : 0;
		}
	} else {
		m_sig = vsn->significand + m_sig;
	}
	vsd->significand = m_sig;

	return 0;
}

u32 vfp_single_multiply(struct vfp_single *vsd, struct vfp_single *vsn, struct vfp_single *vsm,
			u32 fpscr)
{
	vfp_single_dump("VSN", vsn);
	vfp_single_dump("VSM", vsm);

	/*
	 * Ensure that 'n' is the largest magnitude number. Note that if 'n'
	 * and 'm' have equal exponents, we do not swap them. This ensures
	 * that NaN propagation works correctly.
	 */
	if (vsn->exponent < vsm->exponent) {
		struct vfp_single *t = vsn;
		vsn = vsm;
		vsm = t;
		pr_debug("VFP: swapping M <-> N\n");
	}

	vsd->sign = vsn->sign ^ vsm->sign;

	/* If 'n' is an infinity or NaN, handle it. 'm' may be anything. */
	if (vsn->exponent == 255) {
		if (vsn->significand || (vsm->exponent == 255 && vsm->significand))
			return vfp_propagate_nan(vsd, vsn, vsm, fpscr);
		if ((vsm->exponent | vsm->significand) == 0) {
			*vsd = vfp_single_default_qnan;
			return FPSCR_IOC;
		}
		vsd->exponent = vsn->exponent;
		vsd->significand = 0;
		return 0;
	}

	/* If 'm' is zero, the result is always zero. In this case, 'n' may be zero or a number. */
	if ((vsm->exponent | vsm->significand) == 0) {
		vsd->exponent = 0;
		vsd->significand = 0;
		return 0;
	}

	/*
	 * We add 2 to the destination exponent for the same reason as the
	 * addition case - though this time we have +1 from each input operand.
	 */
	vsd->exponent = (s16)(vsn->exponent + vsm->exponent - 127 + 2);
	vsd->significand = vfp_hi64to32jamming((u64)vsn->significand * vsm->significand);

	vfp_single_dump("VSD", vsd);
	return 0;
}

#define NEG_MULTIPLY (1 << 0)
#define NEG_SUBTRACT (1 << 1)

u32 vfp_single_multiply_accumulate(int sd, int sn, u32 m, u32 fpscr, u32 negate,
				   const char *func)
{
	struct vfp_single vsd, vsp, vsn, vsm;
	u32 exceptions;
	u32 v;

	v = vfp_get_float(sn);
	pr_debug("VFP: s%u = %08x\n", sn, v);
	exceptions = vfp_single_unpack_operand(&vsn, v, fpscr);
	if (vsn.exponent == 0 && vsn.significand)
		vfp_single_normalise_denormal(&vsn);

	exceptions |= vfp_single_unpack_operand(&vsm, m, fpscr);
	if (vsm.exponent == 0 && vsm.significand)
		vfp_single_normalise_denormal(&vsm);

	exceptions |= vfp_single_multiply(&vsp, &vsn, &vsm, fpscr);
	if (negate & NEG_MULTIPLY)
		vsp.sign ^= 0x8000;

	v = vfp_get_float(sd);
	pr_debug("VFP: s%u = %08x\n", sd, v);
	exceptions |= vfp_single_unpack_operand(&vsn, v, fpscr);
	if (vsn.exponent == 0 && vsn.significand != 0)
		vfp_single_normalise_denormal(&vsn);
	if (negate & NEG_SUBTRACT)
		vsn.sign ^= 0x8000;

	exceptions |= vfp_single_add(&vsd, &vsn, &vsp, fpscr);

	return __vfp_single_normaliseround(sd, &vsd, fpscr, exceptions);
}

/* sd = sd + (sn * sm) */
u32 vfp_single_fmac(int sd, int sn, u32 m, u32 fpscr)
{
	return vfp_single_multiply_accumulate(sd, sn, m, fpscr, 0, "fmac");
}

/* sd = sd - (sn * sm) */
u32 vfp_single_fnmac(int sd, int sn, u32 m, u32 fpscr)
{
	return vfp_single_multiply_accumulate(sd, sn, m, fpscr, NEG_MULTIPLY, "fnmac");
}

/* sd = -sd + (sn * sm) */
u32 vfp_single_fmsc(int sd, int sn, u32 m, u32 fpscr)
{
	return vfp_single_multiply_accumulate(sd, sn, m, fpscr, NEG_SUBTRACT, "fmsc");
}

/* sd = -sd - (sn * sm) */
u32 vfp_single_fnmsc(int sd, int sn, u32 m, u32 fpscr)
{
	return vfp_single_multiply_accumulate(sd, sn, m, fpscr, NEG_SUBTRACT | NEG_MULTIPLY,
					      "fnmsc");
}

/* Reads sn and unpacks both operands, normalising denormals: the input flags. */
u32 vfp_single_operands(struct vfp_single *vsn, struct vfp_single *vsm, int sn, u32 m,
			u32 fpscr)
{
	u32 n = vfp_get_float(sn);
	u32 exceptions;

	pr_debug("VFP: s%u = %08x\n", sn, n);
	exceptions = vfp_single_unpack_operand(vsn, n, fpscr);
	if (vsn->exponent == 0 && vsn->significand)
		vfp_single_normalise_denormal(vsn);
	exceptions |= vfp_single_unpack_operand(vsm, m, fpscr);
	if (vsm->exponent == 0 && vsm->significand)
		vfp_single_normalise_denormal(vsm);
	return exceptions;
}

/* sd = sn * sm */
u32 vfp_single_fmul(int sd, int sn, u32 m, u32 fpscr)
{
	struct vfp_single vsd, vsn, vsm;
	u32 exceptions;

	exceptions = vfp_single_operands(&vsn, &vsm, sn, m, fpscr);
	exceptions |= vfp_single_multiply(&vsd, &vsn, &vsm, fpscr);
	return __vfp_single_normaliseround(sd, &vsd, fpscr, exceptions);
}

/* sd = -(sn * sm) */
u32 vfp_single_fnmul(int sd, int sn, u32 m, u32 fpscr)
{
	struct vfp_single vsd, vsn, vsm;
	u32 exceptions;

	exceptions = vfp_single_operands(&vsn, &vsm, sn, m, fpscr);
	exceptions |= vfp_single_multiply(&vsd, &vsn, &vsm, fpscr);
	vsd.sign ^= 0x8000;
	return __vfp_single_normaliseround(sd, &vsd, fpscr, exceptions);
}

/* sd = sn + sm */
u32 vfp_single_fadd(int sd, int sn, u32 m, u32 fpscr)
{
	struct vfp_single vsd, vsn, vsm;
	u32 exceptions;

	exceptions = vfp_single_operands(&vsn, &vsm, sn, m, fpscr);
	exceptions |= vfp_single_add(&vsd, &vsn, &vsm, fpscr);
	return __vfp_single_normaliseround(sd, &vsd, fpscr, exceptions);
}

/* sd = sn - sm */
u32 vfp_single_fsub(int sd, int sn, u32 m, u32 fpscr)
{
	return vfp_single_fadd(sd, sn, vfp_single_packed_negate(m), fpscr);
}

/* sd = sn / sm */
u32 vfp_single_fdiv(int sd, int sn, u32 m, u32 fpscr)
{
	struct vfp_single vsd, vsn, vsm;
	u32 exceptions;
	u32 n = vfp_get_float(sn);
	int tm, tn;

	pr_debug("VFP: s%u = %08x\n", sn, n);

	exceptions = vfp_single_unpack_operand(&vsn, n, fpscr);
	exceptions |= vfp_single_unpack_operand(&vsm, m, fpscr);

	vsd.sign = vsn.sign ^ vsm.sign;

	tn = vfp_single_type(&vsn);
	tm = vfp_single_type(&vsm);

	/* Is n a NaN? */
	if (tn & VFP_NAN)
		goto vsn_nan;

	/* Is m a NaN? */
	if (tm & VFP_NAN)
		goto vsm_nan;

	/* If n and m are infinity, the result is invalid. If n and m are zero, invalid. */
	if (tm & tn & (VFP_INFINITY | VFP_ZERO))
		goto invalid;

	/* If n is infinity, the result is infinity */
	if (tn & VFP_INFINITY)
		goto infinity;

	/* If m is zero, raise div0 exception */
	if (tm & VFP_ZERO)
		goto divzero;

	/* If m is infinity, or n is zero, the result is zero */
	if (tm & VFP_INFINITY || tn & VFP_ZERO)
		goto zero;

	if (tn & VFP_DENORMAL)
		vfp_single_normalise_denormal(&vsn);
	if (tm & VFP_DENORMAL)
		vfp_single_normalise_denormal(&vsm);

	/* Ok, we have two numbers, we can perform division. */
	vsd.exponent = (s16)(vsn.exponent - vsm.exponent + 127 - 1);
	vsm.significand <<= 1;
	if (vsm.significand <= (2 * vsn.significand)) {
		vsn.significand >>= 1;
		vsd.exponent++;
	}
	{
		u64 significand = (u64)vsn.significand << 32;
		vsd.significand = (u32)div_u64(significand, vsm.significand);
	}
	if ((vsd.significand & 0x3f) == 0)
		vsd.significand |= ((u64)vsm.significand * vsd.significand != (u64)vsn.significand << 32);

	return __vfp_single_normaliseround(sd, &vsd, fpscr, exceptions);

vsn_nan:
	exceptions |= vfp_propagate_nan(&vsd, &vsn, &vsm, fpscr);
pack:
	vfp_put_float(vfp_single_pack(&vsd), sd);
	return exceptions;

vsm_nan:
	exceptions |= vfp_propagate_nan(&vsd, &vsm, &vsn, fpscr);
	goto pack;

zero:
	vsd.exponent = 0;
	vsd.significand = 0;
	goto pack;

divzero:
	exceptions |= FPSCR_DZC;
infinity:
	vsd.exponent = 255;
	vsd.significand = 0;
	goto pack;

invalid:
	vfp_put_float(vfp_single_pack(&vfp_single_default_qnan), sd);
	return exceptions | FPSCR_IOC;
}

constexpr struct op_table<16> make_fops()
{
	struct op_table<16> t{};

	t.e[FOP_TO_IDX(0x00000000U)] = {vfp_single_fmac, 0};
	t.e[FOP_TO_IDX(0x00000040U)] = {vfp_single_fnmac, 0};
	t.e[FOP_TO_IDX(0x00100000U)] = {vfp_single_fmsc, 0};
	t.e[FOP_TO_IDX(0x00100040U)] = {vfp_single_fnmsc, 0};
	t.e[FOP_TO_IDX(0x00200000U)] = {vfp_single_fmul, 0};
	t.e[FOP_TO_IDX(0x00200040U)] = {vfp_single_fnmul, 0};
	t.e[FOP_TO_IDX(0x00300000U)] = {vfp_single_fadd, 0};
	t.e[FOP_TO_IDX(0x00300040U)] = {vfp_single_fsub, 0};
	t.e[FOP_TO_IDX(0x00800000U)] = {vfp_single_fdiv, 0};
	return t;
}

constexpr struct op_table<16> fops = make_fops();

#define FREG_BANK(x) ((x) & 0x18)
#define FREG_IDX(x) ((x) & 7)

} /* namespace */

extern "C" {

void vfp_single_normalise_denormal(struct vfp_single *vs)
{
	int bits = __builtin_clz(vs->significand) - 1;

	vfp_single_dump("normalise_denormal: in", vs);

	if (bits) {
		vs->exponent -= bits - 1;
		vs->significand <<= bits;
	}

	vfp_single_dump("normalise_denormal: out", vs);
}

u32 __vfp_single_normaliseround(int sd, struct vfp_single *vs, u32 fpscr, u32 exceptions)
{
	u32 significand, incr, rmode;
	int exponent, shift, underflow;

	vfp_single_dump("pack: in", vs);

	/*
	 * Infinities and NaNs are a special case: a NaN comes with its flags
	 * (a flushed operand's input-denormal flag does not make one).
	 */
	if (vs->exponent == 255 && (vs->significand == 0 || (exceptions & ~FPSCR_IDC)))
		goto pack;

	/* Special-case zero. */
	if (vs->significand == 0) {
		vs->exponent = 0;
		goto pack;
	}

	exponent = vs->exponent;
	significand = vs->significand;

	/* Normalise first. Note that we shift the significand up to bit 31. */
	shift = __builtin_clz(significand);
	if (shift) {
		exponent -= shift;
		significand <<= shift;
	}

	vs->exponent = (s16)exponent;
	vs->significand = significand;
	vfp_single_dump("pack: normalised", vs);

	/*
	 * Flush-to-zero: a result below the smallest normal before rounding
	 * becomes a zero of its sign, with underflow and without inexact.
	 */
	if ((fpscr & FPSCR_FLUSHTOZERO) && exponent < 0) {
		vs->exponent = 0;
		vs->significand = 0;
		exceptions |= FPSCR_UFC;
		goto pack;
	}

	/* Tiny number? */
	underflow = exponent < 0;
	if (underflow) {
		significand = vfp_shiftright32jamming(significand, -exponent);
		exponent = 0;
		if (!(significand & ((1U << (VFP_SINGLE_LOW_BITS + 1)) - 1)))
			underflow = 0;
	}

	/* Select rounding increment. */
	incr = 0;
	rmode = fpscr & FPSCR_RMODE_MASK;

	if (rmode == FPSCR_ROUND_NEAREST) {
		incr = 1U << VFP_SINGLE_LOW_BITS;
		if ((significand & (1U << (VFP_SINGLE_LOW_BITS + 1))) == 0)
			incr -= 1;
	} else if (rmode == FPSCR_ROUND_TOZERO) {
		incr = 0;
	} else if ((rmode == FPSCR_ROUND_PLUSINF) ^ (vs->sign != 0)) {
		incr = (1U << (VFP_SINGLE_LOW_BITS + 1)) - 1;
	}

	pr_debug("VFP: rounding increment = 0x%08x\n", incr);

	/* Is our rounding going to overflow? */
	if ((significand + incr) < significand) {
		exponent += 1;
		significand = (significand >> 1) | (significand & 1);
		incr >>= 1;
	}

	/* If any of the low bits (which will be shifted out of the number) are non-zero, inexact. */
	if (significand & ((1U << (VFP_SINGLE_LOW_BITS + 1)) - 1))
		exceptions |= FPSCR_IXC;

	/* Do our rounding. */
	significand += incr;

	/* Infinity? */
	if (exponent >= 254) {
		exceptions |= FPSCR_OFC | FPSCR_IXC;
		if (incr == 0) {
			vs->exponent = 253;
			vs->significand = 0x7fffffff;
		} else {
			vs->exponent = 255; /* infinity */
			vs->significand = 0;
		}
	} else {
		if (significand >> (VFP_SINGLE_LOW_BITS + 1) == 0)
			exponent = 0;
		if (exponent || significand > 0x80000000)
			underflow = 0;
		if (underflow)
			exceptions |= FPSCR_UFC;
		vs->exponent = (s16)exponent;
		vs->significand = significand >> 1;
	}

pack:
	vfp_single_dump("pack: final", vs);
	{
		u32 d = vfp_single_pack(vs);
		pr_debug("VFP: d(s%d)=%08x exceptions=%08x\n", sd, d, exceptions);
		if (sd != -1)
			vfp_put_float(d, sd);
	}

	return exceptions;
}

/*
 * The square-root estimate: a first approximation to the square root of
 * the significand, good to about 30 bits.
 */
u32 vfp_estimate_sqrt_significand(u32 exponent, u32 significand)
{
	int index;
	u32 z, a;

	if ((significand & 0xc0000000) != 0x40000000)
		pr_warn("VFP: estimate_sqrt: invalid significand\n");

	a = significand << 1;
	index = (a >> 27) & 15;
	if (exponent & 1) {
		z = 0x4000 + (a >> 17) - sqrt_oddadjust[index];
		z = ((a / z) << 14) + (z << 15);
		a >>= 1;
	} else {
		z = 0x8000 + (a >> 17) - sqrt_evenadjust[index];
		z = a / z + z;
		z = (z >= 0x20000) ? 0xffff8000 : (z << 15);
		if (z <= a)
			return (u32)((s32)a >> 1);
	}
	{
		u64 v = (u64)a << 31;
		return (u32)div_u64(v, z) + (z >> 1);
	}
}

u32 vfp_single_cpdo(u32 inst, u32 fpscr)
{
	u32 op = inst & FOP_MASK;
	u32 exceptions = 0;
	unsigned int dest;
	unsigned int sn = vfp_get_sn(inst);
	unsigned int sm = vfp_get_sm(inst);
	unsigned int vecitr, veclen, vecstride;
	const struct op *fop;

	vecstride = 1 + ((fpscr & FPSCR_STRIDE_MASK) == FPSCR_STRIDE_MASK);

	fop = (op == FOP_EXT) ? &fops_ext.e[FEXT_TO_IDX(inst)] : &fops.e[FOP_TO_IDX(op)];

	/* fcvtsd takes a dN register number as destination, not sN. */
	if (fop->flags & OP_DD)
		dest = vfp_get_dd(inst);
	else
		dest = vfp_get_sd(inst);

	/* If destination bank is zero, vector length is always '1'. ARM DDI0100F C5.1.3, C5.3.2. */
	if ((fop->flags & OP_SCALAR) || FREG_BANK(dest) == 0)
		veclen = 0;
	else
		veclen = fpscr & FPSCR_LENGTH_MASK;

	pr_debug("VFP: vecstride=%u veclen=%u\n", vecstride,
		 (veclen >> FPSCR_LENGTH_BIT) + 1);

	if (!fop->fn)
		return ~0U;

	for (vecitr = 0; vecitr <= veclen; vecitr += 1 << FPSCR_LENGTH_BIT) {
		u32 m = vfp_get_float(sm);
		u32 except;
		char type;

		type = fop->flags & OP_DD ? 'd' : 's';
		if (op == FOP_EXT)
			pr_debug("VFP: itr%d (%c%u) = op[%u] (s%u=%08x)\n",
				 vecitr >> FPSCR_LENGTH_BIT, type, dest, sn, sm, m);
		else
			pr_debug("VFP: itr%d (%c%u) = (s%u) op[%u] (s%u=%08x)\n",
				 vecitr >> FPSCR_LENGTH_BIT, type, dest, sn, FOP_TO_IDX(op), sm, m);

		except = fop->fn(dest, sn, m, fpscr);
		pr_debug("VFP: itr%d: exceptions=%08x\n", vecitr >> FPSCR_LENGTH_BIT, except);

		exceptions |= except;

		/* CHECK: It appears to be undefined whether we stop when we encounter an exception. */
		dest = FREG_BANK(dest) + ((FREG_IDX(dest) + vecstride) & 7);
		sn = FREG_BANK(sn) + ((FREG_IDX(sn) + vecstride) & 7);
		if (FREG_BANK(sm) != 0)
			sm = FREG_BANK(sm) + ((FREG_IDX(sm) + vecstride) & 7);
	}
	return exceptions;
}

} /* extern "C" */
