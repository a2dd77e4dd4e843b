// The emulators' defined results at the edges: ties, overflow in each
// rounding direction, underflow, invalid operations, NaN selection and the
// default NaN, compares, integer conversions, flush-to-zero, vector
// iteration and the unknown encodings.
#include <gtest/gtest.h>

#include "vfp_test.h"

namespace {

struct Out {
	uint64_t bits;
	uint32_t flags;
};

// Single: sd = s1, sn = s2, sm = s3 (bank 0, so scalar).
Out s_op(unsigned op, uint32_t n, uint32_t m, uint32_t fpscr, uint32_t d = 0)
{
	set_sreg(1, d);
	set_sreg(2, n);
	set_sreg(3, m);
	uint32_t exc = vfp_single_cpdo(vfp_insn(false, op, S(1), S(2), S(3)), fpscr);
	return {sreg(1), flags_of(exc)};
}

// Single extension operations: s1 = op(s3), or d4 for the conversion to double.
Out s_ext(unsigned ext, uint32_t m, uint32_t fpscr, uint32_t d = 0)
{
	set_sreg(1, d);
	set_sreg(3, m);
	if (ext == FCVT) {
		uint32_t exc = vfp_single_cpdo(vfp_ext(false, ext, D(4), S(3)), fpscr);
		return {vfp_test_regs[4], flags_of(exc)};
	}
	uint32_t exc = vfp_single_cpdo(vfp_ext(false, ext, S(1), S(3)), fpscr);
	return {sreg(1), flags_of(exc)};
}

// Double: dd = d1, dn = d2, dm = d3.
Out d_op(unsigned op, uint64_t n, uint64_t m, uint32_t fpscr, uint64_t d = 0)
{
	vfp_test_regs[1] = d;
	vfp_test_regs[2] = n;
	vfp_test_regs[3] = m;
	uint32_t exc = vfp_double_cpdo(vfp_insn(true, op, D(1), D(2), D(3)), fpscr);
	return {vfp_test_regs[1], flags_of(exc)};
}

// Double extension operations; single destinations are s8, single sources s6.
Out d_ext(unsigned ext, uint64_t m, uint32_t fpscr, uint64_t d = 0)
{
	vfp_test_regs[1] = d;
	vfp_test_regs[3] = m;
	vfp_test_regs[4] = 0;
	uint32_t exc;
	switch (ext) {
	case FCVT:
	case FTOUI:
	case FTOUIZ:
	case FTOSI:
	case FTOSIZ:
		exc = vfp_double_cpdo(vfp_ext(true, ext, S(8), D(3)), fpscr);
		return {sreg(8), flags_of(exc)};
	case FUITO:
	case FSITO:
		exc = vfp_double_cpdo(vfp_ext(true, ext, D(1), S(6)), fpscr);
		return {vfp_test_regs[1], flags_of(exc)};
	default:
		exc = vfp_double_cpdo(vfp_ext(true, ext, D(1), D(3)), fpscr);
		return {vfp_test_regs[1], flags_of(exc)};
	}
}

struct Case {
	const char *what;
	bool dbl, ext;
	unsigned op;
	uint64_t n, m;
	uint32_t fpscr;
	uint64_t want;
	uint32_t flags;
	uint64_t d;
};

constexpr uint32_t kOne = 0x3f800000, kMax = 0x7f7fffff, kInf = 0x7f800000, kQNaN = 0x7fc00000;
constexpr uint64_t kDOne = 0x3ff0000000000000ULL;

const Case kCases[] = {
	{"1 + 2^-24 ties to even", false, false, FADD, kOne, 0x33800000, kRN, kOne, IXC},
	{"1 + 3*2^-25 rounds up", false, false, FADD, kOne, 0x33c00000, kRN, 0x3f800001, IXC},
	{"max * 2 toward zero", false, false, FMUL, kMax, 0x40000000, kRZ, kMax, OFC | IXC},
	{"max * 2 nearest", false, false, FMUL, kMax, 0x40000000, kRN, kInf, OFC | IXC},
	{"max * 2 toward +inf", false, false, FMUL, kMax, 0x40000000, kRP, kInf, OFC | IXC},
	{"-max * 2 toward +inf", false, false, FMUL, 0xff7fffff, 0x40000000, kRP, 0xff7fffff,
	 OFC | IXC},
	{"-max * 2 toward -inf", false, false, FMUL, 0xff7fffff, 0x40000000, kRM, 0xff800000,
	 OFC | IXC},
	{"2^-149 / 2 underflows to +0", false, false, FDIV, 0x00000001, 0x40000000, kRN, 0,
	 UFC | IXC},
	{"2^-149 / 2 toward +inf", false, false, FDIV, 0x00000001, 0x40000000, kRP, 1, UFC | IXC},
	{"exact denormal result", false, false, FMUL, 0x00800000, 0x3f000000, kRN, 0x00400000, 0},
	{"0 * inf", false, false, FMUL, 0, kInf, kRN, kQNaN, IOC},
	{"-0 * inf", false, false, FMUL, 0x80000000, kInf, kRN, kQNaN, IOC},
	{"inf * -0", false, false, FMUL, kInf, 0x80000000, kRN, kQNaN, IOC},
	{"x - x nearest", false, false, FSUB, 0x3fc00000, 0x3fc00000, kRN, 0, 0},
	{"x - x toward -inf", false, false, FSUB, 0x3fc00000, 0x3fc00000, kRM, 0x80000000, 0},
	{"inf - inf", false, false, FSUB, kInf, kInf, kRN, kQNaN, IOC},
	{"inf + 1", false, false, FADD, kInf, kOne, kRN, kInf, 0},
	{"signalling NaN quietened", false, false, FADD, 0x7f800001, kOne, kRN, 0x7fc00001, IOC},
	{"signalling NaN, default NaN", false, false, FADD, 0x7f800001, kOne, kRN | kDN, kQNaN,
	 IOC},
	{"quiet NaN passes", false, false, FMUL, kOne, 0xffc00005, kRN, 0xffc00005, 0},
	{"quiet n, signalling m: m wins", false, false, FADD, 0x7fc00005, 0xff800003, kRN,
	 0xffc00003, IOC},
	{"signalling n, quiet m: n wins", false, false, FDIV, 0x7f800009, 0x7fc00002, kRN,
	 0x7fc00009, IOC},
	{"1 / 0", false, false, FDIV, kOne, 0, kRN, kInf, DZC},
	{"-1 / 0", false, false, FDIV, 0xbf800000, 0, kRN, 0xff800000, DZC},
	{"0 / 0", false, false, FDIV, 0, 0, kRN, kQNaN, IOC},
	{"inf / inf", false, false, FDIV, kInf, kInf, kRN, kQNaN, IOC},
	{"1 / inf", false, false, FDIV, kOne, 0xff800000, kRN, 0x80000000, 0},
	{"sqrt 4", false, true, FSQRT, 0, 0x40800000, kRN, 0x40000000, 0},
	{"sqrt 2", false, true, FSQRT, 0, 0x40000000, kRN, 0x3fb504f3, IXC},
	{"sqrt -1", false, true, FSQRT, 0, 0xbf800000, kRN, kQNaN, IOC},
	{"sqrt -0", false, true, FSQRT, 0, 0x80000000, kRN, 0x80000000, 0},
	{"sqrt -inf", false, true, FSQRT, 0, 0xff800000, kRN, kQNaN, IOC},
	{"sqrt denormal", false, true, FSQRT, 0, 0x00000002, kRN, 0x1a800000, 0},
	{"fabs keeps a NaN's payload", false, true, FABS, 0, 0xff800001, kRN, 0x7f800001, 0},
	{"fneg of a NaN", false, true, FNEG, 0, 0x7f800001, kRN | kDN, 0xff800001, 0},
	{"fcmp quiet NaN", false, true, FCMP, 0, kQNaN, kRN, C | V, 0, kOne},
	{"fcmpe quiet NaN", false, true, FCMPE, 0, kQNaN, kRN, C | V | IOC, 0, kOne},
	{"fcmp signalling NaN", false, true, FCMP, 0, 0x7f800001, kRN, C | V | IOC, 0, kOne},
	{"fcmp -0, +0", false, true, FCMP, 0, 0, kRN, Z | C, 0, 0x80000000},
	{"fcmp 1 < 2", false, true, FCMP, 0, 0x40000000, kRN, N, 0, kOne},
	{"fcmp -1 > -2", false, true, FCMP, 0, 0xc0000000, kRN, C, 0, 0xbf800000},
	{"fcmp -2 < -1", false, true, FCMP, 0, 0xbf800000, kRN, N, 0, 0xc0000000},
	{"fcmpz of -1", false, true, FCMPZ, 0, 0x12345678, kRN, N, 0, 0xbf800000},
	{"ftosi -2^31", false, true, FTOSI, 0, 0xcf000000, kRN, 0x80000000, 0},
	{"ftosi 2^31", false, true, FTOSI, 0, 0x4f000000, kRN, 0x7fffffff, IOC},
	{"ftosi -inf", false, true, FTOSI, 0, 0xff800000, kRN, 0x80000000, IOC},
	{"ftosi NaN", false, true, FTOSI, 0, kQNaN, kRN, 0, IOC},
	{"ftosi 2.5 ties to even", false, true, FTOSI, 0, 0x40200000, kRN, 2, IXC},
	{"ftosi -2.5 toward -inf", false, true, FTOSI, 0, 0xc0200000, kRM, 0xfffffffd, IXC},
	{"ftosiz -2.5", false, true, FTOSIZ, 0, 0xc0200000, kRM, 0xfffffffe, IXC},
	{"ftosi 0.25 toward +inf", false, true, FTOSI, 0, 0x3e800000, kRP, 1, IXC},
	{"ftosi -0.25 toward -inf", false, true, FTOSI, 0, 0xbe800000, kRM, 0xffffffff, IXC},
	{"ftosi denormal", false, true, FTOSI, 0, 0x00000001, kRN, 0, IDC | IXC},
	{"ftoui -0.4", false, true, FTOUI, 0, 0xbecccccd, kRN, 0, IXC},
	{"ftoui -0.6", false, true, FTOUI, 0, 0xbf19999a, kRN, 0, IOC},
	{"ftoui NaN counts as positive", false, true, FTOUI, 0, 0xffc00000, kRN, 0xffffffff, IOC},
	{"ftoui 2^32", false, true, FTOUI, 0, 0x4f800000, kRN, 0xffffffff, IOC},
	{"ftoui 3.5 ties to even", false, true, FTOUI, 0, 0x40600000, kRN, 4, IXC},
	{"ftouiz 3.5", false, true, FTOUIZ, 0, 0x40600000, kRN, 3, IXC},
	{"fsito -2^31", false, true, FSITO, 0, 0x80000000, kRN, 0xcf000000, 0},
	{"fuito 2^32-1 nearest", false, true, FUITO, 0, 0xffffffff, kRN, 0x4f800000, IXC},
	{"fuito 2^32-1 toward zero", false, true, FUITO, 0, 0xffffffff, kRZ, 0x4f7fffff, IXC},
	{"fsito 0", false, true, FSITO, 0, 0, kRM, 0, 0},
	{"fcvtd of a denormal is exact", false, true, FCVT, 0, 0x00000001, kRN,
	 0x36a0000000000000ULL, 0},
	{"fcvtd signalling NaN is quietened", false, true, FCVT, 0, 0xff800001, kRN,
	 0xfff8000020000000ULL, IOC},
	{"fcvtd quiet NaN, default NaN", false, true, FCVT, 0, 0xffc00001, kRN | kDN,
	 0x7ff8000000000000ULL, 0},
	// Flush-to-zero: denormal operands count as zeros (IDC); tiny results become zeros (UFC).
	{"FZ: denormal operand", false, false, FADD, 0x00000001, 0, kRN | kFZ, 0, IDC},
	{"FZ: negative denormal operand", false, false, FMUL, 0x80000003, kOne, kRN | kFZ,
	 0x80000000, IDC},
	{"FZ: tiny exact result", false, false, FMUL, 0x00800000, 0x3f000000, kRN | kFZ, 0, UFC},
	{"FZ: tiny inexact result", false, false, FDIV, 0x00800000, 0x40400000, kRP | kFZ, 0, UFC},
	{"FZ: smallest normal stays", false, false, FMUL, 0x00800000, kOne, kRN | kFZ, 0x00800000,
	 0},
	{"FZ: denormal divisor", false, false, FDIV, kOne, 0x00000001, kRN | kFZ, kInf, IDC | DZC},
	{"FZ: sqrt of a denormal", false, true, FSQRT, 0, 0x80000004, kRN | kFZ, 0x80000000, IDC},
	{"FZ: fcmp of denormals", false, true, FCMP, 0, 0x00000001, kRN | kFZ, Z | C | IDC, 0,
	 0x80000002},
	{"FZ: fcvtd of a denormal", false, true, FCVT, 0, 0x00000001, kRN | kFZ, 0, IDC},
	{"FZ: ftosi of a denormal", false, true, FTOSI, 0, 0x00000001, kRP | kFZ, 0, IDC},

	{"1 / 3", true, false, FDIV, kDOne, 0x4008000000000000ULL, kRN, 0x3fd5555555555555ULL, IXC},
	{"1 / 3 toward +inf", true, false, FDIV, kDOne, 0x4008000000000000ULL, kRP,
	 0x3fd5555555555556ULL, IXC},
	{"sqrt 2", true, true, FSQRT, 0, 0x4000000000000000ULL, kRN, 0x3ff6a09e667f3bcdULL, IXC},
	{"sqrt 4", true, true, FSQRT, 0, 0x4010000000000000ULL, kRN, 0x4000000000000000ULL, 0},
	{"double 0 * -inf", true, false, FMUL, 0, 0xfff0000000000000ULL, kRN,
	 0x7ff8000000000000ULL, IOC},
	{"double x - x toward -inf", true, false, FSUB, kDOne, kDOne, kRM, 1ULL << 63, 0},
	{"double max + max toward zero", true, false, FADD, 0x7fefffffffffffffULL,
	 0x7fefffffffffffffULL, kRZ, 0x7fefffffffffffffULL, OFC | IXC},
	{"fcvts 2^128", true, true, FCVT, 0, 0x47f0000000000000ULL, kRN, kInf, OFC | IXC},
	{"fcvts 2^128 toward zero", true, true, FCVT, 0, 0x47f0000000000000ULL, kRZ, kMax,
	 OFC | IXC},
	{"fcvts smallest denormal", true, true, FCVT, 0, 1, kRN, 0, UFC | IXC},
	{"fcvts signalling NaN with a low payload stays a NaN", true, true, FCVT, 0,
	 0x7ff0000000000001ULL, kRN, kQNaN, IOC},
	{"fsito -2^31", true, true, FSITO, 0, 0x80000000, kRN, 0xc1e0000000000000ULL, 0},
	{"fuito 2^32-1", true, true, FUITO, 0, 0xffffffff, kRZ, 0x41efffffffe00000ULL, 0},
	{"ftoui 4294967295.5", true, true, FTOUI, 0, 0x41effffffff00000ULL, kRN, 0xffffffff,
	 IOC | IXC},
	{"ftosi 2147483647.5", true, true, FTOSI, 0, 0x41dfffffffe00000ULL, kRN, 0x7fffffff, IOC},
	{"ftosi -2147483648.5 toward zero", true, true, FTOSIZ, 0, 0xc1e0000000100000ULL, kRN,
	 0x80000000, IXC},
	{"fcmpz -0", true, true, FCMPZ, 0, 0, kRN, Z | C, 0, 1ULL << 63},
	{"fcmpe double NaN", true, true, FCMPE, 0, 0x7ff8000000000000ULL, kRN, C | V | IOC, 0,
	 kDOne},
	{"double quiet n, signalling m", true, false, FSUB, 0x7ff8000000000005ULL,
	 0x7ff0000000000003ULL, kRN, 0xfff8000000000003ULL, IOC},
	{"FZ: double denormal operand", true, false, FADD, 1, 0, kRN | kFZ, 0, IDC},
	{"FZ: double tiny result", true, false, FMUL, 0x0010000000000000ULL, 0x3fe0000000000000ULL,
	 kRN | kFZ, 0, UFC},
	{"FZ: fcvts tiny result", true, true, FCVT, 0, 0x3800000000000000ULL, kRN | kFZ, 0, UFC},
};

TEST(VfpEmulateCases, DefinedResults)
{
	for (const Case &c : kCases) {
		SCOPED_TRACE(c.what);
		Out o;
		if (!c.dbl)
			o = c.ext ? s_ext(c.op, (uint32_t)c.m, c.fpscr, (uint32_t)c.d)
				  : s_op(c.op, (uint32_t)c.n, (uint32_t)c.m, c.fpscr, (uint32_t)c.d);
		else
			o = c.ext ? d_ext(c.op, c.m, c.fpscr, c.d) : d_op(c.op, c.n, c.m, c.fpscr, c.d);
		bool cmp = c.ext && c.op >= FCMP && c.op <= FCMPEZ;
		if (cmp) {
			// Compares return the flags and leave the registers alone.
			EXPECT_EQ(o.flags, c.want | c.flags);
		} else {
			EXPECT_EQ(o.bits, c.want) << std::hex << o.bits;
			EXPECT_EQ(o.flags, c.flags) << std::hex << o.flags;
		}
	}
}

// The multiply-accumulate family rounds once, from the accumulator in the destination.
TEST(VfpEmulateCases, MultiplyAccumulate)
{
	struct {
		unsigned op;
		float d, n, m, want;
	} cases[] = {
		{FMAC, 10, 2, 3, 16},   {FNMAC, 10, 2, 3, 4},  {FMSC, 10, 2, 3, -4},
		{FNMSC, 10, 2, 3, -16}, {FNMUL, 10, 2, 3, -6}, {FMAC, 0.5f, 0.25f, -2, 0},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.op);
		Out o = s_op(c.op, f2u(c.n), f2u(c.m), kRN, f2u(c.d));
		EXPECT_EQ(o.bits, f2u(c.want));
		EXPECT_EQ(o.flags, 0u);
		Out od = d_op(c.op, d2u(c.n), d2u(c.m), kRN, d2u(c.d));
		EXPECT_EQ(od.bits, d2u(c.want));
		EXPECT_EQ(od.flags, 0u);
	}
	// A NaN accumulator propagates; an infinite product minus the same infinity is invalid.
	EXPECT_EQ(s_op(FMAC, kOne, kOne, kRN, 0x7fc00007).bits, 0x7fc00007u);
	Out o = s_op(FMSC, kInf, kOne, kRN, kInf);
	EXPECT_EQ(o.bits, kQNaN);
	EXPECT_EQ(o.flags, IOC);
}

