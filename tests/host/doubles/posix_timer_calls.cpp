// The POSIX timers' clean-up at exit and exec and their re-arm on dequeue,
// for host tests that link those without the timer code: no timer exists
// there, so there is none to delete or re-arm.
extern "C" {
void exit_itimers(void *sig) {}
void posixtimer_rearm(void *info) {}
}
