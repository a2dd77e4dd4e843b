/*
 * Console output throughput: lines of 64 characters written one write(2)
 * each through /dev/console (the terminal layer, N_TTY's output
 * processing and the serial driver), reported in lines per second. It
 * measures and prints; it asserts nothing about the figure.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define LINES 2000

static double now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(void)
{
	char line[64];
	int fd = open("/dev/console", O_WRONLY | O_NOCTTY);

	if (fd < 0) {
		perror("bench_console: FAILED: open /dev/console");
		return 1;
	}
	memset(line, '.', sizeof(line));
	memcpy(line, "bench_console: line ", 20);
	line[sizeof(line) - 1] = '\n';

	double t = now();
	int i;
	for (i = 0; i < LINES; i++)
		if (write(fd, line, sizeof(line)) != (ssize_t)sizeof(line))
			break;
	t = now() - t;
	close(fd);
	printf("bench_console: %d lines of %zu bytes: %.0f lines/s\n", i, sizeof(line),
	       t > 0 ? i / t : 0);
	printf("bench_console: done\n");
	return i == LINES ? 0 : 1;
}
