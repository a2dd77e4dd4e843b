// The proc mount of a new PID namespace, for host tests that link PID
// allocation without proc: there is no proc to mount, which succeeds.
struct pid_namespace;
extern "C" __attribute__((weak)) int pid_ns_prepare_proc(struct pid_namespace *ns) { return 0; }
