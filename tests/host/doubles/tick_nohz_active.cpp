// Whether the tickless tick is active, for host tests without it: never.
extern "C" {
unsigned long tick_nohz_active;
}
