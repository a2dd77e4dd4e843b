// The boot task's file-system context and descriptor table for host tests
// whose kernel objects do not include the VFS: storage at the right names,
// all zero, which those tests never read. Tests that link the VFS get the
// real ones.
extern "C" {
alignas(64) unsigned char init_fs[512];
alignas(64) unsigned char init_files[1024];
}
