/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The outer (level-2, memory-mapped) cache's operations. The machine's
 * cache driver fills `outer_cache` during start-up; every slot is optional
 * and its callers test it first. Ranges are physical, [start, end).
 */
#ifndef _ASM_ARM_OUTERCACHE_H
#define _ASM_ARM_OUTERCACHE_H

#include <norva/compiler.h>
#include <norva/types.h>

struct l2x0_regs;

struct outer_cache_fns {
	void (*inv_range)(unsigned long start, unsigned long end);
	void (*clean_range)(unsigned long start, unsigned long end);
	void (*flush_range)(unsigned long start, unsigned long end);
	void (*flush_all)(void);
	void (*disable)(void);
	void (*sync)(void);
	void (*resume)(void);
	void (*write_sec)(unsigned long value, unsigned int reg);
	void (*configure)(const struct l2x0_regs *regs);
};

__BEGIN_DECLS
extern struct outer_cache_fns outer_cache;
__END_DECLS

#endif
