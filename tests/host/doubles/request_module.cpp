// Module requests for host tests without the loader: no module can be had
// (-ENOSYS), as in the kernel until the loader exists.
extern "C" {
int __request_module(bool wait, const char *name, ...) { return -38; }
}
