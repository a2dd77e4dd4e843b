// CPU hotplug in host tests: the test's CPUs never go offline, so the
// hotplug lock has no writer and an idle loop never reaches its exit; a
// step set up with its callbacks invoked runs them on CPU 0, the test's
// only online CPU.
#include <cstdlib>

enum cpuhp_state : int;

extern "C" {
__attribute__((weak)) int __cpuhp_setup_state(enum cpuhp_state state, const char *name, bool invoke,
					      int (*startup)(unsigned int cpu),
					      int (*teardown)(unsigned int cpu), bool multi_instance)
{
	return invoke && startup ? startup(0) : 0;
}
__attribute__((weak)) void cpus_read_lock(void) {}
__attribute__((weak)) void cpus_read_unlock(void) {}
__attribute__((weak)) void cpuhp_online_idle(enum cpuhp_state state) {}
__attribute__((weak)) void cpuhp_report_idle_dead(void)
{
	abort();
}
__attribute__((weak, noreturn)) void arch_cpu_idle_dead(void)
{
	abort();
}
}
