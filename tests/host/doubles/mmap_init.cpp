// The address-space accounting's set-up, for tests that link the process
// start-up but never charge a mapping: there is nothing to set up.
extern "C" void mmap_init(void) {}
