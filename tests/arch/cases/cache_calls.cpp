// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/mm/cache-v7.S arch/arm/lib/fill.S
/*
 * Every cache routine that C calls (the cache table's entries, which the
 * __cpuc_* names and flush_cache_all reach) keeps its caller's callee-saved
 * registers and stack pointer, as the procedure-call standard requires: the
 * whole-cache flushes walk the cache levels with r4-r11 and must save them.
 */
#include "harness.h"
#include <asm/cacheflush.h>

extern "C" {
/*
 * Calls fn(a0, a1, a2) with r4-r11 holding markers; returns a mask of the
 * registers that came back changed: bit n for rn, bit 13 for sp.
 */
unsigned int call_keeping_callee_saved(const void *fn, unsigned long a0, unsigned long a1,
				       unsigned long a2);
}

asm(R"(
	.text
	.arm
	.align 2
	.global call_keeping_callee_saved
	.type call_keeping_callee_saved, %function
call_keeping_callee_saved:
	push {r4 - r11, lr}
	ldr ip, =callee_saved_sp
	str sp, [ip]
	mov ip, r0
	mov r0, r1
	mov r1, r2
	mov r2, r3
	.irp n, 4, 5, 6, 7, 8, 9, 10, 11
	ldr r\n, =0x5a5a0000 + \n
	.endr
	blx ip
	mov r0, #0
	.irp n, 4, 5, 6, 7, 8, 9, 10, 11
	ldr r1, =0x5a5a0000 + \n
	cmp r\n, r1
	orrne r0, r0, #(1 << \n)
	.endr
	ldr r1, =callee_saved_sp
	ldr r1, [r1]
	cmp sp, r1
	orrne r0, r0, #(1 << 13)
	mov sp, r1
	pop {r4 - r11, pc}
	.ltorg
	.size call_keeping_callee_saved, . - call_keeping_callee_saved

	.bss
	.align 2
callee_saved_sp:
	.space 4
	.text
)");

static u8 buffer[512] __attribute__((aligned(64)));

ARCH_TEST(cache_routines_keep_callee_saved_registers)
{
	const unsigned long start = (unsigned long)buffer + 32, end = start + 300;
	static const struct {
		const char *name;
		const struct cpu_cache_fns *fns;
	} tables[] = {
		{"v7", &v7_cache_fns},
		{"b15", &b15_cache_fns},
	};

	for (const auto &t : tables) {
		const struct cpu_cache_fns *f = t.fns;
		const struct {
			const char *name;
			const void *fn;
			unsigned long a0, a1, a2;
		} calls[] = {
			{"flush_icache_all", (const void *)f->flush_icache_all, 0, 0, 0},
			{"flush_kern_all", (const void *)f->flush_kern_all, 0, 0, 0},
			{"flush_kern_louis", (const void *)f->flush_kern_louis, 0, 0, 0},
			{"flush_user_all", (const void *)f->flush_user_all, 0, 0, 0},
			{"flush_user_range", (const void *)f->flush_user_range, start, end, 0},
			{"coherent_kern_range", (const void *)f->coherent_kern_range, start, end, 0},
			{"coherent_user_range", (const void *)f->coherent_user_range, start, end, 0},
			{"flush_kern_dcache_area", (const void *)f->flush_kern_dcache_area, start, 300, 0},
			{"dma_map_area to device", (const void *)f->dma_map_area, start, 300, 1},
			{"dma_map_area from device", (const void *)f->dma_map_area, start, 300, 2},
			{"dma_unmap_area from device", (const void *)f->dma_unmap_area, start, 300, 2},
			{"dma_flush_range", (const void *)f->dma_flush_range, start, end, 0},
		};

		for (const auto &c : calls) {
			unsigned int changed = call_keeping_callee_saved(c.fn, c.a0, c.a1, c.a2);

			if (changed) {
				arch_puts(t.name);
				arch_puts(" ");
				arch_puts(c.name);
				arch_puts(": registers changed ");
				arch_puthex(changed);
				arch_puts("\n");
			}
			CHECK_EQ(changed, 0);
		}
	}
}
