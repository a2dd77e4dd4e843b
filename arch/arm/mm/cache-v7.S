/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ARMv7 cache maintenance. All addresses are virtual; "line" is the minimum
 * line size read from CTR at every call. On SMP every maintenance by
 * address is preceded by a full barrier; the uniprocessor patch removes it.
 */
#include <norva/linkage.h>
#include <norva/errno.h>
#include <asm/assembler.h>

	.arch armv7ve
	.arm
	.text

/* A user-address maintenance instruction whose fault goes to label 9001. */
#define USER(x...)                        \
9999:	x;                                 \
	.pushsection __ex_table, "a";          \
	.align 3;                              \
	.long 9999b, 9001f;                    \
	.popsection

/*
 * One maintenance operation (c7, \crm, 1) on every line of [r0, r1), then
 * a store barrier and return. Clobbers r0, r2, r3.
 */
	.macro dcache_range_op crm
	dcache_line_size r2, r3
	sub r3, r2, #1
	bic r0, r0, r3
1:	ALT_SMP(W(dsb))
	ALT_UP(W(nop))
	mcr p15, 0, r0, c7, \crm, 1
	add r0, r0, r2
	cmp r0, r1
	blo 1b
	dsb st
	ret lr
	.endm

/*
 * Invalidates the level-1 data cache by set/way, without cleaning. For
 * assembly callers only (no stack needed): clobbers r0-r6.
 */
ENTRY(v7_invalidate_l1)
	mov r0, #0
	mcr p15, 2, r0, c0, c0, 0		@ CSSELR: level 1 data
	isb
	mrc p15, 1, r0, c0, c0, 0		@ CCSIDR
	movw r1, #0x7fff
	and r2, r1, r0, lsr #13			@ sets - 1
	movw r1, #0x3ff
	and r3, r1, r0, lsr #3			@ ways - 1
	add r2, r2, #1				@ sets
	and r0, r0, #0x7
	add r0, r0, #4				@ set shift
	clz r1, r3				@ way shift
	add r4, r3, #1				@ ways
1:	sub r2, r2, #1
	mov r3, r4
2:	subs r3, r3, #1
	mov r5, r3, lsl r1
	mov r6, r2, lsl r0
	orr r5, r5, r6
	mcr p15, 0, r5, c7, c6, 2		@ DCISW
	bgt 2b
	cmp r2, #0
	bgt 1b
	dsb st
	isb
	ret lr
ENDPROC(v7_invalidate_l1)

ENTRY(v7_flush_icache_all)
	mov r0, #0
	ALT_SMP(mcr p15, 0, r0, c7, c1, 0)	@ ICIALLUIS
	ALT_UP(mcr p15, 0, r0, c7, c5, 0)	@ ICIALLU
	ret lr
ENDPROC(v7_flush_icache_all)

/*
 * Clean and invalidate data/unified caches by set/way up to the level of
 * unification (inner shareable on SMP, uniprocessor otherwise).
 * For assembly callers only: clobbers r0-r7, r9-r11.
 */
