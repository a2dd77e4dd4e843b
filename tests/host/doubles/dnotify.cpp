// Directory notification for host tests without its code: no directory is
// watched, so a close has nothing to drop; asking for a watch fails as on a
// kernel without the service. Tests that link that code get the real one.
extern "C" {
void dnotify_flush(void *filp, void *id) {}
int fcntl_dirnotify(int fd, void *filp, unsigned long arg) { return -22; /* -EINVAL */ }
}
