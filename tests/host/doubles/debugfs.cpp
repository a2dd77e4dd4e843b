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

// The attribute-file helpers a DEFINE_DEBUGFS_ATTRIBUTE table names; with no
// debug file system nothing ever opens such a file.
struct file;
struct inode;
extern "C" {
__attribute__((weak)) struct dentry *debugfs_create_file_unsafe(const char *name, unsigned short mode,
								struct dentry *parent, void *data,
								const struct file_operations *fops)
{
	return nullptr;
}
__attribute__((weak)) long debugfs_attr_read(struct file *file, char *buf, unsigned long len, long long *ppos) { return -22; }
__attribute__((weak)) long debugfs_attr_write(struct file *file, const char *buf, unsigned long len, long long *ppos) { return -22; }
__attribute__((weak)) int simple_attr_open(struct inode *inode, struct file *file, void *get, void *set, const char *fmt) { return -22; }
__attribute__((weak)) int simple_attr_release(struct inode *inode, struct file *file) { return 0; }
__attribute__((weak)) long long no_llseek(struct file *file, long long offset, int whence) { return -29; }
}
