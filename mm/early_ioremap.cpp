// SPDX-License-Identifier: GPL-2.0
/*
 * Early I/O remapping through the fixmap's boot-time slots. The mapping
 * calls themselves are not built yet; these record the two phases that
 * setup_arch marks: before and after paging_init.
 */
#include <norva/init.h>

static bool early_ioremap_ready __initdata __maybe_unused;
static bool after_paging_init __initdata __maybe_unused;

extern "C" {

void __init early_ioremap_init(void)
{
	early_ioremap_ready = true;
}

/* From now on the slots are mapped through the final page tables. */
void __init early_ioremap_reset(void)
{
	after_paging_init = true;
}

} /* extern "C" */
