// The idle loop's tickless hooks for host tests that link the idle loop
// without the tick code: there the tick never stops, so entering and
// leaving idle changes nothing. Tests that link the tick get the real ones.
extern "C" {
void tick_nohz_idle_enter(void) {}
void tick_nohz_idle_stop_tick(void) {}
void tick_nohz_idle_restart_tick(void) {}
void tick_nohz_idle_exit(void) {}
}
