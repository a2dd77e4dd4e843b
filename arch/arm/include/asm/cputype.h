/* SPDX-License-Identifier: GPL-2.0 */
/* Processor identification registers. */
#ifndef _ASM_ARM_CPUTYPE_H
#define _ASM_ARM_CPUTYPE_H

#define CPUID_ID 0
#define CPUID_CACHETYPE 1
#define CPUID_TCM 2
#define CPUID_TLBTYPE 3
#define CPUID_MPUIR 4
#define CPUID_MPIDR 5
#define CPUID_REVIDR 6

#define CPUID_EXT_PFR0 "c1, 0"
#define CPUID_EXT_PFR1 "c1, 1"
#define CPUID_EXT_DFR0 "c1, 2"
#define CPUID_EXT_AFR0 "c1, 3"
#define CPUID_EXT_MMFR0 "c1, 4"
#define CPUID_EXT_MMFR1 "c1, 5"
#define CPUID_EXT_MMFR2 "c1, 6"
#define CPUID_EXT_MMFR3 "c1, 7"
#define CPUID_EXT_ISAR0 "c2, 0"
#define CPUID_EXT_ISAR1 "c2, 1"
#define CPUID_EXT_ISAR2 "c2, 2"
#define CPUID_EXT_ISAR3 "c2, 3"
#define CPUID_EXT_ISAR4 "c2, 4"
#define CPUID_EXT_ISAR5 "c2, 5"

#define MPIDR_SMP_BITMASK (0x3 << 30)
#define MPIDR_SMP_VALUE (0x2 << 30)
#define MPIDR_MT_BITMASK (0x1 << 24)
#define MPIDR_HWID_BITMASK 0xFFFFFF
#define MPIDR_LEVEL_BITS 8
#define MPIDR_LEVEL_MASK ((1 << MPIDR_LEVEL_BITS) - 1)
#define MPIDR_AFFINITY_LEVEL(mpidr, level) \
	((mpidr >> (MPIDR_LEVEL_BITS * level)) & MPIDR_LEVEL_MASK)

#define ARM_CPU_IMP_ARM 0x41
#define ARM_CPU_IMP_BRCM 0x42
#define ARM_CPU_IMP_INTEL 0x69

#define ARM_CPU_PART_MASK 0xff00fff0
#define ARM_CPU_PART_CORTEX_A5 0x4100c050
#define ARM_CPU_PART_CORTEX_A7 0x4100c070
#define ARM_CPU_PART_CORTEX_A8 0x4100c080
#define ARM_CPU_PART_CORTEX_A9 0x4100c090
#define ARM_CPU_PART_CORTEX_A12 0x4100c0d0
#define ARM_CPU_PART_CORTEX_A17 0x4100c0e0
#define ARM_CPU_PART_CORTEX_A15 0x4100c0f0
#define ARM_CPU_PART_CORTEX_A53 0x4100d030
#define ARM_CPU_PART_CORTEX_A57 0x4100d070
#define ARM_CPU_PART_CORTEX_A72 0x4100d080
#define ARM_CPU_PART_CORTEX_A73 0x4100d090
#define ARM_CPU_PART_CORTEX_A75 0x4100d0a0
#define ARM_CPU_PART_BRAHMA_B15 0x420000f0

#ifndef __ASSEMBLY__

#include <norva/compiler.h>
#include <norva/types.h>

__BEGIN_DECLS
/* The boot CPU's main ID register, stored by the entry code. */
extern unsigned int processor_id;
__END_DECLS

#define read_cpuid(reg)                                              \
	({                                                               \
		unsigned int __val;                                          \
		__asm__("mrc p15, 0, %0, c0, c0, " __stringify(reg)          \
			: "=r"(__val) : : "cc");                                 \
		__val;                                                       \
	})

#define read_cpuid_ext(ext_reg)                                      \
	({                                                               \
		unsigned int __val;                                          \
		__asm__("mrc p15, 0, %0, c0, " ext_reg : "=r"(__val) : : "cc"); \
		__val;                                                       \
	})

static inline unsigned int read_cpuid_id(void)
{
	return read_cpuid(CPUID_ID);
}

static inline unsigned int read_cpuid_cachetype(void)
{
	return read_cpuid(CPUID_CACHETYPE);
}

static inline unsigned int read_cpuid_mpidr(void)
{
	return read_cpuid(CPUID_MPIDR);
}

static inline unsigned int read_cpuid_implementor(void)
{
	return (read_cpuid_id() & 0xFF000000) >> 24;
}

static inline unsigned int read_cpuid_revision(void)
{
	return read_cpuid_id() & 0x0000000f;
}

static inline unsigned int read_cpuid_part(void)
{
	return read_cpuid_id() & ARM_CPU_PART_MASK;
}

#endif /* !__ASSEMBLY__ */

#endif
