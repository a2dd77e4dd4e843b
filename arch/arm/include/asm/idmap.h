/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The static identity map: a page directory in which the text that turns
 * the MMU on or off (.idmap.text) is also mapped at its physical address,
 * for CPU bring-up, suspend and restart.
 */
#ifndef _ASM_ARM_IDMAP_H
#define _ASM_ARM_IDMAP_H

#include <norva/compiler.h>
#include <asm/pgtable.h>

__BEGIN_DECLS
extern pgd_t *idmap_pgd;
extern char __idmap_text_start[], __idmap_text_end[];

/* Switches this CPU to the identity map, its TLB and branch predictor emptied. */
void setup_mm_for_reboot(void);
__END_DECLS

#endif
