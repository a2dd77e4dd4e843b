/* SPDX-License-Identifier: GPL-2.0 */
/* The vector area's interface to the processor bug checks. */
#ifndef _ARCH_ARM_KERNEL_TRAPS_H
#define _ARCH_ARM_KERNEL_TRAPS_H

#define SPECTRE_MITIGATED 1
#define SPECTRE_VULNERABLE 2
#define SPECTRE_V2_METHOD_BPIALL 1
#define SPECTRE_V2_METHOD_LOOP8 16

#endif
