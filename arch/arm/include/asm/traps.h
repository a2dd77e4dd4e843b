/* SPDX-License-Identifier: GPL-2.0 */
/* The exception vectors' set-up, for the boot's page tables and start-up. */
#ifndef _ASM_ARM_TRAPS_H
#define _ASM_ARM_TRAPS_H

#include <norva/compiler.h>

__BEGIN_DECLS
/* Fills the two-page vector area (vectors, stubs, kuser helpers) at vectors_base. */
void early_trap_init(void *vectors_base);
/* The start-up's trap step: everything was done by early_trap_init. */
void trap_init(void);
__END_DECLS

#endif
