// The architecture's stack dump for host tests: a host thread has no kernel
// stack frames to walk, so a dump prints no backtrace.
struct task_struct;

extern "C" void show_stack(task_struct *tsk, unsigned long *sp) {}
