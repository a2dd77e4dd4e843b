// The CP15 generic-timer registers that kernel code reaches through
// asm/arch_timer.h in a host build: tests preset and read them here.
#ifndef NORVA_TESTS_HOST_CP15_TIMER_H
#define NORVA_TESTS_HOST_CP15_TIMER_H

#include <cstdint>

// Register numbers, as in tests/host/include/asm/arch_timer.h.
enum {
	HOST_CP15_CNTP_CTL,
	HOST_CP15_CNTP_TVAL,
	HOST_CP15_CNTV_CTL,
	HOST_CP15_CNTV_TVAL,
	HOST_CP15_CNTFRQ,
	HOST_CP15_CNTKCTL,
	HOST_CP15_CNTPCT,
	HOST_CP15_CNTVCT,
	HOST_CP15_NR
};

extern "C" uint64_t host_cp15_timer_read(unsigned int reg);
extern "C" void host_cp15_timer_write(unsigned int reg, uint64_t val);
// Every register back to 0.
void host_cp15_timer_reset();

#endif
