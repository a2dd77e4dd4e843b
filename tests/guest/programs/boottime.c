/*
 * Prints the seconds since the machine started, read from the generic
 * timer's virtual counter (which counts from zero at reset, so from before
 * the kernel's first instruction), with an optional label:
 *   boottime            -> "12.345678"
 *   boottime LABEL...   -> "bench: LABEL...: 12.345678 s"
 * Run as process 1 (rdinit=/bin/boottime LABEL...), its reading is taken
 * right after the C library's start-up calls, the first system calls of
 * user space; it then powers the machine off.
 */
#include <stdint.h>
#include <stdio.h>
#include <sys/reboot.h>
#include <unistd.h>

static double seconds_since_reset(void)
{
	uint32_t lo, hi, freq;
	__asm__ volatile("isb\n\tmrrc p15, 1, %0, %1, c14" : "=r"(lo), "=r"(hi));
	__asm__ volatile("mrc p15, 0, %0, c14, c0, 0" : "=r"(freq));
	return (double)(((uint64_t)hi << 32) | lo) / freq;
}

int main(int argc, char **argv)
{
	double t = seconds_since_reset();
	if (argc < 2) {
		printf("%.6f\n", t);
		return 0;
	}
	printf("bench:");
	for (int i = 1; i < argc; i++)
		printf(" %s", argv[i]);
	printf(": %.6f s\n", t);
	if (getpid() == 1) {
		fflush(stdout);
		reboot(RB_POWER_OFF);
	}
	return 0;
}
