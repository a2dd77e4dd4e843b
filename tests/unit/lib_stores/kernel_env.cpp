// What the kernel objects of these single-threaded tests expect around
// them: one task for the kernel's mutex (never contended here, so nothing
// sleeps) and the number of possible CPU IDs (one CPU).
#include <cstdio>
#include <cstdlib>

static long self_task[64];

extern "C" {
unsigned int nr_cpu_ids = 1;
}

extern "C" void *get_current(void) { return self_task; }

extern "C" void schedule(void)
{
	std::fprintf(stderr, "schedule() in a single-threaded test: a mutex was contended\n");
	std::abort();
}

extern "C" int wake_up_process(void *) { return 0; }
