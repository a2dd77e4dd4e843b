// The workqueue's line in a task dump, for host tests without the worker
// pools: no task there is a worker, so there is nothing to name.
extern "C" {
void print_worker_info(const char *log_lvl, void *task) {}
}
