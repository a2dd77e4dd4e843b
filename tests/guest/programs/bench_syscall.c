/*
 * For the record: the null system call's round trip, getppid through a bare
 * SVC in a loop, timed with the generic timer's virtual counter (the
 * fastest of three rounds). make syscallbench sets it beside the bare
 * trap of the same emulated CPU.
 */
#include <stdint.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#define CALLS 1000000UL
#define ROUNDS 3

static uint64_t counter(void)
{
	uint32_t lo, hi;
	__asm__ volatile("isb\n\tmrrc p15, 1, %0, %1, c14" : "=r"(lo), "=r"(hi));
	return ((uint64_t)hi << 32) | lo;
}

static uint32_t counter_freq(void)
{
	uint32_t f;
	__asm__ volatile("mrc p15, 0, %0, c14, c0, 0" : "=r"(f));
	return f;
}

int main(void)
{
	uint64_t best = UINT64_MAX;
	long want = getppid(), bad = 0;

	for (int round = 0; round < ROUNDS; round++) {
		uint64_t t = counter();
		for (unsigned long i = 0; i < CALLS; i++) {
			register long r0 __asm__("r0");
			register long r7 __asm__("r7") = SYS_getppid;
			__asm__ volatile("svc #0" : "=r"(r0) : "r"(r7) : "memory");
			bad += r0 != want;
		}
		t = counter() - t;
		if (t < best)
			best = t;
	}
	if (bad) {
		printf("bench_syscall: FAILED: %ld calls returned another parent\n", bad);
		return 1;
	}
	printf("bench: getppid round trip: %.1f ns\n", (double)best * 1e9 / counter_freq() / CALLS);
	return 0;
}
