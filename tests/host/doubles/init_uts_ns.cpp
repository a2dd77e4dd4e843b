// The initial UTS namespace for host tests whose kernel objects do not
// include the version banner: storage at the right name, all zero, which
// those tests never read. Tests that link it get the real one.
extern "C" {
alignas(64) unsigned char init_uts_ns[512];
}
