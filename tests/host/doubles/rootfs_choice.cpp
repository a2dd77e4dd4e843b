// The root options the root file system's choice reads, for host tests that
// link it without the real-root mounting: "rootfstype=ramfs", so the tests'
// root is a ramfs and shared memory is never set up.
extern "C" {
__attribute__((weak)) char saved_root_name[64];
__attribute__((weak)) char *root_fs_names = (char *)"ramfs";
}
