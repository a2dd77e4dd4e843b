// SPDX-License-Identifier: GPL-2.0
/*
 * Cache maintenance around user pages and the heavy memory barrier.
 */
#include <norva/compiler.h>
#include <norva/export.h>
#include <asm/barrier.h>
#include <asm/outercache.h>

/* No outer cache until the machine's cache driver installs one. */
struct outer_cache_fns outer_cache;
EXPORT_SYMBOL(outer_cache);

void (*soc_mb)(void);

/*
 * The rest of a mandatory barrier, after its barrier instruction: drain
 * the outer cache's buffers, then the SoC's own barrier.
 */
extern "C" void arm_heavy_mb(void)
{
	if (outer_cache.sync)
		outer_cache.sync();
	if (soc_mb)
		soc_mb();
}
EXPORT_SYMBOL(arm_heavy_mb);
