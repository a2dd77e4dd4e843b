/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The VFP emulators' shared definitions: the unpacked number forms, their
 * classes, the exception word, the wide-integer helpers the rounding and
 * division steps use, and the register moves (assembly in the image, an
 * array in the host tests).
 */
#ifndef _ARCH_ARM_VFP_VFP_H
#define _ARCH_ARM_VFP_VFP_H

#include <norva/compiler.h>
#include <norva/math64.h>
#include <norva/types.h>
#include <asm/vfp.h>

/* Wide-integer helpers: right shifts whose lost bits stick in bit 0. */
static inline u32 vfp_shiftright32jamming(u32 val, unsigned int shift)
{
	if (shift) {
		if (shift < 32)
			val = val >> shift | ((val << (32 - shift)) != 0);
		else
			val = val != 0;
	}
	return val;
}

static inline u64 vfp_shiftright64jamming(u64 val, unsigned int shift)
{
	if (shift) {
		if (shift < 64)
			val = val >> shift | ((val << (64 - shift)) != 0);
		else
			val = val != 0;
	}
	return val;
}

static inline u32 vfp_hi64to32jamming(u64 val)
{
	return (u32)(val >> 32) | ((u32)val != 0);
}

static inline void add128(u64 *resh, u64 *resl, u64 nh, u64 nl, u64 mh, u64 ml)
{
	u64 l = nl + ml;

	*resh = nh + mh + (l < nl);
	*resl = l;
}

static inline void sub128(u64 *resh, u64 *resl, u64 nh, u64 nl, u64 mh, u64 ml)
{
	*resh = nh - mh - (nl < ml);
	*resl = nl - ml;
}

static inline void shift64left(u64 *resh, u64 *resl, u64 n)
{
	*resh = n >> 63;
	*resl = n << 1;
}

static inline void mul64to128(u64 *resh, u64 *resl, u64 n, u64 m)
{
	u32 nh = (u32)(n >> 32), nl = (u32)n, mh = (u32)(m >> 32), ml = (u32)m;
	u64 rl = (u64)nl * ml;
	u64 rma = (u64)nh * ml;
	u64 rmb = (u64)nl * mh;
	u64 rh = (u64)nh * mh;

	rma += rmb;
	rh += ((u64)(rma < rmb) << 32) + (rma >> 32);
	rma <<= 32;
	rl += rma;
	rh += rl < rma;
	*resl = rl;
	*resh = rh;
}

static inline u64 vfp_hi64multiply64(u64 n, u64 m)
{
	u64 rh, rl;

	mul64to128(&rh, &rl, n, m);
	return rh | (rl != 0);
}

/* The 128-by-64 quotient estimate of division and square root: never too small, at most 2 over. */
static inline u64 vfp_estimate_div128to64(u64 nh, u64 nl, u64 m)
{
	u64 mh, ml, remh, reml, termh, terml, z;

	if (nh >= m)
		return ~0ULL;
	mh = m >> 32;
	if (mh << 32 <= nh)
		z = 0xffffffff00000000ULL;
	else
		z = div_u64(nh, (u32)mh) << 32;
	mul64to128(&termh, &terml, m, z);
	sub128(&remh, &reml, nh, nl, termh, terml);
	ml = m << 32;
	while ((s64)remh < 0) {
		z -= 0x100000000ULL;
		add128(&remh, &reml, remh, reml, mh, ml);
	}
	remh = (remh << 32) | (reml >> 32);
	if (mh << 32 <= remh)
		z |= 0xffffffff;
	else
		z |= div_u64(remh, (u32)mh);
	return z;
}

/* Number classes of an unpacked value. */
#define VFP_NUMBER (1 << 0)
#define VFP_ZERO (1 << 1)
#define VFP_DENORMAL (1 << 2)
#define VFP_INFINITY (1 << 3)
#define VFP_NAN (1 << 4)
#define VFP_NAN_SIGNAL (1 << 5)
#define VFP_QNAN (VFP_NAN)
#define VFP_SNAN (VFP_NAN | VFP_NAN_SIGNAL)

