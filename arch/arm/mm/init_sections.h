/* SPDX-License-Identifier: GPL-2.0 */
/* Section permission records of the kernel's linear map. */
#ifndef _ARM_MM_INIT_SECTIONS_H
#define _ARM_MM_INIT_SECTIONS_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <asm/pgtable.h>

/* On set: entry = (entry & mask) | prot; on undo: (entry & mask) | clear. */
struct section_perm {
	const char *name;
	unsigned long start; /* 2 MiB aligned */
	unsigned long end;
	pmdval_t mask;
	pmdval_t prot;
	pmdval_t clear;
};

__BEGIN_DECLS
extern struct section_perm nx_perms[3];
extern struct section_perm ro_perms[1];
/* Fills the records' bounds from the image's section addresses. */
void section_perms_init(void);
/* Rewrites the 2 MiB entries of each aligned record; misaligned ones are reported and skipped. */
void set_section_perms(const struct section_perm *perms, int n, bool set);
__END_DECLS

#endif
