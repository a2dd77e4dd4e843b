// The timer files' side of a clock change, for host tests without timer
// files: no cancel-on-set timer exists, so none is told.
extern "C" {
void timerfd_clock_was_set(void) {}
}
