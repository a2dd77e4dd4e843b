// The generic timer's CP15 registers of a host build (asm/arch_timer.h): a
// register file that reads return and writes set.
#include <cstdint>

#include "cp15_timer.h"

namespace {
uint64_t cp15_regs[HOST_CP15_NR];
}

extern "C" uint64_t host_cp15_timer_read(unsigned int reg)
{
	return reg < HOST_CP15_NR ? cp15_regs[reg] : 0;
}

extern "C" void host_cp15_timer_write(unsigned int reg, uint64_t val)
{
	if (reg < HOST_CP15_NR)
		cp15_regs[reg] = val;
}

void host_cp15_timer_reset()
{
	for (auto &r : cp15_regs)
		r = 0;
}
