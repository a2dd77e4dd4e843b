/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Allocation flags: what an allocation may do to find memory (sleep, start
 * I/O, enter file systems, use reserves) and how the result is prepared.
 */
#ifndef _NORVA_GFP_H
#define _NORVA_GFP_H

#include <norva/types.h>

#define __GFP_HIGH 0x20u              /* high priority: watermark halved */
#define __GFP_IO 0x40u                /* reclaim may start physical I/O */
#define __GFP_FS 0x80u                /* reclaim may call into file systems */
#define __GFP_NOWARN 0x200u           /* no failure report */
#define __GFP_ZERO 0x8000u            /* return zeroed memory */
#define __GFP_ATOMIC 0x80000u         /* caller cannot reclaim */
#define __GFP_ACCOUNT 0x100000u       /* charge to the memory cgroup */
#define __GFP_DIRECT_RECLAIM 0x200000u /* caller may sleep and reclaim */
#define __GFP_KSWAPD_RECLAIM 0x400000u /* wake kswapd when low */
#define __GFP_RECLAIM (__GFP_DIRECT_RECLAIM | __GFP_KSWAPD_RECLAIM)

#define GFP_ATOMIC (__GFP_HIGH | __GFP_ATOMIC | __GFP_KSWAPD_RECLAIM)
#define GFP_KERNEL (__GFP_RECLAIM | __GFP_IO | __GFP_FS)
#define GFP_KERNEL_ACCOUNT (GFP_KERNEL | __GFP_ACCOUNT)
#define GFP_NOWAIT (__GFP_KSWAPD_RECLAIM)
#define GFP_NOIO (__GFP_RECLAIM)
#define GFP_NOFS (__GFP_RECLAIM | __GFP_IO)

static_assert(GFP_KERNEL == 0x6000c0u && GFP_ATOMIC == 0x480020u && GFP_NOFS == 0x600040u);
static_assert(GFP_KERNEL_ACCOUNT == 0x7000c0u && GFP_NOWAIT == 0x400000u);

#endif /* _NORVA_GFP_H */
