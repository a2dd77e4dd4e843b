// What the CPU stopper asks of the scheduler and the per-CPU thread code in
// host tests that link it without them: no stopper threads are made, so
// stop_machine runs its function on the calling thread.
struct smp_hotplug_thread;
struct task_struct;
extern "C" {
__attribute__((weak)) int smpboot_register_percpu_thread(struct smp_hotplug_thread *plug_thread)
{
	return 0;
}
__attribute__((weak)) void sched_set_stop_task(int cpu, struct task_struct *stop) {}
}
