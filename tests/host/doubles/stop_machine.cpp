// Stopping the machine in host tests without the stopper: the test is the
// only thing running, so running the function is stopping every CPU.
struct cpumask;

extern "C" __attribute__((weak)) int stop_machine(int (*fn)(void *), void *data,
						  const struct cpumask *cpus)
{
	return fn(data);
}
