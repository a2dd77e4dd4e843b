// The futex hooks of task creation, exec and exit in host tests that link
// those without the futex code: their tasks never take a futex, register
// a robust list or ask for a clear-child-TID wake, so there is nothing to
// set up or release, and no futex call is ever made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct task_struct;
extern "C" {
void futex_init_task(struct task_struct *) {}
void futex_exit_release(struct task_struct *) {}
void futex_exec_release(struct task_struct *) {}
void futex_exit_recursive(struct task_struct *) {}
long do_futex(uint32_t *uaddr, int op, uint32_t, int64_t *, uint32_t *, uint32_t, uint32_t)
{
	std::fprintf(stderr, "do_futex(%p, %d) in a test without futexes\n", (void *)uaddr, op);
	std::abort();
}
}
