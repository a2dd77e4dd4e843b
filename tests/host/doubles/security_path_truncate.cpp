// The security check of a truncation, for host tests without the security
// hooks: every truncation is allowed. Tests that link the hooks get them.
extern "C" {
int security_path_truncate(const void *path) { return 0; }
}
