// The signalfd side of freeing a signal-handler table, for host tests
// without signalfd: no descriptor polls the table, so none detaches.
extern "C" {
void signalfd_cleanup(void *sighand) {}
}
