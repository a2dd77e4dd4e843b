// The state of a high-resolution timer in host tests without the timer
// code: none is ever armed, so none is active and a cancel finds nothing.
extern "C" {
bool hrtimer_active(const void *timer) { return false; }
int hrtimer_try_to_cancel(void *timer) { return 0; }
}
