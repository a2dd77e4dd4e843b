// The user-space time page for host tests without it: there is no page,
// so the time is published nowhere.
extern "C" {
void update_vsyscall(void *tk) {}
}
