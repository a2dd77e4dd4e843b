// The namespace-file operations of mount namespaces, for host tests that
// link mounts without the namespace files: no operation is ever called
// there, and no dentry is a namespace file.
struct dentry;
extern "C" {
extern const unsigned char mntns_operations[64] = {};
}
bool mnt_ns_loop(struct dentry *) { return false; }
