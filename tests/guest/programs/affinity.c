/*
 * CPU affinity on four CPUs: the process pins itself to each CPU in turn
 * and reads the CPU it runs on back at once; it moves a busy child that
 * runs on another CPU; and FIFO tasks pinned one to a CPU run side by
 * side, each on its own CPU.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define NCPUS 4

#define CHECK_NAME "affinity"
#include "cpu_pin.h"

/* Pinned to each CPU, the caller is on it when the call returns. */
static void pin_self(void)
{
	unsigned long mask = 0;

	CHECK(sc(SYS_sched_getaffinity, 0, sizeof(mask), (long)&mask) == sizeof(mask), "getaffinity");
	CHECK(mask == (1ul << NCPUS) - 1, "mask %#lx of all CPUs", mask);
	for (int round = 0; round < 2; round++)
		for (int cpu = NCPUS - 1; cpu >= 0; cpu--) {
			CHECK(pin(0, 1ul << cpu) == 0, "pin to %d", cpu);
			CHECK(cpu_now() == cpu, "pinned to %d, on %d", cpu, cpu_now());
			CHECK(sc(SYS_sched_getaffinity, 0, sizeof(mask), (long)&mask) == sizeof(mask) &&
				      mask == 1ul << cpu,
			      "mask %#lx after pinning to %d", mask, cpu);
		}
	CHECK(pin(0, (1ul << NCPUS) - 1) == 0, "all CPUs again");
}

/* A child spinning on CPU 1 is moved to CPU 3 while it runs. */
static void move_running_child(volatile int *where)
{
	pid_t child;
	double end;

	*where = -1;
	child = fork();
	if (child == 0) {
		pin(0, 1ul << 1);
		for (;;)
			*where = cpu_now();
	}
	for (end = now() + 5; *where != 1 && now() < end;)
		;
	CHECK(*where == 1, "child on %d, not on its CPU 1", *where);
	CHECK(pin(child, 1ul << 3) == 0, "pin the child to 3");
	for (end = now() + 5; *where != 3 && now() < end;)
		;
	CHECK(*where == 3, "child still on %d after its move to 3", *where);
	kill(child, SIGKILL);
	waitpid(child, NULL, 0);
}

/* FIFO spinners, one pinned to each of CPUs 1-3, all run at once. */
static void rt_side_by_side(volatile int *seen)
{
	pid_t kids[NCPUS];
	struct sched_param prio = {10};
	double end;
	int all;

	for (int cpu = 1; cpu < NCPUS; cpu++) {
		seen[cpu] = -1;
		kids[cpu] = fork();
		if (kids[cpu] == 0) {
			pin(0, 1ul << cpu);
			if (sc(SYS_sched_setscheduler, 0, 1 /* FIFO */, (long)&prio) != 0)
				_exit(2);
			for (end = now() + 2; now() < end;)
				seen[cpu] = cpu_now();
			_exit(0);
		}
	}
	for (end = now() + 5, all = 0; !all && now() < end;) {
		all = 1;
		for (int cpu = 1; cpu < NCPUS; cpu++)
			all &= seen[cpu] == cpu;
	}
	for (int cpu = 1; cpu < NCPUS; cpu++) {
		int status = -1;

		CHECK(seen[cpu] == cpu, "FIFO task pinned to %d seen on %d", cpu, seen[cpu]);
		waitpid(kids[cpu], &status, 0);
		CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "FIFO task %d status %#x", cpu, status);
	}
}

int main(void)
{
	volatile int *shared = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);

	if (shared == MAP_FAILED)
		return 1;
	pin_self();
	move_running_child(shared);
	rt_side_by_side(shared + 1);
	if (failures)
		return 1;
	printf("affinity: passed\n");
	return 0;
}
