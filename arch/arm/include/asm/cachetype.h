/* SPDX-License-Identifier: GPL-2.0 */
/* The processor's cache kinds (`cacheid`, set at start-up from CTR). */
#ifndef _ASM_ARM_CACHETYPE_H
#define _ASM_ARM_CACHETYPE_H

#include <norva/compiler.h>

#define CACHEID_VIVT (1 << 0)
#define CACHEID_VIPT_NONALIASING (1 << 1)
#define CACHEID_VIPT_ALIASING (1 << 2)
#define CACHEID_VIPT (CACHEID_VIPT_ALIASING | CACHEID_VIPT_NONALIASING)
#define CACHEID_ASID_TAGGED (1 << 3)
#define CACHEID_VIPT_I_ALIASING (1 << 4)
#define CACHEID_PIPT (1 << 5)

__BEGIN_DECLS
extern unsigned int cacheid;
__END_DECLS

#define icache_is_vivt_asid_tagged() ((cacheid & CACHEID_ASID_TAGGED) != 0)
#define icache_is_vipt_aliasing() ((cacheid & CACHEID_VIPT_I_ALIASING) != 0)

#endif
