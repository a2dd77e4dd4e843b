// Randomized comparison of the emulators with the host's IEEE arithmetic:
// SSE arithmetic under every rounding mode with its exception flags, the
// default-NaN and flush-to-zero settings, on operands drawn from every
// class (zeros, denormals, numbers near the extremes, infinities, quiet and
// signalling NaNs). Where the architecture's rules differ from the host's
// (which NaN propagates, the default NaN, flush-to-zero before rounding,
// saturating integer conversions) the reference applies the
// architecture's rule, on top of the host's exact arithmetic.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <random>

#include "vfp_test.h"

namespace {

// The square root, beside the primary table's operations (its own index is in the other table).
constexpr unsigned kSqrt = 100;

// Host operations, one SSE instruction each, so that every one rounds once.
float h_op(unsigned op, float a, float b)
{
	switch (op) {
	case FADD: asm volatile("addss %1, %0" : "+x"(a) : "x"(b)); return a;
	case FSUB: asm volatile("subss %1, %0" : "+x"(a) : "x"(b)); return a;
	case FMUL: asm volatile("mulss %1, %0" : "+x"(a) : "x"(b)); return a;
	case FDIV: asm volatile("divss %1, %0" : "+x"(a) : "x"(b)); return a;
	default: asm volatile("sqrtss %1, %0" : "=x"(a) : "x"(b)); return a;
	}
}

double h_op(unsigned op, double a, double b)
{
	switch (op) {
	case FADD: asm volatile("addsd %1, %0" : "+x"(a) : "x"(b)); return a;
	case FSUB: asm volatile("subsd %1, %0" : "+x"(a) : "x"(b)); return a;
	case FMUL: asm volatile("mulsd %1, %0" : "+x"(a) : "x"(b)); return a;
	case FDIV: asm volatile("divsd %1, %0" : "+x"(a) : "x"(b)); return a;
	default: asm volatile("sqrtsd %1, %0" : "=x"(a) : "x"(b)); return a;
	}
}

float h_narrow(double d)
{
	float f;
	asm volatile("cvtsd2ss %1, %0" : "=x"(f) : "x"(d));
	return f;
}

float h_from_int(int32_t i)
{
	float f;
	asm volatile("cvtsi2ss %1, %0" : "=x"(f) : "r"(i));
	return f;
}

int host_round(uint32_t rmode)
{
	switch (rmode) {
	case kRP: return FE_UPWARD;
	case kRM: return FE_DOWNWARD;
	case kRZ: return FE_TOWARDZERO;
	default: return FE_TONEAREST;
	}
}

// The host's flags in FPSCR bits.
uint32_t host_flags()
{
	int e = fetestexcept(FE_ALL_EXCEPT);
	return (e & FE_INVALID ? IOC : 0) | (e & FE_DIVBYZERO ? DZC : 0) |
	       (e & FE_OVERFLOW ? OFC : 0) | (e & FE_UNDERFLOW ? UFC : 0) |
	       (e & FE_INEXACT ? IXC : 0);
}

// Runs fn under the FPSCR's rounding mode with clear host flags.
template <class Fn> auto under(uint32_t fpscr, Fn fn)
{
	std::fesetround(host_round(fpscr & (3u << 22)));
	std::feclearexcept(FE_ALL_EXCEPT);
	auto r = fn();
	std::fesetround(FE_TONEAREST);
	return r;
}

// The two formats' constants.
struct F32 {
	using U = uint32_t;
	using T = float;
	static constexpr bool dbl = false;
	static constexpr U sign = 0x80000000u, inf = 0x7f800000u, quiet = 0x00400000u;
	static constexpr U frac = 0x007fffffu, dnan = 0x7fc00000u;
	static constexpr int exp_bits = 8, frac_bits = 23;
	static T val(U u) { return u2f(u); }
	static U bits(T t) { return f2u(t); }
	static double wide(unsigned op, U a, U b)
	{
		double x = u2f(a), y = u2f(b);
		switch (op) {
		case FADD: return x + y;
		case FSUB: return x - y;
		case FMUL: return x * y;
		case FDIV: return x / y;
		default: return std::sqrt(y);
		}
	}
	static constexpr double min_normal = 0x1p-126;
};

struct F64 {
	using U = uint64_t;
	using T = double;
	static constexpr bool dbl = true;
	static constexpr U sign = 1ULL << 63, inf = 0x7ff0000000000000ULL, quiet = 1ULL << 51;
	static constexpr U frac = (1ULL << 52) - 1, dnan = 0x7ff8000000000000ULL;
	static constexpr int exp_bits = 11, frac_bits = 52;
	static T val(U u) { return u2d(u); }
	static U bits(T t) { return d2u(t); }
	static long double wide(unsigned op, U a, U b)
	{
		long double x = u2d(a), y = u2d(b);
		switch (op) {
		case FADD: return x + y;
		case FSUB: return x - y;
		case FMUL: return x * y;
		case FDIV: return x / y;
		default: return sqrtl(y);
		}
	}
	static constexpr double min_normal = 0x1p-1022;
};

template <class F> bool is_nan(typename F::U u) { return (u & ~F::sign) > F::inf; }
template <class F> bool is_snan(typename F::U u) { return is_nan<F>(u) && !(u & F::quiet); }
template <class F> bool is_denormal(typename F::U u)
{
	return (u & F::inf) == 0 && (u & F::frac) != 0;
}

// The architecture's NaN rule: default NaN under DN, else the first
// signalling NaN, else the first NaN, made quiet; IOC for a signalling one.
template <class F>
std::pair<typename F::U, uint32_t> arm_nan(typename F::U n, typename F::U m, bool has_n,
					   uint32_t fpscr)
{
	bool sn = has_n && is_snan<F>(n), sm = is_snan<F>(m);
	uint32_t flags = sn || sm ? IOC : 0;
	typename F::U r;
	if (fpscr & kDN)
		r = F::dnan;
	else if (sn || (!sm && has_n && is_nan<F>(n)))
		r = n | F::quiet;
	else
		r = m | F::quiet;
	return {r, flags};
}

// A random operand of the format, from a mix of classes.
template <class F> typename F::U operand(std::mt19937_64 &rng)
{
	using U = typename F::U;
	const U top = (U(1) << F::exp_bits) - 1;
	U s = (rng() & 1) ? F::sign : 0;
	U f = (U)rng() & F::frac;
	switch (rng() % 9) {
	case 0: return (U)rng();
	case 1: {
		const U special[] = {0, F::inf, F::inf | 1, F::inf | F::quiet | 5, 1, F::frac,
				     U(1) << F::frac_bits, F::inf - 1, F::bits(1), F::bits(2)};
		return s | special[rng() % (sizeof(special) / sizeof(special[0]))];
	}
	case 2: return s | f; // denormal (or zero)
	case 3: return s | (U)((top / 2 - 3 + rng() % 7) << F::frac_bits) | f;
	case 4: return s | (U)((1 + rng() % 4) << F::frac_bits) | f;
	case 5: return s | (U)((top - 4 + rng() % 4) << F::frac_bits) | f;
	case 6: return s | (U)((top / 2 + rng() % 34) << F::frac_bits) | (f & ~(F::frac >> 8));
	case 7: return F::bits((typename F::T)((int64_t)(rng() % 20001) - 10000) / 4);
	default: return is_nan<F>(s | F::inf | f) ? s | F::inf | f : s | F::inf | 3;
	}
}

template <class F> uint32_t run_op(unsigned op, typename F::U n, typename F::U m, uint32_t fpscr,
				   typename F::U *out)
{
	uint32_t exc;
	if (!F::dbl) {
		set_sreg(2, (uint32_t)n);
		set_sreg(3, (uint32_t)m);
		exc = op == kSqrt ? vfp_single_cpdo(vfp_ext(false, FSQRT, S(1), S(3)), fpscr)
				  : vfp_single_cpdo(vfp_insn(false, op, S(1), S(2), S(3)), fpscr);
		*out = sreg(1);
	} else {
		vfp_test_regs[2] = n;
		vfp_test_regs[3] = m;
		exc = op == kSqrt ? vfp_double_cpdo(vfp_ext(true, FSQRT, D(1), D(3)), fpscr)
				  : vfp_double_cpdo(vfp_insn(true, op, D(1), D(2), D(3)), fpscr);
		*out = (typename F::U)vfp_test_regs[1];
	}
	return flags_of(exc);
}

// The expected result of an arithmetic operation (the square root takes m only).
template <class F>
std::pair<typename F::U, uint32_t> expect_op(unsigned op, typename F::U n, typename F::U m,
					     uint32_t fpscr)
{
	using U = typename F::U;
	uint32_t idc = 0;
	bool unary = op == kSqrt;
	if (fpscr & kFZ) {
		if (!unary && is_denormal<F>(n))
			n &= F::sign, idc = IDC;
		if (is_denormal<F>(m))
			m &= F::sign, idc = IDC;
	}
	// The emulator negates the second operand of a subtraction, NaN or not,
	// and the product of a negated multiply, so their NaNs carry that sign.
	U mm = op == FSUB ? m ^ F::sign : m;
	if (is_nan<F>(mm) || (!unary && is_nan<F>(n))) {
		auto r = arm_nan<F>(n, mm, !unary, fpscr);
		if (op == FNMUL)
			r.first ^= F::sign;
		return {r.first, r.second | idc};
	}
	unsigned hop = op == FNMUL ? FMUL : op;
	// Rounded after the negation. The square root's unused first operand is
	// not handed to the host: a signalling NaN would raise the host's flag.
	U hn = unary ? m : op == FNMUL ? n ^ F::sign : n;
	if ((fpscr & kFZ)) {
		auto w = F::wide(hop, hn, m);
		if (w != 0 && std::fabs((double)w) < F::min_normal)
			return {std::signbit((double)w) ? F::sign : 0, UFC | idc};
	}
	U r = under(fpscr, [&] { return F::bits(h_op(hop, F::val(hn), F::val(m))); });
	uint32_t flags = host_flags();
	if (is_nan<F>(r))
		r = op == FNMUL ? F::dnan ^ F::sign : F::dnan;
	return {r, flags | idc};
}

// One check; reports the first few mismatches of a run and then stops it.
struct Tally {
	int failures = 0;
	bool check(uint64_t got, uint32_t gflags, uint64_t want, uint32_t wflags, const char *what,
		   uint64_t n, uint64_t m, uint32_t fpscr)
	{
		if (got == want && gflags == wflags)
			return true;
		ADD_FAILURE() << what << std::hex << " n=" << n << " m=" << m << " fpscr=" << fpscr
			      << ": got " << got << " flags " << gflags << ", want " << want
			      << " flags " << wflags;
		return ++failures < 8;
	}
};

constexpr int kRounds = 1500;
const uint32_t kModes[] = {0, kDN, kFZ, kFZ | kDN};

template <class F> void arithmetic(const char *name)
{
	std::mt19937_64 rng(F::dbl ? 0x5eed64 : 0x5eed32);
	Tally t;
	for (unsigned op : {(unsigned)FADD, (unsigned)FSUB, (unsigned)FMUL, (unsigned)FNMUL,
				(unsigned)FDIV, kSqrt})
		for (uint32_t mode : kModes)
			for (uint32_t rmode : kRModes)
				for (int i = 0; i < kRounds; i++) {
					uint32_t fpscr = mode | rmode;
					typename F::U n = operand<F>(rng), m = operand<F>(rng), got;
					uint32_t flags = run_op<F>(op, n, m, fpscr, &got);
					auto want = expect_op<F>(op, n, m, fpscr);
					SCOPED_TRACE(op);
					if (!t.check(got, flags, want.first, want.second, name, n, m,
						     fpscr))
						return;
				}
}

TEST(VfpEmulateRandom, SingleArithmetic) { arithmetic<F32>("single"); }
TEST(VfpEmulateRandom, DoubleArithmetic) { arithmetic<F64>("double"); }

// Multiply-accumulate on operands whose products are exact (12-bit
// significands): the emulator's single rounding then equals the host's sum.
TEST(VfpEmulateRandom, MultiplyAccumulateExactProducts)
{
	std::mt19937_64 rng(0xacc);
	Tally t;
	auto small = [&](int scale) {
		float v = std::ldexp((float)((int)(rng() % 4095) - 2047), (int)(rng() % scale) - scale / 2);
		return v;
	};
	for (uint32_t rmode : kRModes)
		for (int i = 0; i < 4 * kRounds; i++) {
			float n = small(40), m = small(40), d = small(80);
			const struct {
				unsigned op;
				float dn, pn;
			} forms[] = {{FMAC, 1, 1}, {FNMAC, 1, -1}, {FMSC, -1, 1}, {FNMSC, -1, -1}};
			for (auto &f : forms) {
				set_sreg(1, f2u(d));
				set_sreg(2, f2u(n));
				set_sreg(3, f2u(m));
				uint32_t flags = flags_of(vfp_single_cpdo(
					vfp_insn(false, f.op, S(1), S(2), S(3)), rmode));
				float prod = f.pn * n * m; // exact
				float acc = f.dn * d;
				uint32_t want = under(rmode, [&] { return f2u(h_op(FADD, acc, prod)); });
				uint32_t wflags = host_flags();
				if (!t.check(sreg(1), flags, want, wflags, "fmac family", f2u(n),
					     f2u(m), rmode))
					return;
			}
		}
}

// Conversions between the formats and to and from 32-bit integers.
uint32_t run_s_ext(unsigned ext, uint32_t m, uint32_t fpscr, uint64_t *out)
{
	set_sreg(3, m);
	if (ext == FCVT) {
		uint32_t exc = vfp_single_cpdo(vfp_ext(false, FCVT, D(4), S(3)), fpscr);
		*out = vfp_test_regs[4];
		return flags_of(exc);
	}
	uint32_t exc = vfp_single_cpdo(vfp_ext(false, ext, S(1), S(3)), fpscr);
	*out = sreg(1);
	return flags_of(exc);
}

uint32_t run_d_ext(unsigned ext, uint64_t m, uint32_t fpscr, uint64_t *out)
{
	uint32_t exc;
	if (ext == FSITO || ext == FUITO) {
		set_sreg(6, (uint32_t)m);
		exc = vfp_double_cpdo(vfp_ext(true, ext, D(1), S(6)), fpscr);
		*out = vfp_test_regs[1];
	} else {
		vfp_test_regs[3] = m;
		exc = vfp_double_cpdo(vfp_ext(true, ext, S(8), D(3)), fpscr);
		*out = sreg(8);
	}
	return flags_of(exc);
}

// Rounds v (exact in a double) to an integer under the FPSCR's mode.
double round_int(double v, uint32_t rmode)
{
	double t = std::trunc(v), f = v - t;
	switch (rmode) {
	case kRP: return f > 0 ? t + 1 : t;
	case kRM: return f < 0 ? t - 1 : t;
	case kRZ: return t;
	default:
		if (std::fabs(f) > 0.5 || (std::fabs(f) == 0.5 && std::fmod(t, 2) != 0))
			return t + (v < 0 ? -1 : 1);
		return t;
	}
}

// The conversions to integer: saturating, IOC for NaNs and out-of-range
// values, IXC when rounded, IDC for a denormal operand. The unsigned form
// also reports IXC with IOC when a value below 2^32 rounds out of range, or
// a value of magnitude below 0.5 rounds to -1.
std::pair<uint32_t, uint32_t> expect_to_int(double v, bool nan, bool denormal, bool is_signed,
					    uint32_t fpscr)
{
	uint32_t rmode = fpscr & (3u << 22), idc = denormal ? IDC : 0;
	if (denormal && (fpscr & kFZ))
		v = 0;
	if (nan)
		return is_signed ? std::pair{0u, IOC | idc} : std::pair{0xffffffffu, IOC};
	double r = round_int(v, rmode);
	uint32_t ixc = r != v ? IXC : 0;
	if (is_signed) {
		if (r > 2147483647.0)
			return {0x7fffffffu, IOC | idc};
		if (r < -2147483648.0)
			return {0x80000000u, IOC | idc};
		return {(uint32_t)(int32_t)r, ixc | idc};
	}
	if (r > 4294967295.0)
		return {0xffffffffu, std::fabs(v) < 4294967296.0 ? IOC | ixc | idc : IOC};
	if (r < 0)
		return {0u, IOC | (std::fabs(v) < 0.5 ? ixc : 0) | idc};
	return {(uint32_t)r, ixc | idc};
}

TEST(VfpEmulateRandom, Conversions)
{
	std::mt19937_64 rng(0xc0417);
	Tally t;
	for (uint32_t mode : kModes)
		for (uint32_t rmode : kRModes)
			for (int i = 0; i < kRounds; i++) {
				uint32_t fpscr = mode | rmode;
				uint32_t s = operand<F32>(rng);
				uint64_t d = operand<F64>(rng);
				uint64_t got;
				uint32_t flags;

				// single to double: exact; NaNs made quiet or the default NaN.
				flags = run_s_ext(FCVT, s, fpscr, &got);
				{
					uint64_t want;
					uint32_t wf = 0;
					uint32_t sv = s;
					if ((fpscr & kFZ) && is_denormal<F32>(sv))
						sv &= F32::sign, wf = IDC;
					if (is_nan<F32>(sv)) {
						want = fpscr & kDN ? F64::dnan
								   : (uint64_t)(sv & F32::sign) << 32 |
									     F64::dnan |
									     (uint64_t)(sv & F32::frac) << 29;
						wf |= is_snan<F32>(sv) ? IOC : 0;
					} else {
						want = d2u((double)u2f(sv));
					}
					if (!t.check(got, flags, want, wf, "fcvtd", s, 0, fpscr))
						return;
				}

				// double to single: one rounding, with the host's flags.
				flags = run_d_ext(FCVT, d, fpscr, &got);
				{
					uint64_t dv = d;
					uint32_t want, wf = 0;
					if ((fpscr & kFZ) && is_denormal<F64>(dv))
						dv &= F64::sign, wf = IDC;
					if (is_nan<F64>(dv)) {
						want = fpscr & kDN ? F32::dnan
								   : (uint32_t)(dv >> 32 & 0x80000000u) |
									     0x7fc00000u |
									     (uint32_t)(dv >> 29 & 0x3fffff);
						wf |= is_snan<F64>(dv) ? IOC : 0;
					} else if ((fpscr & kFZ) && u2d(dv) != 0 &&
						   std::fabs(u2d(dv)) < F32::min_normal) {
						want = (uint32_t)(dv >> 32) & 0x80000000u;
						wf |= UFC;
					} else {
						want = under(fpscr, [&] { return f2u(h_narrow(u2d(dv))); });
						wf |= host_flags();
					}
					if (!t.check(got, flags, want, wf, "fcvts", d, 0, fpscr))
						return;
				}

				// From integers.
				uint32_t iv = (uint32_t)rng();
				if (rng() & 1)
					iv >>= rng() % 32;
				flags = run_s_ext(FSITO, iv, fpscr, &got);
				{
					uint32_t want = under(fpscr, [&] { return f2u(h_from_int((int32_t)iv)); });
					if (!t.check(got, flags, want, host_flags(), "fsito", iv, 0, fpscr))
						return;
				}
				flags = run_s_ext(FUITO, iv, fpscr, &got);
				{
					uint32_t want = under(fpscr, [&] { return f2u(h_narrow((double)iv)); });
					if (!t.check(got, flags, want, host_flags(), "fuito", iv, 0, fpscr))
						return;
				}
				flags = run_d_ext(FSITO, iv, fpscr, &got);
				if (!t.check(got, flags, d2u((double)(int32_t)iv), 0, "double fsito", iv, 0,
					     fpscr))
					return;
				flags = run_d_ext(FUITO, iv, fpscr, &got);
				if (!t.check(got, flags, d2u((double)iv), 0, "double fuito", iv, 0, fpscr))
					return;

				// To integers, in the FPSCR's mode and toward zero.
				for (unsigned ext : {(unsigned)FTOSI, (unsigned)FTOSIZ, (unsigned)FTOUI,
						     (unsigned)FTOUIZ}) {
					bool is_signed = ext == FTOSI || ext == FTOSIZ;
					uint32_t f = ext == FTOSIZ || ext == FTOUIZ
							     ? (fpscr & ~(3u << 22)) | kRZ
							     : fpscr;
					flags = run_s_ext(ext, s, fpscr, &got);
					auto ws = expect_to_int(u2f(s), is_nan<F32>(s), is_denormal<F32>(s),
								is_signed, f);
					if (!t.check(got, flags, ws.first, ws.second, "single to int", s,
						     ext, fpscr))
						return;
					flags = run_d_ext(ext, d, fpscr, &got);
					auto wd = expect_to_int(u2d(d), is_nan<F64>(d), is_denormal<F64>(d),
								is_signed, f);
					if (!t.check(got, flags, wd.first, wd.second, "double to int", d,
						     ext, fpscr))
						return;
				}
			}
}

// Compares: NZCV by the values' order, C|V unordered, IOC for signalling
// NaNs (any NaN for the E forms), denormals as zeros under flush-to-zero.
template <class F> void compares(const char *name)
{
	std::mt19937_64 rng(F::dbl ? 0xc3964 : 0xc3932);
	Tally t;
	for (uint32_t mode : {0u, kFZ})
		for (int i = 0; i < 4 * kRounds; i++) {
			typename F::U d = operand<F>(rng), m = operand<F>(rng);
			if (rng() % 8 == 0)
				m = d;
			for (unsigned ext : {(unsigned)FCMP, (unsigned)FCMPE, (unsigned)FCMPZ,
					     (unsigned)FCMPEZ}) {
				typename F::U mv = ext == FCMPZ || ext == FCMPEZ ? 0 : m;
				uint32_t got;
				if (!F::dbl) {
					set_sreg(1, (uint32_t)d);
					set_sreg(3, (uint32_t)m);
					got = vfp_single_cpdo(vfp_ext(false, ext, S(1), S(3)), mode);
				} else {
					vfp_test_regs[1] = d;
					vfp_test_regs[3] = m;
					got = vfp_double_cpdo(vfp_ext(true, ext, D(1), D(3)), mode);
				}
				uint32_t want;
				bool e = ext == FCMPE || ext == FCMPEZ;
				if (is_nan<F>(d) || is_nan<F>(mv)) {
					want = C | V;
					if (e || is_snan<F>(d) || is_snan<F>(mv))
						want |= IOC;
				} else {
					typename F::U dv = d, mvv = mv;
					want = 0;
					if ((mode & kFZ) && is_denormal<F>(dv))
						dv &= F::sign, want |= IDC;
					if ((mode & kFZ) && is_denormal<F>(mvv))
						mvv &= F::sign, want |= IDC;
					auto a = F::val(dv), b = F::val(mvv);
					want |= a == b ? Z | C : a < b ? N : C;
				}
				if (!t.check(got, 0, want, 0, name, d, mv, ext))
					return;
			}
		}
}

TEST(VfpEmulateRandom, SingleCompares) { compares<F32>("single compare"); }
TEST(VfpEmulateRandom, DoubleCompares) { compares<F64>("double compare"); }

} // namespace
