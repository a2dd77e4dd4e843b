// The mandatory-lock check of an open with truncation, for host tests
// without the lock code: no file is locked there. Tests that link that code
// get the real check.
extern "C" {
int locks_mandatory_locked(void *file) { return 0; }
}
