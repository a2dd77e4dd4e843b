// PID 0 of the initial namespace for host tests whose kernel objects do
// not include its subsystem: storage at the right name, all zero, which
// those tests never read. Tests that link the subsystem get the real one.
extern "C" {
alignas(64) unsigned char init_struct_pid[512];
}
