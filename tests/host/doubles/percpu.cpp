// The running CPU's per-CPU offset register of a host build: a variable,
// which tests set to act as another CPU.
extern "C" {
unsigned long host_my_cpu_offset;
}
