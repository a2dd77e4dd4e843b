// The emulators' interface as the tests see it, the register file they
// run on, and instruction encoders for the data-processing forms.
#ifndef VFP_TEST_H
#define VFP_TEST_H

#include <cstdint>
#include <cstring>

extern "C" {
uint32_t vfp_single_cpdo(uint32_t inst, uint32_t fpscr);
uint32_t vfp_double_cpdo(uint32_t inst, uint32_t fpscr);
}

// The test's register file: d0-d31, with s(2k) the low and s(2k+1) the high half of d(k).
extern uint64_t vfp_test_regs[32];

inline uint32_t sreg(unsigned r)
{
	return r & 1 ? (uint32_t)(vfp_test_regs[r >> 1] >> 32) : (uint32_t)vfp_test_regs[r >> 1];
}

inline void set_sreg(unsigned r, uint32_t v)
{
	uint64_t &d = vfp_test_regs[r >> 1];
	d = r & 1 ? (d & 0xffffffffULL) | ((uint64_t)v << 32) : (d & ~0xffffffffULL) | v;
}

// FPSCR fields.
constexpr uint32_t kDN = 1u << 25, kFZ = 1u << 24;
constexpr uint32_t kRN = 0u << 22, kRP = 1u << 22, kRM = 2u << 22, kRZ = 3u << 22;
constexpr uint32_t kRModes[] = {kRN, kRP, kRM, kRZ};
constexpr uint32_t IOC = 1, DZC = 2, OFC = 4, UFC = 8, IXC = 0x10, IDC = 0x80;
constexpr uint32_t kFlags = IOC | DZC | OFC | UFC | IXC | IDC;
constexpr uint32_t N = 0x80000000u, Z = 0x40000000u, C = 0x20000000u, V = 0x10000000u;
inline uint32_t len(unsigned n) { return (n - 1) << 16; } // vector length n
inline uint32_t stride2() { return 3u << 20; }

// A register operand's fields: the 4-bit field and the extra bit.
struct Reg {
	unsigned field, bit;
};
inline Reg S(unsigned r) { return {r >> 1, r & 1}; }
inline Reg D(unsigned r) { return {r & 15, r >> 4}; }

// Operation indices: the primary table, and the extension table (opcode 15).
enum { FMAC, FMSC, FMUL, FADD, FNMAC, FNMSC, FNMUL, FSUB, FDIV, EXT = 15 };
enum {
	FCPY = 0, FABS = 1, FNEG = 2, FSQRT = 3, FCMP = 8, FCMPE = 9, FCMPZ = 10, FCMPEZ = 11,
	FCVT = 15, FUITO = 16, FSITO = 17, FTOUI = 24, FTOUIZ = 25, FTOSI = 26, FTOSIZ = 27
};

// A data-processing instruction of coprocessor 10 (single) or 11 (double).
inline uint32_t vfp_insn(bool dbl, unsigned op, Reg d, Reg n, Reg m)
{
	return 0xee000a00u | (dbl ? 0x100u : 0) | ((op >> 3) & 1) << 23 | d.bit << 22 |
	       ((op >> 1) & 1) << 21 | (op & 1) << 20 | n.field << 16 | d.field << 12 | n.bit << 7 |
	       ((op >> 2) & 1) << 6 | m.bit << 5 | m.field;
}

inline uint32_t vfp_ext(bool dbl, unsigned ext, Reg d, Reg m)
{
	return vfp_insn(dbl, EXT, d, Reg{ext >> 1, ext & 1}, m);
}

inline uint32_t f2u(float f)
{
	uint32_t u;
	std::memcpy(&u, &f, 4);
	return u;
}
inline float u2f(uint32_t u)
{
	float f;
	std::memcpy(&f, &u, 4);
	return f;
}
inline uint64_t d2u(double f)
{
	uint64_t u;
	std::memcpy(&u, &f, 8);
	return u;
}
inline double u2d(uint64_t u)
{
	double f;
	std::memcpy(&f, &u, 8);
	return f;
}

// The exception word with the internal NaN marker removed.
inline uint32_t flags_of(uint32_t exc) { return exc & ~0x100u; }

#endif
