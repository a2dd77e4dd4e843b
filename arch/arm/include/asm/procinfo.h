/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Processor-information records: one per processor family, in
 * ".proc.info.init", searched in order by the entry code and by
 * lookup_processor_type(); the first whose masked main ID matches wins.
 */
#ifndef _ASM_ARM_PROCINFO_H
#define _ASM_ARM_PROCINFO_H

/* The assembly's offsets of the record (PROCINFO_*) come from the structure. */
#ifdef __ASSEMBLY__
#include <asm/asm-offsets.h>
#else

#include <norva/compiler.h>

struct processor;
struct cpu_tlb_fns;
struct cpu_user_fns;
struct cpu_cache_fns;

struct proc_info_list {
	unsigned int cpu_val;
	unsigned int cpu_mask;
	unsigned long __cpu_mm_mmu_flags; /* low word of the boot 2 MiB block entries */
	unsigned long __cpu_io_mmu_flags; /* device block bits (carried, not used) */
	unsigned long __cpu_flush;        /* set-up routine, relative to the record */
	const char *arch_name;
	const char *elf_name;
	unsigned int elf_hwcap;
	const char *cpu_name;
	struct processor *proc;
	struct cpu_tlb_fns *tlb;
	struct cpu_user_fns *user;
	struct cpu_cache_fns *cache;
};


__BEGIN_DECLS
extern struct proc_info_list __proc_info_begin[], __proc_info_end[];
/* The record matching main ID value midr, or NULL (MMU on, no address correction). */
struct proc_info_list *lookup_processor_type(unsigned int midr);
__END_DECLS

#endif

#endif
