/* SPDX-License-Identifier: GPL-2.0 */
/* Logical CPU numbers and the hardware IDs (MPIDR affinity) they stand for. */
#ifndef __ASMARM_SMP_PLAT_H
#define __ASMARM_SMP_PLAT_H

#include <norva/compiler.h>
#include <norva/types.h>

#include <asm/cputype.h>

#ifndef NR_CPUS
#define NR_CPUS 8
#endif
#define MPIDR_INVALID (~0U)

__BEGIN_DECLS

/* Logical CPU to MPIDR bits 23:0; entry 0 is the boot CPU. */
extern u32 __cpu_logical_map[NR_CPUS];

/* True when phys_id is the hardware ID of logical CPU cpu. */
bool arch_match_cpu_phys_id(int cpu, u64 phys_id);

/* The hash of MPIDR values that the resume code indexes per-CPU areas with. */
struct mpidr_hash {
	u32 mask;
	u32 shift_aff[3];
	u32 bits;
};
extern struct mpidr_hash mpidr_hash;

__END_DECLS

#define cpu_logical_map(cpu) __cpu_logical_map[cpu]

/* This image always runs the SMP code paths. */
static inline bool is_smp(void)
{
	return true;
}

static inline u32 mpidr_hash_size(void)
{
	return 1 << mpidr_hash.bits;
}

/* The logical CPU whose hardware ID is mpidr, or -EINVAL. */
static inline int get_logical_index(u32 mpidr)
{
	for (int cpu = 0; cpu < NR_CPUS; cpu++)
		if (cpu_logical_map(cpu) == mpidr)
			return cpu;
	return -22;
}

#endif
