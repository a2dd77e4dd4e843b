/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _ASM_ARM_PGTABLE_HWDEF_H
#define _ASM_ARM_PGTABLE_HWDEF_H

#include <asm/pgtable-3level-hwdef.h>

#endif
