// The CPU stopper, for tests that do not link it: host tests run no
// stopper threads, so a stop work is refused as on a CPU that is down.
extern "C" int stop_one_cpu(unsigned int cpu, int (*fn)(void *), void *arg)
{
	return -2; /* -ENOENT */
}
