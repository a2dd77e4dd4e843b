// Forwarding a high-resolution timer, for host tests without the timer
// code: no timer is ever armed there, so none has expiries to count.
extern "C" {
unsigned long long hrtimer_forward(void *timer, long long now, long long interval) { return 0; }
}
