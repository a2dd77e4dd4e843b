/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Kernel use of the VFP/NEON registers: between kernel_neon_begin and
 * kernel_neon_end the code may use the unit; it must not sleep, and it may
 * not be called from interrupt context.
 */
#ifndef _ASM_ARM_NEON_H
#define _ASM_ARM_NEON_H

#include <norva/compiler.h>

__BEGIN_DECLS
void kernel_neon_begin(void);
void kernel_neon_end(void);
__END_DECLS

#endif
