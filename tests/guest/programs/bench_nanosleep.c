/*
 * Sleep latency: how late a 1 ms relative clock_nanosleep on the
 * monotonic clock wakes up, over a bounded run of sleeps; the mean and
 * the worst lateness are printed. It measures and prints; it asserts
 * nothing about the figures.
 */
#include <stdio.h>
#include <time.h>

#define SLEEPS 200
#define REQUEST_NS 1000000LL

static long long now(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int main(void)
{
	const struct timespec req = {0, REQUEST_NS};
	long long total = 0, worst = 0;
	int done = 0;

	for (int i = 0; i < SLEEPS; i++) {
		long long t0 = now();
		if (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, NULL))
			continue;
		long long late = now() - t0 - REQUEST_NS;
		total += late;
		if (late > worst)
			worst = late;
		done++;
	}
	printf("bench_nanosleep: %d sleeps of 1 ms: mean %lld us, worst %lld us late\n", done,
	       done ? total / done / 1000 : 0, worst / 1000);
	printf("bench_nanosleep: done\n");
	return 0;
}
