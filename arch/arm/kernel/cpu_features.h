/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Internal to the architecture set-up: the processor decode done from the
 * identification register values, kept free of register access so that it
 * can be checked on its own.
 */
#ifndef __ARM_KERNEL_CPU_FEATURES_H
#define __ARM_KERNEL_CPU_FEATURES_H

#include <norva/compiler.h>
#include <norva/types.h>

/* The identification registers the boot CPU's decode reads. */
struct arm_id_regs {
	u32 midr;
	u32 id_mmfr0;
	u32 id_isar0;
	u32 id_isar3;
	u32 id_isar4;
	u32 id_isar5;
	u32 ctr;
	u32 icache_ccsidr;	/* CCSIDR with the level-1 instruction cache selected */
};

/* cacheid bits. */
#include <asm/cachetype.h>

__BEGIN_DECLS

extern const char *const proc_arch[18];

/* The architecture number from MIDR and ID_MMFR0 (CPU_ARCH_ARMv7 or CPU_ARCH_UNKNOWN). */
int arm_architecture_from_id(u32 midr, u32 id_mmfr0);

/* Adds and clears capability bits from the ID registers (ARMv7 and later). */
void arm_hwcaps_from_id(const struct arm_id_regs *r, unsigned int *hwcap, unsigned int *hwcap2);

/* The cacheid flags from CTR and the level-1 instruction cache's CCSIDR. */
unsigned int arm_cacheid_from_id(u32 ctr, u32 icache_ccsidr);

/* The two words of the cache message: data cache and instruction cache. */
const char *arm_cache_data_str(unsigned int cacheid);
const char *arm_cache_insn_str(unsigned int cacheid);

/* Fills the logical map for a boot CPU of this MPIDR: its level 0 swaps with 0. */
void arm_logical_map_init(u32 *map, unsigned int nr_cpus, u32 mpidr);

/* Computes the MPIDR hash over the first nr_cpus logical-map entries. */
struct mpidr_hash;
void arm_mpidr_hash_compute(struct mpidr_hash *hash, const u32 *map, unsigned int nr_cpus);

__END_DECLS

#endif
