// The register moves the emulators call, over the test's register file.
#include "vfp_test.h"

uint64_t vfp_test_regs[32];

extern "C" {
uint32_t vfp_get_float(unsigned int reg) { return sreg(reg); }
void vfp_put_float(uint32_t val, unsigned int reg) { set_sreg(reg, val); }
uint64_t vfp_get_double(unsigned int reg) { return reg == 32 ? 0 : vfp_test_regs[reg]; }
void vfp_put_double(uint64_t val, unsigned int reg) { vfp_test_regs[reg] = val; }
}
