// devtmpfs for host tests that add devices without it: devtmpfs does not
// run, so devices come and go without nodes, as when its start-up failed.
struct device;
extern "C" {
__attribute__((weak)) int devtmpfs_create_node(struct device *dev) { return 0; }
__attribute__((weak)) int devtmpfs_delete_node(struct device *dev) { return 0; }
__attribute__((weak)) int devtmpfs_init(void) { return 0; }
}
