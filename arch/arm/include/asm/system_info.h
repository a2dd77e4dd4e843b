/* SPDX-License-Identifier: GPL-2.0 */
/* What the boot learnt about the processor and the board. */
#ifndef __ASM_ARM_SYSTEM_INFO_H
#define __ASM_ARM_SYSTEM_INFO_H

#include <norva/compiler.h>
#include <norva/types.h>

#define CPU_ARCH_UNKNOWN 0
#define CPU_ARCH_ARMv3 1
#define CPU_ARCH_ARMv4 2
#define CPU_ARCH_ARMv4T 3
#define CPU_ARCH_ARMv5 4
#define CPU_ARCH_ARMv5T 5
#define CPU_ARCH_ARMv5TE 6
#define CPU_ARCH_ARMv5TEJ 7
#define CPU_ARCH_ARMv6 8
#define CPU_ARCH_ARMv7 9
#define CPU_ARCH_ARMv7M 10

__BEGIN_DECLS

extern unsigned int system_rev;
extern unsigned int system_serial_low;
extern unsigned int system_serial_high;
extern const char *system_serial;
extern unsigned int mem_fclk_21285;

/* The architecture number; asking before it is known is a fatal error. */
int cpu_architecture(void);

__END_DECLS

#endif