ENTRY(v7_flush_dcache_louis)
	dmb
	mrc p15, 1, r0, c0, c0, 1		@ CLIDR
	ALT_SMP(mov r3, r0, lsr #20)		@ level of unification inner shareable
	ALT_UP(mov r3, r0, lsr #26)		@ level of unification uniprocessor
	ands r3, r3, #(7 << 1)			@ level * 2
	bne .Lstart_flush_levels
	/* A Cortex-A9 r0 reports 0 but its level-1 cache still needs flushing. */
	ALT_SMP(W(nop))
	ALT_UP_B(.Llouis_done)
	mrc p15, 0, r2, c0, c0, 0
	movw r1, #:lower16:(0x410fc090 >> 4)
	movt r1, #:upper16:(0x410fc090 >> 4)
	teq r1, r2, lsr #4
	moveq r3, #(1 << 1)
	beq .Lstart_flush_levels
.Llouis_done:
	ret lr
ENDPROC(v7_flush_dcache_louis)

/* The same up to the level of coherence. Assembly callers only: clobbers r0-r7, r9-r11. */
ENTRY(v7_flush_dcache_all)
	dmb
	mrc p15, 1, r0, c0, c0, 1		@ CLIDR
	mov r3, r0, lsr #23
	ands r3, r3, #(7 << 1)			@ level of coherence * 2
	beq .Lfinished
.Lstart_flush_levels:
	mov r10, #0				@ level * 2
.Lflush_levels:
	add r2, r10, r10, lsr #1		@ 3 * level
	mov r1, r0, lsr r2
	and r1, r1, #7				@ cache type at this level
	cmp r1, #2
	blt .Lskip				@ none, or instruction only
	mcr p15, 2, r10, c0, c0, 0		@ CSSELR
	isb
	mrc p15, 1, r1, c0, c0, 0		@ CCSIDR
	and r2, r1, #7
	add r2, r2, #4				@ log2 line size
	movw r4, #0x3ff
	ands r4, r4, r1, lsr #3			@ ways - 1
	clz r5, r4				@ way shift
	movw r7, #0x7fff
	ands r7, r7, r1, lsr #13		@ sets - 1
.Lloop_way:
	mov r9, r7
.Lloop_set:
	orr r11, r10, r4, lsl r5
	orr r11, r11, r9, lsl r2
	mcr p15, 0, r11, c7, c14, 2		@ DCCISW
	subs r9, r9, #1
	bge .Lloop_set
	subs r4, r4, #1
	bge .Lloop_way
.Lskip:
	add r10, r10, #2
	cmp r3, r10
	bgt .Lflush_levels
.Lfinished:
	mov r10, #0
	mcr p15, 2, r10, c0, c0, 0		@ back to level 0
	dsb st
	isb
	ret lr
ENDPROC(v7_flush_dcache_all)

ENTRY(v7_flush_kern_cache_all)
	stmfd sp!, {r4 - r7, r9 - r11, lr}
	bl v7_flush_dcache_all
	mov r0, #0
	ALT_SMP(mcr p15, 0, r0, c7, c1, 0)	@ ICIALLUIS
	ALT_UP(mcr p15, 0, r0, c7, c5, 0)	@ ICIALLU
	ldmfd sp!, {r4 - r7, r9 - r11, lr}
	ret lr
ENDPROC(v7_flush_kern_cache_all)

ENTRY(v7_flush_kern_cache_louis)
	stmfd sp!, {r4 - r7, r9 - r11, lr}
	bl v7_flush_dcache_louis
	mov r0, #0
	ALT_SMP(mcr p15, 0, r0, c7, c1, 0)
	ALT_UP(mcr p15, 0, r0, c7, c5, 0)
	ldmfd sp!, {r4 - r7, r9 - r11, lr}
	ret lr
ENDPROC(v7_flush_kern_cache_louis)

/* The caches are physically tagged: nothing to do for user address spaces. */
ENTRY(v7_flush_user_cache_all)
ENTRY(v7_flush_user_cache_range)
	ret lr
ENDPROC(v7_flush_user_cache_range)

/*
 * v7_coherent_{kern,user}_range(start, end): makes the instructions written
 * in [start, end) executable. Returns 0, or -EFAULT when a user address in
 * the range faults.
 */
ENTRY(v7_coherent_kern_range)
ENTRY(v7_coherent_user_range)
	dcache_line_size r2, r3
	sub r3, r2, #1
	bic r12, r0, r3
1:	ALT_SMP(W(dsb))
	ALT_UP(W(nop))
USER(	mcr p15, 0, r12, c7, c11, 1)		@ DCCMVAU
	add r12, r12, r2
	cmp r12, r1
	blo 1b
	dsb ishst
	icache_line_size r2, r3
	sub r3, r2, #1
	bic r12, r0, r3
2:
USER(	mcr p15, 0, r12, c7, c5, 1)		@ ICIMVAU
	add r12, r12, r2
	cmp r12, r1
	blo 2b
	mov r0, #0
	ALT_SMP(mcr p15, 0, r0, c7, c1, 6)	@ BPIALLIS
	ALT_UP(mcr p15, 0, r0, c7, c5, 6)	@ BPIALL
	dsb ishst
	isb
	ret lr

9001:	dsb
	mov r0, #-EFAULT
	ret lr
ENDPROC(v7_coherent_user_range)

/* v7_flush_kern_dcache_area(addr, size): clean and invalidate to coherence. */
ENTRY(v7_flush_kern_dcache_area)
	add r1, r0, r1
	dcache_range_op c14			@ DCCIMVAC
ENDPROC(v7_flush_kern_dcache_area)

/*
 * v7_dma_inv_range(start, end): partial lines at either end are cleaned and
 * invalidated, so data sharing them is never discarded.
 */
v7_dma_inv_range:
	dcache_line_size r2, r3
	sub r3, r2, #1
	tst r0, r3
	bic r0, r0, r3
	ALT_SMP(W(dsb))
	ALT_UP(W(nop))
	mcrne p15, 0, r0, c7, c14, 1		@ DCCIMVAC
	addne r0, r0, r2
	tst r1, r3
	bic r1, r1, r3
	mcrne p15, 0, r1, c7, c14, 1
	cmp r0, r1
1:	mcrlo p15, 0, r0, c7, c6, 1		@ DCIMVAC
	addlo r0, r0, r2
	cmplo r0, r1
	blo 1b
	dsb st
	ret lr
ENDPROC(v7_dma_inv_range)

v7_dma_clean_range:
	dcache_range_op c10			@ DCCMVAC
ENDPROC(v7_dma_clean_range)

ENTRY(v7_dma_flush_range)
	dcache_range_op c14			@ DCCIMVAC
ENDPROC(v7_dma_flush_range)

#define DMA_TO_DEVICE 1
#define DMA_FROM_DEVICE 2

/* v7_dma_map_area(start, size, dir) */
ENTRY(v7_dma_map_area)
	add r1, r1, r0
	teq r2, #DMA_FROM_DEVICE
	beq v7_dma_inv_range
	b v7_dma_clean_range
ENDPROC(v7_dma_map_area)

/* v7_dma_unmap_area(start, size, dir) */
ENTRY(v7_dma_unmap_area)
	add r1, r1, r0
	teq r2, #DMA_TO_DEVICE
	bne v7_dma_inv_range
	ret lr
ENDPROC(v7_dma_unmap_area)

/* The cache operation sets the processor records name. */
	.section ".rodata"
	.align 2
	.macro define_cache_functions name
	.globl \name\()_cache_fns
	.type \name\()_cache_fns, %object
\name\()_cache_fns:
	.long v7_flush_icache_all
	.long v7_flush_kern_cache_all
	.long v7_flush_kern_cache_louis
	.long v7_flush_user_cache_all
	.long v7_flush_user_cache_range
	.long v7_coherent_kern_range
	.long v7_coherent_user_range
	.long v7_flush_kern_dcache_area
	.long v7_dma_map_area
	.long v7_dma_unmap_area
	.long v7_dma_flush_range
	.size \name\()_cache_fns, . - \name\()_cache_fns
	.endm

	define_cache_functions v7
	define_cache_functions b15
