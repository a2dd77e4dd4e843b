/*
 * Run queues through CPU hotplug: a busy child whose only CPU is 1 keeps
 * running while CPU 1 goes offline (moved off the dying CPU, its mask
 * widened), may not be pinned to the offline CPU and moves to another one;
 * once CPU 1 is back the child can be pinned there again. The test module
 * modtest_cpuhp takes the CPU down or up as it loads.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define CHECK_NAME "sched_smp_hotplug"
#include "cpu_pin.h"

/* Loads modtest_cpuhp to take cpu down or up, and unloads it again. */
static int set_online(int cpu, int on)
{
	char args[32];
	int fd;
	long r;

	snprintf(args, sizeof(args), "cpu=%d up=%d", cpu, on);
	fd = open("/lib/modules/modtest_cpuhp.ko", O_RDONLY);
	if (fd < 0)
		return -1000 - errno;
	r = sc(SYS_finit_module, fd, (long)args, 0);
	close(fd);
	if (r == 0 && sc(SYS_delete_module, (long)"modtest_cpuhp", O_NONBLOCK, 0) != 0)
		return -2000 - errno;
	return (int)r;
}

/* Waits up to 5 s for *where to satisfy want (1: equal to cpu, 0: differ). */
static int wait_cpu(volatile int *where, int cpu, int equal)
{
	for (double end = now() + 5; now() < end;)
		if ((*where == cpu) == equal && *where >= 0)
			return 1;
	return 0;
}

int main(void)
{
	volatile int *where = mmap(NULL, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
	unsigned long mask = 0;
	pid_t child;
	int r;

	if (where == MAP_FAILED)
		return 1;
	*where = -1;
	child = fork();
	if (child == 0) {
		pin(0, 1ul << 1);
		for (;;)
			*where = cpu_now();
	}
	pin(0, 1ul << 0);
	CHECK(wait_cpu(where, 1, 1), "child on %d, not on its CPU 1", *where);

	r = set_online(1, 0);
	CHECK(r == 0, "CPU 1 offline: %d", r);
	*where = -1;
	CHECK(wait_cpu(where, 1, 0), "child on %d after CPU 1 went down", *where);
	CHECK(sc(SYS_sched_getaffinity, child, sizeof(mask), (long)&mask) == sizeof(mask), "getaffinity");
	CHECK(mask == 0xd, "child's mask %#lx widened to the active CPUs", mask);
	CHECK(pin(child, 1ul << 1) == -EINVAL, "pinning to the offline CPU");
	CHECK(pin(child, 1ul << 2) == 0, "pinning to CPU 2");
	CHECK(wait_cpu(where, 2, 1), "child on %d after its move to CPU 2", *where);

	r = set_online(1, 1);
	CHECK(r == 0, "CPU 1 online: %d", r);
	CHECK(pin(child, 1ul << 1) == 0, "pin the child to CPU 1 again");
	CHECK(wait_cpu(where, 1, 1), "child on %d after CPU 1 came back", *where);

	kill(child, SIGKILL);
	waitpid(child, NULL, 0);
	if (failures)
		return 1;
	printf("sched_smp_hotplug: passed\n");
	return 0;
}
