// What a new task's first switch calls beyond the scheduler, for host tests
// that link the scheduler without the signal and PID code: their tasks
// have no signals to recompute, and none asks for its thread ID to be
// stored (reaching that is a test fault).
#include <cstdio>
#include <cstdlib>

struct task_struct;
struct pid_namespace;

extern "C" {
__attribute__((weak)) void calculate_sigpending(void) {}
__attribute__((weak)) int __task_pid_nr_ns(struct task_struct *task, int type, struct pid_namespace *ns)
{
	std::fprintf(stderr, "__task_pid_nr_ns reached in a test without PIDs\n");
	std::abort();
}
}
