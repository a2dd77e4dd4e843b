// Whether a dentry is a namespace file's, for host tests without the
// namespace file system: none is.
struct dentry;
extern "C" bool is_nsfs_dentry(const struct dentry *) { return false; }
