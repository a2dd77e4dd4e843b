// The module list of a report, for host tests without the module loader:
// no module is loaded there, so the list prints nothing.
extern "C" void print_modules(void) {}
