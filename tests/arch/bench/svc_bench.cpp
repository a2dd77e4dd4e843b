// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/lib/lib1funcs.S arch/arm/lib/div0.cpp
/*
 * Benchmark, not a test: the bare cost of a supervisor call on this
 * emulated CPU. A user-mode loop makes SVC calls into a vector table whose
 * handler only returns (MOVS pc, lr), so each round trip is the trap, the
 * mode change and the exception return, nothing of a kernel. The guest's
 * null system call is measured beside it (make syscallbench) and reported
 * as a multiple of this.
 *
 *   make syscallbench
 */
#include "bench.h"
#include "user_env.h"

#define CALLS 2000000UL
#define ROUNDS 3

extern "C" {
extern const char bare_vectors[];
void bare_svc_loop(void *count);
unsigned long svc_loop_done;
}

/*
 * The vector table: every exception but SVC stops in place; an SVC with r7
 * = 1 leaves user mode for good, any other one returns at once.
 */
asm(".arm\n"
    ".balign 32\n"
    ".globl bare_vectors\n"
    "bare_vectors:\n"
    "	b	.\n"
    "	b	.\n"
    "	b	bare_svc\n"
    "	b	.\n"
    "	b	.\n"
    "	b	.\n"
    "	b	.\n"
    "	b	.\n"
    "bare_svc:\n"
    "	cmp	r7, #1\n"
    "	beq	leave_user\n"
    "	movs	pc, lr\n"
    /* In user mode: r0 calls with r7 = 0, then the leaving call. */
    ".globl bare_svc_loop\n"
    "bare_svc_loop:\n"
    "	ldr	r4, [r0]\n"
    "	mov	r7, #0\n"
    "1:	svc	#0\n"
    "	subs	r4, r4, #1\n"
    "	bne	1b\n"
    "	ldr	r5, =svc_loop_done\n"
    "	ldr	r6, [r0]\n"
    "	str	r6, [r5]\n"
    "	mov	r7, #1\n"
    "	svc	#0\n"
    ".ltorg\n");

static unsigned long user_stack[256] __attribute__((aligned(8)));

ARCH_TEST(bare_svc_round_trip)
{
	unsigned long count = CALLS, old_vbar;
	u64 best = ~0ULL;

	__asm__ __volatile__("mrc p15, 0, %0, c12, c0, 0" : "=r"(old_vbar));
	__asm__ __volatile__("mcr p15, 0, %0, c12, c0, 0; isb" : : "r"(bare_vectors) : "memory");
	for (int round = 0; round < ROUNDS; round++) {
		svc_loop_done = 0;
		u64 t = counter();
		enter_user(bare_svc_loop, &count, &user_stack[256]);
		t = counter() - t;
		CHECK_EQ(svc_loop_done, CALLS);
		if (t < best)
			best = t;
	}
	__asm__ __volatile__("mcr p15, 0, %0, c12, c0, 0; isb" : : "r"(old_vbar) : "memory");
	/* Tenths of a nanosecond per call, from the fastest round. */
	u64 tenths = best * 10000000000ULL / counter_freq() / CALLS;
	arch_puts("bench: bare SVC trap round trip: ");
	put_dec(tenths / 10);
	arch_puts(".");
	put_dec(tenths % 10);
	arch_puts(" ns\n");
}
