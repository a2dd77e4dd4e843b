// The namespace-file operations of PID namespaces, for host tests that link
// PID allocation without the namespace files: none is ever called there.
extern "C" {
extern const unsigned char pidns_operations[64] = {};
extern const unsigned char pidns_for_children_operations[64] = {};
}
