// The security check of setting the clock, for host tests without the
// security modules: the capability module's rule, CAP_SYS_TIME (25) or
// -EPERM. Tests that link the modules get the real hook.
extern "C" {
bool capable(int cap);
int security_settime64(const void *ts, const void *tz) { return capable(25) ? 0 : -1 /* -EPERM */; }
}