/* The exception word's internal marker: the result is a propagated NaN. */
#define VFP_NAN_FLAG 0x100

/* Operation table flags. */
#define OP_SCALAR (1 << 0) /* never iterated over a vector */
#define OP_SD (1 << 1)     /* the destination has the other width */
#define OP_DD (1 << 1)
#define OP_SM (1 << 2) /* the second source is a single register */

/* Single precision: 23 fraction bits at bits 7-29, the implicit one at bit 30. */
struct vfp_single {
	s16 exponent;
	u16 sign;
	u32 significand;
};

#define VFP_SINGLE_MANTISSA_BITS 23
#define VFP_SINGLE_EXPONENT_BITS 8
#define VFP_SINGLE_LOW_BITS (32 - VFP_SINGLE_MANTISSA_BITS - 2)
#define VFP_SINGLE_LOW_BITS_MASK ((1U << VFP_SINGLE_LOW_BITS) - 1)
#define VFP_SINGLE_SIGNIFICAND_QNAN (1U << (VFP_SINGLE_MANTISSA_BITS - 1 + VFP_SINGLE_LOW_BITS))

#define vfp_single_packed_sign(v) ((v) & 0x80000000U)
#define vfp_single_packed_negate(v) ((v) ^ 0x80000000U)
#define vfp_single_packed_abs(v) ((v) & ~0x80000000U)
#define vfp_single_packed_exponent(v) (((v) >> VFP_SINGLE_MANTISSA_BITS) & 0xffU)
#define vfp_single_packed_mantissa(v) ((v) & ((1U << VFP_SINGLE_MANTISSA_BITS) - 1))

static inline void vfp_single_unpack(struct vfp_single *s, u32 val)
{
	u32 significand;

	s->sign = (u16)(vfp_single_packed_sign(val) >> 16);
	s->exponent = (s16)vfp_single_packed_exponent(val);
	significand = (val << (32 - VFP_SINGLE_MANTISSA_BITS)) >> 2;
	if (s->exponent && s->exponent != 255)
		significand |= 0x40000000;
	s->significand = significand;
}

/* Added, not or-ed: bit 30 of a normalised significand carries into the exponent. */
static inline u32 vfp_single_pack(const struct vfp_single *s)
{
	return ((u32)s->sign << 16) + ((u32)s->exponent << VFP_SINGLE_MANTISSA_BITS) +
	       (s->significand >> VFP_SINGLE_LOW_BITS);
}

static inline int vfp_single_type(const struct vfp_single *s)
{
	int type = VFP_NUMBER;

	if (s->exponent == 255) {
		if (s->significand == 0)
			type = VFP_INFINITY;
		else if (s->significand & VFP_SINGLE_SIGNIFICAND_QNAN)
			type = VFP_QNAN;
		else
			type = VFP_SNAN;
	} else if (s->exponent == 0) {
		if (s->significand == 0)
			type |= VFP_ZERO;
		else
			type |= VFP_DENORMAL;
	}
	return type;
}

/* Double precision: 52 fraction bits at bits 10-61, the implicit one at bit 62. */
struct vfp_double {
	s16 exponent;
	u16 sign;
	u64 significand;
};

#define VFP_DOUBLE_MANTISSA_BITS 52
#define VFP_DOUBLE_EXPONENT_BITS 11
#define VFP_DOUBLE_LOW_BITS (64 - VFP_DOUBLE_MANTISSA_BITS - 2)
#define VFP_DOUBLE_LOW_BITS_MASK ((1ULL << VFP_DOUBLE_LOW_BITS) - 1)
#define VFP_DOUBLE_SIGNIFICAND_QNAN (1ULL << (VFP_DOUBLE_MANTISSA_BITS - 1 + VFP_DOUBLE_LOW_BITS))

#define vfp_double_packed_sign(v) ((v) & (1ULL << 63))
#define vfp_double_packed_negate(v) ((v) ^ (1ULL << 63))
#define vfp_double_packed_abs(v) ((v) & ~(1ULL << 63))
#define vfp_double_packed_exponent(v) (((v) >> VFP_DOUBLE_MANTISSA_BITS) & 0x7ffULL)
#define vfp_double_packed_mantissa(v) ((v) & ((1ULL << VFP_DOUBLE_MANTISSA_BITS) - 1))

