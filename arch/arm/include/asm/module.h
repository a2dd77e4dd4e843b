/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARM module memory and the PLT veneers: a module's branches that cannot
 * reach their target (beyond +-32 MiB) go through a veneer in the module's
 * ".plt" (core) or ".init.plt" (init) section.
 */
#ifndef _ASM_ARM_MODULE_H
#define _ASM_ARM_MODULE_H

#include <norva/types.h>
#include <uapi/norva/elf.h>

/* One block of veneers: 16 "ldr pc, [pc, #56]" and the 16 words they load. */
#define PLT_ENT_COUNT 16
#define PLT_ENT_SIZE (sizeof(struct plt_entries) / PLT_ENT_COUNT)
#define PLT_ENT_LDR 0xe59ff038

struct plt_entries {
	u32 ldr[PLT_ENT_COUNT];
	u32 lit[PLT_ENT_COUNT];
};

struct mod_plt_sec {
	Elf32_Shdr *plt;
	struct plt_entries *plt_ent; /* the section's final address, once used */
	int plt_count;
};

struct mod_arch_specific {
	struct mod_plt_sec core;
	struct mod_plt_sec init;
};

struct module;

__BEGIN_DECLS
/* Patch a module's conversion sites and, on one processor, its SMP alternatives. */
void fixup_pv_table(const void *table, unsigned long size);
void fixup_smp(const void *table, unsigned long size);
/* A veneer that jumps to val, in the area of loc; its address. */
u32 get_module_plt(struct module *mod, unsigned long loc, u32 val);
__END_DECLS

#endif /* _ASM_ARM_MODULE_H */
