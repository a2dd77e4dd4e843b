// SPDX-License-Identifier: GPL-2.0
/*
 * Cortex-A15 erratum 798181 (and the same fault in Broadcom B15): a
 * broadcast TLB invalidation may complete on the issuing CPU before another
 * CPU stops using the old translation. setup_arch picks the work-around
 * from the boot CPU's MIDR and REVIDR; the system-wide TLB operations that
 * run it after each invalidation are not built yet.
 */
#include <norva/compiler.h>
#include <norva/types.h>

#include "smp_tlb.h"

extern "C" {

bool (*erratum_a15_798181_handler)(void);

#ifndef NORVA_HOST
/* A dummy inner-shareable invalidate of address 0, then a barrier. */
static void erratum_a15_798181_dummy(void)
{
	__asm__ __volatile__("mcr p15, 0, %0, c8, c3, 1\n\tdsb ish" : : "r"(0) : "memory");
}
#else
static void erratum_a15_798181_dummy(void) {}
#endif

/* The dummy operation is enough on this revision. */
bool erratum_a15_798181_partial(void)
{
	erratum_a15_798181_dummy();
	return false;
}

/* The other CPUs must execute a barrier as well. */
bool erratum_a15_798181_broadcast(void)
{
	erratum_a15_798181_dummy();
	return true;
}

enum a15_erratum_798181 a15_erratum_798181_choice(u32 midr, u32 revidr)
{
	u32 part = midr & ~0x00F0000FU;

	if (part == 0x420F00F0) /* Broadcom B15 */
		return midr <= 0x420F00F2 ? ERRATUM_798181_BROADCAST : ERRATUM_798181_NONE;
	if (part != 0x410FC0F0) /* not a Cortex-A15 */
		return ERRATUM_798181_NONE;
	if (midr <= 0x412FC0F1)
		return ERRATUM_798181_BROADCAST;
	if (midr <= 0x412FC0F3)
		return (revidr & 0x10) ? ERRATUM_798181_PARTIAL : ERRATUM_798181_BROADCAST;
	if (midr <= 0x413FC0F2) {
		if (revidr & 0x10)
			return ERRATUM_798181_PARTIAL;
		return (revidr & 0x200) ? ERRATUM_798181_NONE : ERRATUM_798181_BROADCAST;
	}
	if (midr <= 0x414FC0EF)
		return (revidr & 0x200) ? ERRATUM_798181_NONE : ERRATUM_798181_PARTIAL;
	return ERRATUM_798181_NONE;
}

#ifndef NORVA_HOST
void erratum_a15_798181_init(void)
{
	u32 midr, revidr;

	__asm__("mrc p15, 0, %0, c0, c0, 0" : "=r"(midr));
	__asm__("mrc p15, 0, %0, c0, c0, 6" : "=r"(revidr));
	switch (a15_erratum_798181_choice(midr, revidr)) {
	case ERRATUM_798181_BROADCAST:
		erratum_a15_798181_handler = erratum_a15_798181_broadcast;
		break;
	case ERRATUM_798181_PARTIAL:
		erratum_a15_798181_handler = erratum_a15_798181_partial;
		break;
	case ERRATUM_798181_NONE:
		break;
	}
}
#endif

} /* extern "C" */
