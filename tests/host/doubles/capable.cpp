// The capability check for host tests whose kernel objects do not include
// the credentials code: the test tasks hold no capability. Tests that link
// that code get the real check.
extern "C" {
bool capable(int cap) { return false; }
}
