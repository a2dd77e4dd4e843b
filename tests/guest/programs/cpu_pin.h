/*
 * What the guest programs of CPU affinity share: CHECK, which reports a
 * failure under the program's name (CHECK_NAME, defined before this is
 * included) and counts it; raw system calls returning -errno; pinning a
 * task, the CPU the caller runs on, and the monotonic time in seconds.
 */
#ifndef CPU_PIN_H
#define CPU_PIN_H

#include <errno.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                   \
	do {                                               \
		if (!(cond)) {                             \
			printf(CHECK_NAME ": FAILED: ");   \
			printf(__VA_ARGS__);               \
			printf("\n");                      \
			failures++;                        \
		}                                          \
	} while (0)

static long sc(long nr, long a, long b, long c)
{
	long r = syscall(nr, a, b, c);

	return r < 0 ? -errno : r;
}

static long pin(pid_t pid, unsigned long mask)
{
	return sc(SYS_sched_setaffinity, pid, sizeof(mask), (long)&mask);
}

static int cpu_now(void)
{
	unsigned cpu = ~0u;

	return sc(SYS_getcpu, (long)&cpu, 0, 0) == 0 ? (int)cpu : -1;
}

static double now(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

#endif /* CPU_PIN_H */
