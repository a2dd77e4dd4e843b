/*
 * Directory notification through fcntl F_NOTIFY on tmpfs: a one-shot
 * request signals once, a multishot request once per event, the signal
 * chosen with F_SETSIG carries the descriptor, two requests on one
 * descriptor combine, two descriptors of one directory are each signalled,
 * closing the descriptor ends its request, and the errors.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

static int failures;

#define CHECK(cond, ...)                                 \
	do {                                             \
		if (!(cond)) {                           \
			printf("dnotify: FAILED: ");     \
			printf(__VA_ARGS__);             \
			printf("\n");                    \
			failures++;                      \
		}                                        \
	} while (0)

#define ERR(call, e) ((call) == -1 && errno == (e))

static volatile int sigio_count, rt_count, rt_fd[8];

static void on_sigio(int sig) { sigio_count++; }

static void on_rt(int sig, siginfo_t *si, void *uc)
{
	if (rt_count < 8)
		rt_fd[rt_count] = si->si_fd;
	rt_count++;
}

static void touch(const char *path)
{
	close(open(path, O_CREAT | O_WRONLY, 0644));
}

static void test_oneshot_and_multishot(void)
{
	int d = open("/dn", O_RDONLY | O_DIRECTORY);

	sigio_count = 0;
	CHECK(fcntl(d, F_NOTIFY, DN_CREATE) == 0, "F_NOTIFY: %s", strerror(errno));
	touch("/dn/a");
	CHECK(sigio_count == 1, "one-shot: first creation gave %d signals", sigio_count);
	touch("/dn/b");
	CHECK(sigio_count == 1, "one-shot: second creation gave %d signals", sigio_count);

	CHECK(fcntl(d, F_NOTIFY, DN_CREATE | DN_MULTISHOT) == 0, "multishot: %s", strerror(errno));
	touch("/dn/c");
	touch("/dn/d");
	CHECK(sigio_count == 3, "multishot: %d signals after two creations", sigio_count);
	/* Events outside the request signal nothing. */
	unlink("/dn/c");
	CHECK(sigio_count == 3, "delete without a delete request: %d", sigio_count);

	/* A second request on the same descriptor combines with the first. */
	CHECK(fcntl(d, F_NOTIFY, DN_DELETE | DN_MULTISHOT) == 0, "combine: %s", strerror(errno));
	unlink("/dn/d");
	touch("/dn/e");
	CHECK(sigio_count == 5, "combined request: %d signals", sigio_count);

	/* Argument 0 removes the request. */
	CHECK(fcntl(d, F_NOTIFY, 0) == 0, "remove: %s", strerror(errno));
	touch("/dn/f");
	CHECK(sigio_count == 5, "after removal: %d signals", sigio_count);
	close(d);
}

static void test_setsig_two_descriptors(void)
{
	int d1 = open("/dn", O_RDONLY | O_DIRECTORY);
	int d2 = open("/dn", O_RDONLY | O_DIRECTORY);
	int fd;

	rt_count = 0;
	CHECK(fcntl(d1, F_SETSIG, SIGRTMIN) == 0 && fcntl(d2, F_SETSIG, SIGRTMIN) == 0, "F_SETSIG");
	CHECK(fcntl(d1, F_NOTIFY, DN_MODIFY | DN_MULTISHOT) == 0, "d1: %s", strerror(errno));
	CHECK(fcntl(d2, F_NOTIFY, DN_MODIFY | DN_MULTISHOT) == 0, "d2: %s", strerror(errno));
	fd = open("/dn/a", O_WRONLY);
	write(fd, "x", 1);
	CHECK(rt_count == 2, "two requests: %d signals", rt_count);
	CHECK((rt_fd[0] == d1 && rt_fd[1] == d2) || (rt_fd[0] == d2 && rt_fd[1] == d1),
	      "si_fd %d %d (descriptors %d %d)", rt_fd[0], rt_fd[1], d1, d2);

	/* Closing one descriptor ends its request only; closing both, all. */
	close(d1);
	write(fd, "x", 1);
	CHECK(rt_count == 3 && rt_fd[2] == d2, "after closing one: %d signals, fd %d", rt_count,
	      rt_fd[2]);
	close(d2);
	write(fd, "x", 1);
	CHECK(rt_count == 3, "after closing both: %d signals", rt_count);
	close(fd);
}

static void test_errors(void)
{
	int f = open("/dn/a", O_RDONLY);
	int d = open("/dn", O_RDONLY | O_DIRECTORY);
	int sw = open("/proc/sys/fs/dir-notify-enable", O_RDWR);

	CHECK(ERR(fcntl(f, F_NOTIFY, DN_CREATE), ENOTDIR), "regular file");
	CHECK(sw >= 0, "dir-notify-enable: %s", strerror(errno));
	sigio_count = 0;
	CHECK(fcntl(d, F_NOTIFY, DN_CREATE | DN_MULTISHOT) == 0, "request before disabling");
	write(sw, "0\n", 2);
	CHECK(ERR(fcntl(d, F_NOTIFY, DN_DELETE), EINVAL), "disabled");
	touch("/dn/g");
	CHECK(sigio_count == 1, "existing request while disabled: %d signals", sigio_count);
	write(sw, "1\n", 2);
	close(sw);
	close(d);
	close(f);
}

int main(void)
{
	struct sigaction sa = { 0 };

	if (access("/proc/sys", F_OK)) {
		mkdir("/proc", 0555);
		mount("proc", "/proc", "proc", 0, NULL);
	}
	signal(SIGIO, on_sigio);
	sa.sa_sigaction = on_rt;
	sa.sa_flags = SA_SIGINFO;
	sigaction(SIGRTMIN, &sa, NULL);
	mkdir("/dn", 0755);

	test_oneshot_and_multishot();
	test_setsig_two_descriptors();
	test_errors();
	if (failures)
		return 1;
	printf("dnotify: passed\n");
	return 0;
}
