// The idle-task table of CPU bring-up, for scheduler tests that do not link
// the per-CPU thread code: no CPU is brought up, so nothing is recorded.
extern "C" void idle_thread_set_boot_cpu(void) {}