static inline void vfp_double_unpack(struct vfp_double *s, u64 val)
{
	u64 significand;

	s->sign = (u16)(vfp_double_packed_sign(val) >> 48);
	s->exponent = (s16)vfp_double_packed_exponent(val);
	significand = (val << (64 - VFP_DOUBLE_MANTISSA_BITS)) >> 2;
	if (s->exponent && s->exponent != 2047)
		significand |= 1ULL << 62;
	s->significand = significand;
}

static inline u64 vfp_double_pack(const struct vfp_double *s)
{
	return ((u64)s->sign << 48) + ((u64)s->exponent << VFP_DOUBLE_MANTISSA_BITS) +
	       (s->significand >> VFP_DOUBLE_LOW_BITS);
}

static inline int vfp_double_type(const struct vfp_double *s)
{
	int type = VFP_NUMBER;

	if (s->exponent == 2047) {
		if (s->significand == 0)
			type = VFP_INFINITY;
		else if (s->significand & VFP_DOUBLE_SIGNIFICAND_QNAN)
			type = VFP_QNAN;
		else
			type = VFP_SNAN;
	} else if (s->exponent == 0) {
		if (s->significand == 0)
			type |= VFP_ZERO;
		else
			type |= VFP_DENORMAL;
	}
	return type;
}

/* Instruction fields of the data-processing forms. */
#define FOP_MASK 0x00b00040U
#define FOP_EXT 0x00b00040U
#define FOP_TO_IDX(inst) (((inst) & 0x00b00000U) >> 20 | ((inst) & (1U << 6)) >> 4)
#define FEXT_TO_IDX(inst) (((inst) & 0x000f0000U) >> 15 | ((inst) & (1U << 7)) >> 7)

#define vfp_get_sd(inst) (((inst) & 0x0000f000U) >> 11 | ((inst) & (1U << 22)) >> 22)
#define vfp_get_dd(inst) (((inst) & 0x0000f000U) >> 12 | ((inst) & (1U << 22)) >> 18)
#define vfp_get_sm(inst) (((inst) & 0x0000000fU) << 1 | ((inst) & (1U << 5)) >> 5)
#define vfp_get_dm(inst) (((inst) & 0x0000000fU) | ((inst) & (1U << 5)) >> 1)
#define vfp_get_sn(inst) (((inst) & 0x000f0000U) >> 15 | ((inst) & (1U << 7)) >> 7)
#define vfp_get_dn(inst) (((inst) & 0x000f0000U) >> 16 | ((inst) & (1U << 7)) >> 3)

/* The register number vfp_get_double reads as +0.0. */
#define VFP_REG_ZERO 32

__BEGIN_DECLS
/* Register moves: s0-s31, d0-d31 (d32 reads +0.0); the value comes first. */
u32 vfp_get_float(unsigned int reg);
void vfp_put_float(u32 val, unsigned int reg);
u64 vfp_get_double(unsigned int reg);
void vfp_put_double(u64 val, unsigned int reg);

/* The dispatchers: the exception word of one data-processing instruction. */
u32 vfp_single_cpdo(u32 inst, u32 fpscr);
u32 vfp_double_cpdo(u32 inst, u32 fpscr);

/* Round vs into register sd (none when sd is -1); returns exceptions with the rounding flags. */
u32 __vfp_single_normaliseround(int sd, struct vfp_single *vs, u32 fpscr, u32 exceptions);
u32 vfp_double_normaliseround(int dd, struct vfp_double *vd, u32 fpscr, u32 exceptions,
			      const char *func);
u32 vfp_estimate_sqrt_significand(u32 exponent, u32 significand);
void vfp_single_normalise_denormal(struct vfp_single *vs);
void vfp_double_normalise_denormal(struct vfp_double *vd);
__END_DECLS

#endif
