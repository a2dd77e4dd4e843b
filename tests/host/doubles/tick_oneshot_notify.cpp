// The tickless tick's notice of a one-shot capable device, for host tests
// without it: there is no one-shot switch to re-examine.
extern "C" {
int tick_oneshot_notify(void) { return 0; }
}
