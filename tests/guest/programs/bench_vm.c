/*
 * Address-space costs: the rate of first-touch faults on fresh anonymous
 * memory (each write allocates and maps a cleared page), and the time of a
 * fork, the child's exit and the wait for it while the parent has 64 MiB
 * touched (the copy and teardown of its page tables dominate), each beside
 * the time to clear one page with memset, so that the figures read as
 * ratios. It measures and prints; it asserts nothing about the figures.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define PG 4096
#define AREA (64 << 20)
#define ROUNDS 3
#define FORKS 16

static double now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Seconds to clear one resident page. */
static double page_clear_time(char *buf)
{
	double best = 0;

	for (int r = 0; r < ROUNDS; r++) {
		double t = now();
		for (int i = 0; i < 4096; i++) {
			memset(buf + (i % 16) * PG, i, PG);
			__asm__ volatile("" : : "r"(buf) : "memory");
		}
		t = (now() - t) / 4096;
		if (!best || t < best)
			best = t;
	}
	return best;
}

/* Best first-touch faults per second over fresh 64 MiB areas. */
static double fault_rate(void)
{
	double best = 0;

	for (int r = 0; r < ROUNDS; r++) {
		char *p = mmap(NULL, AREA, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		if (p == MAP_FAILED)
			return 0;
		double t = now();
		for (long off = 0; off < AREA; off += PG)
			p[off] = 1;
		double rate = (AREA / PG) / (now() - t);
		munmap(p, AREA);
		if (rate > best)
			best = rate;
	}
	return best;
}

/* Best seconds per fork + child exit + wait with 64 MiB touched. */
static double fork_exit_time(void)
{
	char *p = mmap(NULL, AREA, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	double best = 0;

	if (p == MAP_FAILED)
		return 0;
	for (long off = 0; off < AREA; off += PG)
		p[off] = 1;
	for (int r = 0; r < ROUNDS; r++) {
		double t = now();
		for (int i = 0; i < FORKS; i++) {
			pid_t pid = fork();
			if (pid == 0)
				_exit(0);
			if (pid < 0 || waitpid(pid, NULL, 0) != pid)
				return 0;
		}
		t = (now() - t) / FORKS;
		if (!best || t < best)
			best = t;
	}
	munmap(p, AREA);
	return best;
}

int main(void)
{
	static char buf[16 * PG];

	for (int fd = 0; fd <= 2; fd++)
		if (fcntl(fd, F_GETFD) < 0 && open("/", O_RDONLY) != fd)
			break;
	setvbuf(stdout, NULL, _IOLBF, 0);
	double clear = page_clear_time(buf);
	double faults = fault_rate();
	double fork_t = fork_exit_time();

	printf("bench_vm: page clear %.2f us\n", clear * 1e6);
	printf("bench_vm: first-touch faults %.0f/s, %.2f us each (%.1f page clears)\n", faults,
	       faults > 0 ? 1e6 / faults : 0, faults > 0 && clear > 0 ? 1 / faults / clear : 0);
	printf("bench_vm: fork+exit+wait with 64 MiB touched %.0f us (%.0f page clears)\n",
	       fork_t * 1e6, clear > 0 ? fork_t / clear : 0);
	printf("bench_vm: done\n");
	return faults > 0 && fork_t > 0 ? 0 : 1;
}
