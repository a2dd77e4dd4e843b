// The CPU-time timers' hooks in task creation, exit, the tick and the
// resource limits, for host tests that link those without the timer code:
// no CPU timer or limit is ever armed there, so there is nothing to set
// up, check or unlink.
extern "C" {
void posix_cpu_timers_init(void *tsk) {}
void posix_cpu_timers_init_group(void *sig) {}
void posix_cpu_timers_exit(void *tsk) {}
void posix_cpu_timers_exit_group(void *tsk) {}
void run_posix_cpu_timers(void *tsk) {}
int update_rlimit_cpu(void *task, unsigned long rlim_new) { return 0; }
}
