/*
 * Path-walk cost on the tmpfs root: open+close and stat of a name four
 * components deep, as calls per second, beside getppid as the cost of a
 * bare system call. It measures and prints; it asserts nothing about the
 * figures.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define ROUNDS 20000
#define PATH "/tmp/bench_vfs/a/b/file"

static double now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(void)
{
	/* Without a console, keep the test's descriptors off 0, 1 and 2. */
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && open("/", O_RDONLY) != fd)
			break;
	setvbuf(stdout, NULL, _IOLBF, 0);
	mkdir("/tmp", 01777);
	mkdir("/tmp/bench_vfs", 0755);
	mkdir("/tmp/bench_vfs/a", 0755);
	mkdir("/tmp/bench_vfs/a/b", 0755);
	int fd = open(PATH, O_WRONLY | O_CREAT, 0644);
	if (fd < 0)
		return 1;
	close(fd);

	double t = now();
	for (int i = 0; i < ROUNDS; i++)
		syscall(SYS_getppid);
	double null_rate = ROUNDS / (now() - t);

	t = now();
	for (int i = 0; i < ROUNDS; i++) {
		fd = open(PATH, O_RDONLY);
		if (fd < 0)
			return 1;
		close(fd);
	}
	double open_rate = ROUNDS / (now() - t);

	struct stat st;
	t = now();
	for (int i = 0; i < ROUNDS; i++)
		if (stat(PATH, &st))
			return 1;
	double stat_rate = ROUNDS / (now() - t);

	printf("bench_vfs: getppid %.0f calls/s\n", null_rate);
	printf("bench_vfs: open+close of a 4-deep path %.0f/s\n", open_rate);
	printf("bench_vfs: stat of a 4-deep path %.0f/s\n", stat_rate);
	printf("bench_vfs: done\n");
	return 0;
}
