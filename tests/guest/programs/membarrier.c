/*
 * The memory-barrier call: the command set, the refusals of flags and of
 * several commands at once, the expedited commands' registrations (from a
 * process of one thread and of two), and exec starting unregistered.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                 \
	do {                                             \
		if (!(cond)) {                           \
			printf("membarrier: FAILED: ");  \
			printf(__VA_ARGS__);             \
			printf("\n");                    \
			failures++;                      \
		}                                        \
	} while (0)

/* The call's result, or -errno. */
static long mb(int cmd, int flags)
{
	long r = syscall(SYS_membarrier, cmd, flags);

	return r < 0 ? -errno : r;
}

static void test_commands(void)
{
	static const struct { int cmd, flags; long expect; } t[] = {
		{0, 0, 127}, {0, 1, -EINVAL}, {1, 1, -EINVAL}, {3, 0, -EINVAL}, {24, 0, -EINVAL},
		{128, 0, -EINVAL}, {-1, 0, -EINVAL},
		{1, 0, 0},		      /* global */
		{2, 0, 0},		      /* global expedited: needs no registration */
		{8, 0, -EPERM}, {32, 0, -EPERM}, /* private ones do */
		{4, 0, 0}, {4, 0, 0}, {2, 0, 0},
		{16, 0, 0}, {8, 0, 0}, {32, 0, -EPERM}, {16, 0, 0},
		{64, 0, 0}, {32, 0, 0}, {8, 0, 0},
	};

	for (unsigned i = 0; i < sizeof(t) / sizeof(t[0]); i++) {
		long r = mb(t[i].cmd, t[i].flags);

		CHECK(r == t[i].expect, "membarrier(%d, %d) = %ld, not %ld", t[i].cmd, t[i].flags, r,
		      t[i].expect);
	}
}

static void *idle_thread(void *arg)
{
	pause();
	return NULL;
}

/* A process of two threads registers too (after a grace period). */
static int two_threads(void)
{
	pthread_attr_t attr;
	pthread_t t;

	pthread_attr_init(&attr);
	pthread_attr_setguardsize(&attr, 0);
	if (pthread_create(&t, &attr, idle_thread, NULL))
		return 1;
	return mb(8, 0) == -EPERM && mb(16, 0) == 0 && mb(8, 0) == 0 && mb(64, 0) == 0 &&
	       mb(32, 0) == 0 && mb(4, 0) == 0 ? 0 : 1;
}

static int child_status(int (*fn)(void))
{
	int status = -1;
	pid_t pid = fork();

	if (pid == 0)
		_exit(fn());
	waitpid(pid, &status, 0);
	return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

/* A registered process runs a new program: that one is not registered. */
static int registered_then_exec(void)
{
	if (mb(16, 0) || mb(8, 0))
		return 1;
	execl("/bin/membarrier", "membarrier", "after-exec", (char *)NULL);
	return 2;
}

int main(int argc, char **argv)
{
	if (argc > 1 && !strcmp(argv[1], "after-exec"))
		return mb(8, 0) == -EPERM && mb(32, 0) == -EPERM ? 0 : 1;
	/* Before this process registers: a child's address space is a copy. */
	CHECK(child_status(two_threads) == 0, "registration with two threads");
	test_commands();
	CHECK(child_status(registered_then_exec) == 0, "exec clears the registration");
	if (failures) {
		printf("membarrier: %d failures\n", failures);
		return 1;
	}
	printf("membarrier: passed\n");
	return 0;
}
