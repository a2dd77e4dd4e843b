// debugfs for host tests that link its callers without it: there is no
// debug file system, so every creation fails (NULL) and removal of what
// was never made does nothing.
struct dentry;
struct file_operations;
extern "C" {
__attribute__((weak)) struct dentry *debugfs_create_dir(const char *name, struct dentry *parent) { return nullptr; }
__attribute__((weak)) struct dentry *debugfs_create_file(const char *name, unsigned short mode, struct dentry *parent,
							 void *data, const struct file_operations *fops)
{
	return nullptr;
}
__attribute__((weak)) void debugfs_remove(struct dentry *dentry) {}
}
