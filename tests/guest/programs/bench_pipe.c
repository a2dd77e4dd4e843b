/*
 * Pipe throughput: bandwidth of 64 KiB writes from a child to its parent,
 * and the rate of one-byte ping-pongs between two processes, each beside
 * the memcpy bandwidth of the same machine so that the figures read as
 * ratios. It measures and prints; it asserts nothing about the figures.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define CHUNK (64 * 1024)
#define TOTAL (32 * 1024 * 1024)
#define PINGS 20000

static double now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

static char src[CHUNK], dst[CHUNK];

static double memcpy_bandwidth(void)
{
	double t = now();
	for (long done = 0; done < TOTAL; done += CHUNK) {
		src[done / CHUNK % CHUNK] = (char)done;
		memcpy(dst, src, CHUNK);
		__asm__ volatile("" : : "r"(dst) : "memory");
	}
	return TOTAL / (now() - t);
}

static double pipe_bandwidth(void)
{
	int p[2];
	if (pipe(p))
		return 0;
	pid_t pid = fork();
	if (pid == 0) {
		close(p[0]);
		for (long done = 0; done < TOTAL; done += CHUNK)
			if (write(p[1], src, CHUNK) != CHUNK)
				_exit(1);
		_exit(0);
	}
	close(p[1]);
	double t = now();
	long got = 0;
	ssize_t n;
	while ((n = read(p[0], dst, CHUNK)) > 0)
		got += n;
	t = now() - t;
	close(p[0]);
	waitpid(pid, NULL, 0);
	return got == TOTAL ? got / t : 0;
}

static double pingpong_rate(void)
{
	int ping[2], pong[2];
	char c = 'x';
	if (pipe(ping) || pipe(pong))
		return 0;
	pid_t pid = fork();
	if (pid == 0) {
		for (int i = 0; i < PINGS; i++)
			if (read(ping[0], &c, 1) != 1 || write(pong[1], &c, 1) != 1)
				_exit(1);
		_exit(0);
	}
	double t = now();
	int i;
	for (i = 0; i < PINGS; i++)
		if (write(ping[1], &c, 1) != 1 || read(pong[0], &c, 1) != 1)
			break;
	t = now() - t;
	waitpid(pid, NULL, 0);
	close(ping[0]);
	close(ping[1]);
	close(pong[0]);
	close(pong[1]);
	return i == PINGS ? PINGS / t : 0;
}

int main(void)
{
	/* Without a console, keep the test's descriptors off 0, 1 and 2. */
	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && open("/", O_RDONLY) != fd)
			break;
	setvbuf(stdout, NULL, _IOLBF, 0);
	double mem = memcpy_bandwidth();
	double bw = pipe_bandwidth();
	double rate = pingpong_rate();

	printf("bench_pipe: memcpy %.1f MiB/s\n", mem / (1 << 20));
	printf("bench_pipe: pipe 64 KiB writes %.1f MiB/s (%.3f of memcpy)\n", bw / (1 << 20),
	       mem > 0 ? bw / mem : 0);
	/* Round trips per second against 64 KiB copies per second. */
	printf("bench_pipe: ping-pong %.0f round trips/s (%.3f per 64 KiB memcpy)\n", rate,
	       mem > 0 ? rate / (mem / CHUNK) : 0);
	printf("bench_pipe: done\n");
	return bw > 0 && rate > 0 ? 0 : 1;
}
