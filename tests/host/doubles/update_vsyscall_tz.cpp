// The user-space time page for host tests without it: there is no page,
// so the zone is published nowhere.
extern "C" {
void update_vsyscall_tz(void) {}
}
