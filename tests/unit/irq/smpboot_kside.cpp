// Per-CPU thread registration as the interrupt tests see it: no thread is
// made; the tests install a softirq thread of their own where they need one.
#include <norva/smpboot.h>

int smpboot_register_percpu_thread(struct smp_hotplug_thread *plug_thread)
{
	return 0;
}
