// The oops-in-progress counter for host tests without the lock-debugging
// code: no oops ever prints.
extern "C" {
__attribute__((weak)) int oops_in_progress;
}
