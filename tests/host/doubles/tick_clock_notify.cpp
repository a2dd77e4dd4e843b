// The tickless tick's notice of a new clocksource, for host tests without
// it: there is no one-shot switch to re-examine.
extern "C" {
void tick_clock_notify(void) {}
}
