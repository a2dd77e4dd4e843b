// SPDX-License-Identifier: GPL-2.0
/*
 * Processor decode from identification register values: the architecture
 * number, the hardware capabilities, the cache identification, the initial
 * logical CPU map and the MPIDR hash.
 */
#include <norva/printk.h>
#include <norva/stddef.h>

#include <asm/hwcap.h>
#include <asm/smp_plat.h>
#include <asm/system_info.h>

#include "cpu_features.h"

const char *const proc_arch[18] = {
	"undefined/unknown", "3", "4", "4T", "5", "5T", "5TE", "5TEJ", "6TEJ", "7", "7M",
	"?(12)", "?(13)", "?(14)", "?(15)", "?(16)", "?(17)",
};

const char *hwcap_str[] = {
	"swp", "half", "thumb", "26bit", "fastmult", "fpa", "vfp", "edsp", "java", "iwmmxt",
	"crunch", "thumbee", "neon", "vfpv3", "vfpv3d16", "tls", "vfpv4", "idiva", "idivt",
	"vfpd32", "lpae", "evtstrm", NULL,
};

const char *hwcap2_str[] = {"aes", "pmull", "sha1", "sha2", "crc32", NULL};

/* A 4-bit field of an ID register read as a signed number (8..15 are negative). */
static inline int cpuid_feature_extract(u32 reg, int field)
{
	return (int)(reg << (28 - field)) >> 28;
}

extern "C" int arm_architecture_from_id(u32 midr, u32 id_mmfr0)
{
	if ((midr & 0x000f0000) != 0x000f0000)
		return CPU_ARCH_UNKNOWN;
	/* VMSA or PMSA support of v7 or later. */
	if ((id_mmfr0 & 0x0000000f) > 2 || (id_mmfr0 & 0x000000f0) > 0x2f)
		return CPU_ARCH_ARMv7;
	return CPU_ARCH_UNKNOWN;
}

extern "C" void arm_hwcaps_from_id(const struct arm_id_regs *r, unsigned int *hwcap,
				   unsigned int *hwcap2)
{
	int block, sync_prim;

	block = cpuid_feature_extract(r->id_isar0, 24);
	if (block >= 2)
		*hwcap |= HWCAP_IDIVA;
	if (block >= 1)
		*hwcap |= HWCAP_IDIVT;

	/* LPAE implies atomic 64-bit loads and stores. */
	block = cpuid_feature_extract(r->id_mmfr0, 0);
	if (block >= 5)
		*hwcap |= HWCAP_LPAE;

	block = cpuid_feature_extract(r->id_isar5, 4);
	if (block >= 2)
		*hwcap2 |= HWCAP2_PMULL;
	if (block >= 1)
		*hwcap2 |= HWCAP2_AES;
	if (cpuid_feature_extract(r->id_isar5, 8) >= 1)
		*hwcap2 |= HWCAP2_SHA1;
	if (cpuid_feature_extract(r->id_isar5, 12) >= 1)
		*hwcap2 |= HWCAP2_SHA2;
	if (cpuid_feature_extract(r->id_isar5, 16) >= 1)
		*hwcap2 |= HWCAP2_CRC32;

	/*
	 * With the exclusive load and store instructions present, the swap
	 * instruction may not be atomic on multiprocessors: do not offer it.
	 */
	sync_prim = ((r->id_isar3 >> 8) & 0xf0) | ((r->id_isar4 >> 20) & 0x0f);
	if (sync_prim >= 0x13)
		*hwcap &= ~HWCAP_SWP;
}

extern "C" unsigned int arm_cacheid_from_id(u32 ctr, u32 icache_ccsidr)
{
	unsigned int cacheid = 0;

	if ((ctr >> 29) != 0x4)
		return 0;

	cacheid = CACHEID_VIPT_NONALIASING;
	switch (ctr & 0xc000) {
	case 0xc000:
		cacheid |= CACHEID_PIPT;
		break;
	case 0x4000:
		cacheid |= CACHEID_ASID_TAGGED;
		break;
	default:
		break;
	}
	if (!(cacheid & CACHEID_PIPT)) {
		unsigned int line_size = 4 << ((icache_ccsidr & 7) + 2);
		unsigned int num_sets = ((icache_ccsidr >> 13) & 0x7fff) + 1;

		if (line_size * num_sets > 4096)
			cacheid |= CACHEID_VIPT_I_ALIASING;
	}
	return cacheid;
}

extern "C" const char *arm_cache_data_str(unsigned int cacheid)
{
	return (cacheid & CACHEID_VIPT_NONALIASING) ? "PIPT / VIPT nonaliasing" : "unknown";
}

extern "C" const char *arm_cache_insn_str(unsigned int cacheid)
{
	if (cacheid & CACHEID_ASID_TAGGED)
		return "VIVT ASID tagged";
	if (cacheid & CACHEID_VIPT_I_ALIASING)
		return "VIPT aliasing";
	if (cacheid & CACHEID_PIPT)
		return "PIPT";
	if (cacheid & CACHEID_VIPT_NONALIASING)
		return "VIPT nonaliasing";
	return "unknown";
}

extern "C" void arm_logical_map_init(u32 *map, unsigned int nr_cpus, u32 mpidr)
{
	u32 cpu = MPIDR_AFFINITY_LEVEL(mpidr, 0);

	map[0] = cpu;
	for (u32 i = 1; i < nr_cpus; ++i)
		map[i] = i == cpu ? 0 : i;
}

static inline unsigned int fls32(u32 x)
{
	return x ? 32 - __builtin_clz(x) : 0;
}

static inline unsigned int ffs32(u32 x)
{
	return x ? __builtin_ctz(x) + 1 : 0;
}

extern "C" void arm_mpidr_hash_compute(struct mpidr_hash *hash, const u32 *map,
				       unsigned int nr_cpus)
{
	u32 i, affinity, fs[3], bits[3], mask = 0;

	/* The bits that differ between any CPU and the boot CPU. */
	for (i = 0; i < nr_cpus; i++)
		mask |= map[i] ^ map[0];
	pr_debug("mask of set bits 0x%x\n", mask);

	for (i = 0; i < 3; i++) {
		affinity = MPIDR_AFFINITY_LEVEL(mask, i);
		fs[i] = affinity ? ffs32(affinity) - 1 : 0;
		bits[i] = affinity ? fls32(affinity) - fs[i] : 0;
	}
	hash->shift_aff[0] = fs[0];
	hash->shift_aff[1] = MPIDR_LEVEL_BITS + fs[1] - bits[0];
	hash->shift_aff[2] = 2 * MPIDR_LEVEL_BITS + fs[2] - (bits[1] + bits[0]);
	hash->mask = mask;
	hash->bits = bits[2] + bits[1] + bits[0];
	pr_debug("MPIDR hash: aff0[%u] aff1[%u] aff2[%u] mask[0x%x] bits[%u]\n",
		 hash->shift_aff[0], hash->shift_aff[1], hash->shift_aff[2], hash->mask, hash->bits);

	if ((1ULL << hash->bits) > 4ULL * nr_cpus)
		pr_warn("Large number of MPIDR hash buckets detected\n");
}
