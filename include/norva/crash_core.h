/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_CRASH_CORE_H
#define _NORVA_CRASH_CORE_H

#include <norva/compiler.h>

__BEGIN_DECLS
struct resource;
/* The crash kernel's memory reservation (empty when none). */
extern struct resource crashk_res;
/* 0 when "crashkernel=" in cmdline gives a size for system_ram bytes of RAM. */
int parse_crashkernel(char *cmdline, unsigned long long system_ram,
		      unsigned long long *crash_size, unsigned long long *crash_base);
__END_DECLS

#endif
