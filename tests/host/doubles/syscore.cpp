// Core system operations for host tests that link a service registering
// them (timekeeping) without the list: no test suspends through it.
extern "C" void register_syscore_ops(void *ops) {}