// Short vectors: banks of eight single or four double registers, a bank-0 Sm is a scalar.
TEST(VfpEmulateCases, VectorIteration)
{
	for (unsigned r = 0; r < 32; r++)
		set_sreg(r, f2u((float)r));
	// fadd, LEN 4, stride 1: s8-s11 = s16-s19 + s4.
	uint32_t exc = vfp_single_cpdo(vfp_insn(false, FADD, S(8), S(16), S(4)), kRN | len(4));
	EXPECT_EQ(exc, 0u);
	for (unsigned i = 0; i < 4; i++)
		EXPECT_EQ(u2f(sreg(8 + i)), 16.0f + i + 4.0f) << i;
	EXPECT_EQ(u2f(sreg(12)), 12.0f);

	// Wrapping within the bank with stride 2: s14, s8, s10 from s30, s24, s26 and s22, s16, s18.
	for (unsigned r = 0; r < 32; r++)
		set_sreg(r, f2u((float)r));
	vfp_single_cpdo(vfp_insn(false, FMUL, S(14), S(30), S(22)), kRN | len(3) | stride2());
	EXPECT_EQ(u2f(sreg(14)), 30.0f * 22);
	EXPECT_EQ(u2f(sreg(8)), 24.0f * 16);
	EXPECT_EQ(u2f(sreg(10)), 26.0f * 18);
	EXPECT_EQ(u2f(sreg(12)), 12.0f);

	// A destination in bank 0 is scalar whatever LEN says.
	vfp_single_cpdo(vfp_insn(false, FADD, S(2), S(16), S(17)), kRN | len(4));
	EXPECT_EQ(u2f(sreg(2)), 16.0f + 17);
	EXPECT_EQ(u2f(sreg(3)), 3.0f);

	// Double, LEN 2: d5 writes d5, d6; d7 writes d7, d4; d23 continues in d4-d7.
	for (unsigned r = 0; r < 32; r++)
		vfp_test_regs[r] = d2u((double)r);
	vfp_double_cpdo(vfp_ext(true, FNEG, D(5), D(9)), kRN | len(2));
	EXPECT_EQ(u2d(vfp_test_regs[5]), -9.0);
	EXPECT_EQ(u2d(vfp_test_regs[6]), -10.0);
	EXPECT_EQ(u2d(vfp_test_regs[7]), 7.0);
	vfp_double_cpdo(vfp_ext(true, FCPY, D(7), D(11)), kRN | len(2));
	EXPECT_EQ(u2d(vfp_test_regs[7]), 11.0);
	EXPECT_EQ(u2d(vfp_test_regs[4]), 8.0);
	for (unsigned r = 0; r < 32; r++)
		vfp_test_regs[r] = d2u((double)r);
	vfp_double_cpdo(vfp_insn(true, FADD, D(23), D(13), D(1)), kRN | len(2));
	EXPECT_EQ(u2d(vfp_test_regs[23]), 13.0 + 1);
	EXPECT_EQ(u2d(vfp_test_regs[4]), 14.0 + 1);
	EXPECT_EQ(u2d(vfp_test_regs[20]), 20.0);

	// Scalar-only operations run once: a compare, and a conversion.
	for (unsigned r = 0; r < 32; r++)
		set_sreg(r, f2u((float)r));
	EXPECT_EQ(vfp_single_cpdo(vfp_ext(false, FCMP, S(8), S(9)), kRN | len(4)), N);
	vfp_single_cpdo(vfp_ext(false, FTOSI, S(8), S(17)), kRN | len(4));
	EXPECT_EQ(sreg(8), 17u);
	EXPECT_EQ(u2f(sreg(9)), 9.0f);

	// The flags of every iteration are or-ed: 1/0 then 0/0.
	set_sreg(16, f2u(1.0f));
	set_sreg(17, 0);
	set_sreg(4, 0);
	exc = vfp_single_cpdo(vfp_insn(false, FDIV, S(8), S(16), S(4)), kRN | len(2));
	EXPECT_EQ(flags_of(exc), DZC | IOC);
}

TEST(VfpEmulateCases, UnknownEncodingsAreNotEmulated)
{
	for (unsigned op = 9; op < 15; op++) {
		EXPECT_EQ(vfp_single_cpdo(vfp_insn(false, op, S(1), S(2), S(3)), 0), 0xffffffffu);
		EXPECT_EQ(vfp_double_cpdo(vfp_insn(true, op, D(1), D(2), D(3)), 0), 0xffffffffu);
	}
	for (unsigned ext : {4u, 5u, 12u, 14u, 18u, 23u, 28u, 31u}) {
		EXPECT_EQ(vfp_single_cpdo(vfp_ext(false, ext, S(1), S(3)), 0), 0xffffffffu) << ext;
		EXPECT_EQ(vfp_double_cpdo(vfp_ext(true, ext, D(1), D(3)), 0), 0xffffffffu) << ext;
	}
}

} // namespace
